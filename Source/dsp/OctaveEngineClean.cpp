// The CLEAN engine: two live pitch-shifter voices, an octave down and an octave up.
#include "OctaveEngine.h"

namespace drvl
{
void OctaveEngine::prepareClean()
{
    // No shifter voices yet: the clean path adds no latency and no octaves.
    voiceLatency = 0;
    downOnsetDelay = 0.0f;
    upOnsetDelay = 0.0f;
}

void OctaveEngine::resetClean() {}

void OctaveEngine::runClean (int n) noexcept
{
    down.skip (n);
    up.skip (n);
}

void OctaveEngine::drainClean (int) noexcept {}
} // namespace drvl
