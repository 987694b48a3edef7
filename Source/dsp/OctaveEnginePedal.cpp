// The PEDAL engine: divider octaves down, harmonic octave up, zero latency.
#include "OctaveEngine.h"

namespace drvl
{
void OctaveEngine::resetPedal() {}

void OctaveEngine::setDriveAmount (float) noexcept {}

void OctaveEngine::runPedal (int n) noexcept
{
    down.skip (n);
    up.skip (n);
}
} // namespace drvl
