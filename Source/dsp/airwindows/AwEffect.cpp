/*
    The engine's handle to one hosted effect. Written for Pennock Dravel by Quarlin.
*/
#include "AwEffect.h"

namespace drvl
{
AwEffect::AwEffect (const char* effectName, const char* slotName) noexcept
    : name (effectName), slot (slotName)
{
    cache.fill (-1.0f); // negative: never set
}

void AwEffect::prepare (double sampleRate)
{
    const quarlin::airwindows::SeedKey key { "Dravel", slot };
    effect = quarlin::airwindows::create (name, key);
    if (effect == nullptr)
        return;

    effect->setSampleRate (sampleRate);
    for (int i = 0; i < cacheSize; ++i)
        if (cache[(size_t) i] >= 0.0f)
            effect->setParameter (i, cache[(size_t) i]);
}

void AwEffect::setParameter (int index, float value) noexcept
{
    if (index < 0 || index >= cacheSize)
        return;
    if (cache[(size_t) index] == value) // a NaN always differs
        return;
    cache[(size_t) index] = value;
    if (effect != nullptr)
        effect->setParameter (index, value);
}
} // namespace drvl
