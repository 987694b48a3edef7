/*
 * Hands out one function-local static, which C++ initialises once even under concurrent first
 * calls.
 */
#include "Palette.h"

namespace spark
{
const Palette& palette()
{
    static const Palette instance;
    return instance;
}
} // namespace spark
