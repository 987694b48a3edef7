/*
    Drive, after the Airwindows design by Chris Johnson (MIT licence).
    Written for Pennock Dravel by Quarlin.
*/
#include "Drive.h"

namespace quarlin::airwindows::fx_Drive
{
namespace
{
    // Each name fits the eight characters that getParameterName copies.
    const char* const names[] = { "Drive", "Highpass", "Out Leve", "Dry/Wet" };
    const char* const labels[] = { "%", " ", " ", " " };
}

Drive::Drive() : VstStyleEffect (kNumParameters) {}

Drive::Coefficients Drive::coefficients() const noexcept
{
    Coefficients c {};
    // Drive is doubled, then squared: 0.5 gives driveOne 1 and 1 gives 4. Highpass is cubed and
    // scaled by 44100 over the rate, so 0.5 at 88200 Hz gives 0.0625.
    const double drive = values[kDrive] * 2.0;
    c.driveOne = drive * drive;
    c.iirAmount = std::pow ((double) values[kHighpass], 3.0) / (sampleRate * (1.0 / 44100.0));
    c.output = values[kOutLevel];
    c.wet = values[kDryWet];
    return c;
}

double Drive::shape (double x, double& memory, const Coefficients& c) noexcept
{
    const double dry = x;

    // Subtracting a one-pole lowpass of the input leaves a highpass. The unfiltered input is kept
    // for the dry mix.
    memory = c.iirAmount * x + memory * (1.0 - c.iirAmount);
    x -= memory;

    x = std::min (1.0, std::max (-1.0, x));

    double d = c.driveOne;
    // Each full 0.6 of drive adds a fixed stage with gain 1.6, and what remains sets the last
    // stage. With driveOne 1, one fixed stage runs, then the last stage with d 0.4 and gain 1.4.
    while (d > 0.6)
    {
        const double w = std::fabs (x) * 0.6;
        x = (x - x * w * w) * 1.6;
        d -= 0.6;
    }
    const double w = d * std::fabs (x);
    x = (d + 1.0) * (x - x * w * w);

    // Output level and mix are only applied below 1, their default.
    if (c.output < 1.0)
        x *= c.output;
    if (c.wet < 1.0)
        x = x * c.wet + dry * (1.0 - c.wet);
    return x;
}

template <typename Sample>
void Drive::run (Sample** inputs, Sample** outputs, int sampleFrames) noexcept
{
    if (sampleFrames <= 0)
        return;
    // Coefficients are read once per call, so parameter changes take effect at block boundaries.
    // fpdL and fpdR are worked on as locals and stored back at the end.
    const Coefficients c = coefficients();
    std::uint32_t l = fpdL, r = fpdR;
    for (int i = 0; i < sampleFrames; ++i)
    {
        const double inL = guarded (inputs[0][i], l);
        const double inR = guarded (inputs[1][i], r);
        // flip alternates the two filter memories on each sample and is shared by both channels,
        // so each memory sees every other sample.
        outputs[0][i] = toOutput<Sample> (shape (inL, flip ? iirSampleAL : iirSampleBL, c), l);
        outputs[1][i] = toOutput<Sample> (shape (inR, flip ? iirSampleAR : iirSampleBR, c), r);
        flip = ! flip;
    }
    fpdL = l;
    fpdR = r;
}

void Drive::processReplacing (float** inputs, float** outputs, int sampleFrames)
{
    run (inputs, outputs, sampleFrames);
}

void Drive::processDoubleReplacing (double** inputs, double** outputs, int sampleFrames)
{
    run (inputs, outputs, sampleFrames);
}

void Drive::setParameter (int index, float value)
{
    if (index >= 0 && index < kNumParameters)
        values[index] = value;
}

float Drive::getParameter (int index)
{
    return index >= 0 && index < kNumParameters ? values[index] : 0.0f;
}

void Drive::getParameterName (int index, char* text)
{
    if (index >= 0 && index < kNumParameters)
        copyLimited (text, names[index], 8);
}

void Drive::getParameterDisplay (int index, char* text)
{
    // Drive is shown as a percentage and the others as raw values, each to two decimals.
    if (index >= 0 && index < kNumParameters)
        printValue (text, "%.2f", index == kDrive ? values[index] * 100.0 : (double) values[index]);
}

void Drive::getParameterLabel (int index, char* text)
{
    if (index >= 0 && index < kNumParameters)
        std::strcpy (text, labels[index]);
}

bool Drive::getEffectName (char* name)
{
    std::strcpy (name, "Drive");
    return true;
}

bool Drive::getProductString (char* text)
{
    std::strcpy (text, "airwindows Drive");
    return true;
}

std::unique_ptr<Drive> createEffectInstance()
{
    return std::make_unique<Drive>();
}

void register_Drive()
{
    // Registers a factory under the name Drive that builds a Hosted wrapper with the seed it is
    // given.
    detail::registerEffect ("Drive", [] (unsigned long long seed) -> std::unique_ptr<Effect> {
        return std::make_unique<detail::Hosted<Drive>> ("Drive", seed);
    });
}
} // namespace quarlin::airwindows::fx_Drive
