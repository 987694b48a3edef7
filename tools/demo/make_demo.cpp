// Writes the bundled demo: a short plucked-string riff with a chord at the end,
// synthesised (Karplus-Strong) so that the repository carries no recordings.
//
//   dravel-make-demo OUTPUT.flac
#include "AudioFiles.h"

#include <cmath>
#include <iostream>
#include <vector>

namespace
{
constexpr double rate = 44100.0;

void pluck (std::vector<float>& out, double startSeconds, double freq, double seconds, float level, juce::Random& random)
{
    // The delay line holds one period of the note, so its length sets the pitch: 82.41 Hz gives
    // 44100 / 82.41 ≈ 535 samples. The floor of 2 keeps the line from being empty or a single
    // sample at very high frequencies.
    const int period = std::max (2, (int) std::lround (rate / freq));
    std::vector<float> line ((size_t) period);
    for (auto& v : line)
        v = level * (2.0f * random.nextFloat() - 1.0f);

    const int start = (int) (startSeconds * rate);
    const int length = (int) (seconds * rate);
    float previous = 0.0f;
    // Samples that would fall past the end of the 9 s buffer are dropped, so a late note is cut
    // short rather than overrunning.
    for (int i = 0; i < length && start + i < (int) out.size(); ++i)
    {
        auto& v = line[(size_t) (i % period)];
        // Averaging each sample with the one before it is the low-pass that dulls the tone on
        // every trip round the line, and 0.996 makes the note die away.
        const float next = 0.996f * 0.5f * (v + previous);
        previous = v;
        v = next;
        // The last 2000 samples (about 45 ms) ramp linearly to zero, so a note cut off at its
        // length ends without a click.
        const float fadeOut = i > length - 2000 ? (float) (length - i) / 2000.0f : 1.0f;
        // Adding rather than assigning lets overlapping notes and the strummed strings mix.
        out[(size_t) (start + i)] += v * fadeOut;
    }
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: dravel-make-demo OUTPUT.flac\n";
        return 2;
    }

    // A fixed seed gives the same noise, and so the same file, on every run.
    juce::Random random (20261212);
    // The chord starts at 0.1 + 16 × 0.3 = 4.9 s, and its last string ends at 4.975 + 3.5 = 8.475
    // s, inside the 9 s buffer.
    std::vector<float> mono ((size_t) (rate * 9.0), 0.0f);

    // A two-bar riff in E minor, then an E minor chord left to ring.
    const double notes[] = { 82.41, 98.0, 110.0, 123.47, 110.0, 98.0, 82.41, 146.83,
                             82.41, 98.0, 110.0, 130.81, 123.47, 110.0, 98.0, 73.42 };
    double t = 0.1;
    for (double f : notes)
    {
        pluck (mono, t, f, 0.45, 0.5f, random);
        t += 0.3;
    }
    for (double f : { 82.41, 123.47, 164.81, 196.0, 246.94, 329.63 })
    {
        pluck (mono, t, f, 3.5, 0.22f, random);
        t += 0.015; // a strum
    }

    const float peak = juce::FloatVectorOperations::findMaximum (mono.data(), (int) mono.size());
    // Scales the signal so that its largest sample value becomes 0.5. The 1e-6 floor avoids
    // dividing by zero on silence.
    juce::FloatVectorOperations::multiply (mono.data(), 0.5f / std::max (peak, 1.0e-6f), (int) mono.size());

    juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    // A JUCE FileOutputStream opened on an existing file writes at its end, so the old file is
    // removed first.
    out.deleteFile();
    const auto flac = drvl::audiofiles::formatFor (out.withFileExtension ("flac"));
    auto stream = out.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (stream != nullptr ? flac->createWriterFor (stream.get(), rate, 1, 16, {}, 5) : nullptr);
    if (writer == nullptr)
    {
        std::cerr << "dravel-make-demo: cannot write " << out.getFullPathName() << "\n";
        return 2;
    }
    // Once the writer exists it owns the stream, so the unique_ptr gives it up. On failure it
    // still owns the stream and deletes it.
    stream.release();
    const float* channels[] = { mono.data() };
    return writer->writeFromFloatArrays (channels, 1, (int) mono.size()) ? 0 : 2;
}
