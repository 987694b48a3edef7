#pragma once

#include <memory>
#include <string>
#include <vector>

/** The things the comparison times: our engine in-process, our LV2 build, the two
    bare shifters under CLEAN, and other octave plug-ins hosted over LV2. */
namespace compare
{
/** Seconds one DSP call took: on the clock, and on the calling thread's CPU time (the
    difference is time the thread was not running, e.g. preempted by other work). */
struct Timing
{
    double wall = 0.0, cpu = 0.0;
};

class Subject
{
public:
    virtual ~Subject() = default;

    /** Builds and starts it; an empty string on success, otherwise why it is not
        available. */
    virtual std::string prepare (double rate, int hostBlock) = 0;

    /** The block size it is driven in (the host block, or its own). */
    virtual int getBlockSize() const = 0;

    /** Runs one block of stereo input (at most getBlockSize() samples) and returns
        the time spent in the DSP call alone. */
    virtual Timing process (const float* left, const float* right, int numSamples) = 0;

    /** Called once after the first second of audio; for set-ups that change settings
        or let voices drain before the timed runs. */
    virtual void afterWarmUp() {}

    /** The latency it reports, in samples; -1 when it reports none. */
    virtual int getLatencySamples() = 0;

    /** RMS of the first output channel since the last resetLevel(), in dBFS: shows
        that a configuration really makes sound (is not bypassed or silent). */
    double getOutputLevelDb() const;
    void resetLevel() noexcept { squares = 0.0; count = 0; }

    /** Keeps `length` samples of the first output channel, after skipping `skip`. */
    void startCapture (int skip, int length);
    const std::vector<float>& getCapture() const noexcept { return capture; }

protected:
    /** Called by process() on its output, outside the timed call. */
    void addToLevel (const float* output, int numSamples) noexcept;

private:
    double squares = 0.0;
    long long count = 0;
    std::vector<float> capture;
    int captureSkip = 0, captureLength = 0;
};

struct Configuration
{
    std::string name;
    std::unique_ptr<Subject> subject;
};

/** All configurations, in the order the table shows them. */
std::vector<Configuration> makeConfigurations (const std::string& peerWorkDir);

/** Copies Debian's rubberband LV2 bundle into dir with the R3 plug-ins' URIs in its
    turtle files corrected to those the library exports; the binary is linked, not
    copied. Returns the new bundle, or an empty string and the reason in error. */
std::string correctedRubberbandBundle (const std::string& dir, std::string& error);
} // namespace compare
