/*
    Drive: a high-pass, a hard clip and a polynomial saturation with output level and
    dry/wet. Follows the Airwindows Drive design by Chris Johnson (MIT licence).
    Written for Pennock Dravel by Quarlin.
*/
#pragma once

#include "VstStyleEffect.h"

#include <memory>

namespace quarlin::airwindows::fx_Drive
{
class Drive : public VstStyleEffect
{
public:
    enum { kDrive, kHighpass, kOutLevel, kDryWet, kNumParameters };

    Drive();

    void processReplacing (float** inputs, float** outputs, int sampleFrames) override;
    void processDoubleReplacing (double** inputs, double** outputs, int sampleFrames) override;
    void setParameter (int index, float value) override;
    float getParameter (int index) override;
    void getParameterName (int index, char* text) override;
    void getParameterDisplay (int index, char* text) override;
    void getParameterLabel (int index, char* text) override;
    bool getEffectName (char* name) override;
    bool getProductString (char* text) override;

private:
    struct Coefficients
    {
        double driveOne, iirAmount, output, wet;
    };

    Coefficients coefficients() const noexcept;
    /** Both paths, which differ only in their output stage. */
    template <typename Sample>
    void run (Sample** inputs, Sample** outputs, int sampleFrames) noexcept;
    static double shape (double x, double& memory, const Coefficients& c) noexcept;

    float values[kNumParameters] { 0.0f, 0.0f, 1.0f, 1.0f };
    double iirSampleAL = 0.0, iirSampleBL = 0.0, iirSampleAR = 0.0, iirSampleBR = 0.0;
    bool flip = true;
};

/** A new Drive with its dither seeded from this thread's current random source. */
std::unique_ptr<Drive> createEffectInstance();

void register_Drive();
} // namespace quarlin::airwindows::fx_Drive
