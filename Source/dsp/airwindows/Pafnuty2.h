/*
    Pafnuty2: weighted Chebyshev polynomials of the input (harmonics 2 to 10) added to
    the input. Follows the Airwindows Pafnuty2 design by Chris Johnson (MIT licence).
    Written for Pennock Dravel by Quarlin.
*/
#pragma once

#include "VstStyleEffect.h"

#include <memory>

namespace quarlin::airwindows::fx_Pafnuty2
{
class Pafnuty2 : public VstStyleEffect
{
public:
    enum { kSecond, kThird, kFourth, kFifth, kSixth, kSeventh, kEighth, kNinth, kTenth, kInvWet, kNumParameters };

    Pafnuty2();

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
    struct Weights
    {
        double w[9];   // second .. tenth
        double amount; // Inv/Wet
        bool secondOnly; // third to tenth all exactly 0
    };

    Weights weights() const noexcept;
    /** Both paths, which differ only in their output stage. */
    template <typename Sample>
    void run (Sample** inputs, Sample** outputs, int sampleFrames) noexcept;
    static double shape (double x, const Weights& w) noexcept;

    float values[kNumParameters];
};

/** A new Pafnuty2 with its dither seeded from this thread's current random source. */
std::unique_ptr<Pafnuty2> createEffectInstance();

void register_Pafnuty2();
} // namespace quarlin::airwindows::fx_Pafnuty2
