/*
    The engine's handle to one hosted effect. Written for Pennock Dravel by Quarlin.
*/
#pragma once

#include "Registry.h"

#include <array>
#include <memory>

namespace drvl
{
/** Names one hosted effect and its slot, creates it on prepare() and caches the
    parameter values so that they survive re-creation. */
class AwEffect
{
public:
    static constexpr int cacheSize = 12;

    AwEffect (const char* effectName, const char* slotName) noexcept;

    /** Re-creates the effect (seeded from the product, slot and name) and applies the
        sample rate and every parameter value ever set. Allocates. */
    void prepare (double sampleRate);

    /** Passes the value on only when it differs from the cached one. Real-time safe. */
    void setParameter (int index, float value) noexcept;

    /** The effect, or null before prepare() or when it could not be created. */
    quarlin::airwindows::Effect* get() const noexcept { return effect.get(); }

    const char* getName() const noexcept { return name; }
    const char* getSlot() const noexcept { return slot; }

private:
    const char* name;
    const char* slot;
    std::unique_ptr<quarlin::airwindows::Effect> effect;
    std::array<float, cacheSize> cache;
};
} // namespace drvl
