/*
    Pafnuty2, after the Airwindows design by Chris Johnson (MIT licence).
    Written for Pennock Dravel by Quarlin.
*/
#include "Pafnuty2.h"

namespace quarlin::airwindows::fx_Pafnuty2
{
namespace
{
    // Ordered as the parameter enum, so names[kInvWet] is "Inv/Wet"; getParameterName cuts each to
    // 8 characters.
    const char* const names[] = { "Second", "Third", "Fourth", "Fifth", "Sixth",
                                  "Seventh", "Eighth", "Ninth", "Tenth", "Inv/Wet" };

    // Scale of each weight from its bipolar control, third to tenth.
    constexpr double scales[8] = { -0.6, -0.6, 0.45, 0.45, -0.38, -0.38, 0.35, 0.35 };

    // Squares the magnitude but keeps the sign, e.g. -0.5 gives -0.25, so the controls are finer
    // near their centre.
    inline double signedSquare (double u) noexcept { return u * std::fabs (u); }
}

// With every control at 0.5 each bipolar value is 0, so all weights and the amount are 0 and
// shape() returns its input unchanged.
Pafnuty2::Pafnuty2() : VstStyleEffect (kNumParameters)
{
    for (auto& v : values)
        v = 0.5f;
}

// Each control in [0, 1] becomes u in [-1, 1] before signedSquare; third to tenth are scaled
// first. For example values[kThird] = 1 gives u = 1 × -0.6, so w[1] = -0.36, and values[kSecond] =
// 0.75 gives w[0] = 0.25.
Pafnuty2::Weights Pafnuty2::weights() const noexcept
{
    Weights w {};
    w.w[0] = signedSquare (values[kSecond] * 2.0 - 1.0);
    for (int i = 0; i < 8; ++i)
        w.w[i + 1] = signedSquare ((values[kThird + i] * 2.0 - 1.0) * scales[i]);
    w.amount = signedSquare (values[kInvWet] * 2.0 - 1.0);
    w.secondOnly = true;
    for (int i = 1; i < 9; ++i)
        w.secondOnly = w.secondOnly && w.w[i] == 0.0; // NaN counts as present
    return w;
}

double Pafnuty2::shape (double x, const Weights& w) noexcept
{
    // Chebyshev polynomials of the first kind without their constant terms, each
    // summed from its lowest power up. A NaN weight counts as present.
    if (w.secondOnly)
        return x + (w.w[0] != 0.0 ? 2.0 * (x * x) * w.w[0] : 0.0) * w.amount;

    // Powers are only worked out on this path, once per sample, and shared by all the terms.
    const double x2 = x * x, x3 = x2 * x, x4 = x3 * x, x5 = x4 * x, x6 = x5 * x,
                 x7 = x6 * x, x8 = x7 * x, x9 = x8 * x, x10 = x9 * x;

    // The second harmonic is 2x² alone, with the constant -1 of its polynomial dropped, so silence
    // stays silent.
    double out = w.w[0] != 0.0 ? 2.0 * x2 * w.w[0] : 0.0;
    if (w.w[1] != 0.0) out += w.w[1] * (-3.0 * x + 4.0 * x3);
    if (w.w[2] != 0.0) out += w.w[2] * (-8.0 * x2 + 8.0 * x4);
    if (w.w[3] != 0.0) out += w.w[3] * (5.0 * x - 20.0 * x3 + 16.0 * x5);
    if (w.w[4] != 0.0) out += w.w[4] * (18.0 * x2 - 48.0 * x4 + 32.0 * x6);
    if (w.w[5] != 0.0) out += w.w[5] * (-7.0 * x + 56.0 * x3 - 112.0 * x5 + 64.0 * x7);
    if (w.w[6] != 0.0) out += w.w[6] * (-32.0 * x2 + 160.0 * x4 - 256.0 * x6 + 128.0 * x8);
    if (w.w[7] != 0.0) out += w.w[7] * (9.0 * x - 120.0 * x3 + 432.0 * x5 - 576.0 * x7 + 256.0 * x9);
    if (w.w[8] != 0.0) out += w.w[8] * (50.0 * x2 - 400.0 * x4 + 1120.0 * x6 - 1280.0 * x8 + 512.0 * x10);

    // The harmonic sum is scaled by the amount, so a negative Inv/Wet adds it inverted. With x =
    // 0.5, only w[0] = 0.25 and amount 1, the result is 0.5 + 2 × 0.25 × 0.25 = 0.625.
    return x + out * w.amount;
}

template <typename Sample>
void Pafnuty2::run (Sample** inputs, Sample** outputs, int sampleFrames) noexcept
{
    // The weights are read once per block, so a parameter change takes effect from the next block.
    // The dither states are worked on in locals and written back afterwards.
    if (sampleFrames <= 0)
        return;
    const Weights w = weights();
    std::uint32_t l = fpdL, r = fpdR;
    for (int i = 0; i < sampleFrames; ++i)
    {
        // Tiny inputs are replaced using the state as it stands; toOutput then advances each
        // channel's state once per sample.
        const double inL = guarded (inputs[0][i], l);
        const double inR = guarded (inputs[1][i], r);
        outputs[0][i] = toOutput<Sample> (shape (inL, w), l);
        outputs[1][i] = toOutput<Sample> (shape (inR, w), r);
    }
    fpdL = l;
    fpdR = r;
}

void Pafnuty2::processReplacing (float** inputs, float** outputs, int sampleFrames)
{
    run (inputs, outputs, sampleFrames);
}

void Pafnuty2::processDoubleReplacing (double** inputs, double** outputs, int sampleFrames)
{
    run (inputs, outputs, sampleFrames);
}

// Indices out of range are ignored. Values are stored unclamped; only setChunk clamps them to [0,
// 1].
void Pafnuty2::setParameter (int index, float value)
{
    if (index >= 0 && index < kNumParameters)
        values[index] = value;
}

float Pafnuty2::getParameter (int index)
{
    return index >= 0 && index < kNumParameters ? values[index] : 0.0f;
}

// An index out of range leaves text untouched.
void Pafnuty2::getParameterName (int index, char* text)
{
    if (index >= 0 && index < kNumParameters)
        copyLimited (text, names[index], 8);
}

// Shows the bipolar control value, so a stored 0.75 reads "0.50".
void Pafnuty2::getParameterDisplay (int index, char* text)
{
    if (index >= 0 && index < kNumParameters)
        printValue (text, "%.2f", values[index] * 2.0 - 1.0);
}

void Pafnuty2::getParameterLabel (int, char* text)
{
    text[0] = 0;
}

bool Pafnuty2::getEffectName (char* name)
{
    std::strcpy (name, "Pafnuty2");
    return true;
}

bool Pafnuty2::getProductString (char* text)
{
    std::strcpy (text, "airwindows Pafnuty2");
    return true;
}

// The base constructor draws both dither states through detail::rand(), so they come from whatever
// generator this thread has installed.
std::unique_ptr<Pafnuty2> createEffectInstance()
{
    return std::make_unique<Pafnuty2>();
}

void register_Pafnuty2()
{
    // Hosted installs its own generator, built from this seed, while it constructs the effect, so
    // the dither states follow from the seed.
    detail::registerEffect ("Pafnuty2", [] (unsigned long long seed) -> std::unique_ptr<Effect> {
        return std::make_unique<detail::Hosted<Pafnuty2>> ("Pafnuty2", seed);
    });
}
} // namespace quarlin::airwindows::fx_Pafnuty2
