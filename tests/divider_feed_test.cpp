// What the PEDAL dividers listen to: a running pitch estimate from past samples, and
// the fundamental it picks out at a steady level.
#include <gtest/gtest.h>

#include "dsp/DividerFeed.h"
#include "dsp/PitchTracker.h"
#include "support/Signals.h"

#include <cmath>

using drvl::DividerFeed;
using drvl::PitchTracker;

namespace
{
/** A bright note: the second and third partials stronger than the fundamental, as
    a string plucked near the bridge gives, with a slow decay. */
std::vector<float> brightNote (double freq, double rate, int n, float amplitude)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double ph = 2.0 * juce::MathConstants<double>::pi * freq * i / rate;
        const double decay = std::exp (-1.5 * i / rate);
        x[(size_t) i] = (float) (amplitude * decay * (0.2 * std::sin (ph) + 0.4 * std::sin (2.0 * ph + 0.5)
                                                      + 0.3 * std::sin (3.0 * ph + 1.0) + 0.1 * std::sin (5.0 * ph)));
    }
    return x;
}

double cents (double f, double reference) { return 1200.0 * std::log2 (f / reference); }
} // namespace

TEST (PitchTracker, FindsTheFundamentalOfBassAndGuitarNotesWithinTensOfMilliseconds)
{
    // From a five-string bass's low B to a guitar's high B, at three rates: every
    // estimate from 60 ms after the note's start on is within a quarter tone, even
    // though the fundamental is the weakest of the note's partials.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (double f : { 30.87, 41.2, 82.4, 146.8, 329.6, 659.3, 987.8 })
        {
            PitchTracker t;
            t.prepare (rate, 30.0f, 1100.0f);
            const auto x = brightNote (f, rate, (int) (0.5 * rate), 0.5f);
            int checked = 0, wrong = 0;
            for (size_t i = 0; i < x.size(); ++i)
            {
                t.push (x[i]);
                if ((i + 1) % 128 != 0)
                    continue;
                const float estimate = t.estimate();
                if ((double) i < 0.06 * rate)
                    continue;
                ++checked;
                if (estimate <= 0.0f || std::abs (cents (estimate, f)) > 50.0)
                    ++wrong;
            }
            EXPECT_GT (checked, 50);
            EXPECT_EQ (wrong, 0) << f << " Hz at " << rate;
        }
}

TEST (PitchTracker, HearsNoPitchInSilenceOrNoise)
{
    PitchTracker t;
    t.prepare (48000.0, 30.0f, 1100.0f);
    EXPECT_EQ (t.estimate(), 0.0f);
    for (int i = 0; i < 48000; ++i)
        t.push (0.0f);
    EXPECT_EQ (t.estimate(), 0.0f);

    const auto n = signals::noise (48000, 0.3f, 7);
    int pitched = 0;
    for (size_t i = 0; i < n.size(); ++i)
    {
        t.push (n[i]);
        if ((i + 1) % 128 == 0 && t.estimate() > 0.0f)
            ++pitched;
    }
    EXPECT_EQ (pitched, 0);
}

TEST (DividerFeed, GivesTheDividerTheFundamentalAtOneLevelWhateverTheNotesLevelAndTone)
{
    // A bright note 40 dB down and one at full level both leave the feed as one
    // sinusoid at the fundamental (two crossings per period, no more) with a peak of
    // 0.25; the feed delays nothing, so silence before the note stays exact silence.
    constexpr double rate = 48000.0;
    for (double f : { 41.2, 110.0, 440.0, 880.0 })
        for (float amplitude : { 0.005f, 0.5f })
        {
            DividerFeed feed;
            feed.prepare (rate);
            auto x = std::vector<float> (4800, 0.0f);
            const auto note = brightNote (f, rate, (int) (0.6 * rate), amplitude);
            x.insert (x.end(), note.begin(), note.end());
            std::vector<float> y (x.size());
            for (size_t i = 0; i < x.size(); ++i)
            {
                y[i] = feed.processSample (x[i]);
                if ((i + 1) % 128 == 0)
                    feed.update();
            }
            EXPECT_EQ (signals::peak (y.data(), 4800), 0.0);
            EXPECT_NEAR (cents (feed.getCentre(), f), 0.0, 50.0) << f;

            const int from = 4800 + (int) (0.2 * rate), length = (int) (0.3 * rate);
            EXPECT_NEAR (signals::peak (y.data() + from, length), DividerFeed::outputPeak, 0.02) << f << ", " << amplitude;
            int crossings = 0;
            for (int i = from + 1; i < from + length; ++i)
                if ((y[(size_t) i - 1] < 0.0f) != (y[(size_t) i] < 0.0f))
                    ++crossings;
            EXPECT_NEAR (crossings, 2.0 * f * 0.3, 2.0) << f << ", " << amplitude;
            EXPECT_NEAR (signals::dominantFrequency (y.data() + from, length, rate, 20.0, 4000.0), f, f * 0.02);
        }
}
