#pragma once

#include "editor/kit/KitTypes.h"
#include "editor/spark/Fonts.h"

/** The embedded fonts as the editor builds them, made once per process: for the
    widget tests and the paint benchmark. */
namespace editorfonts
{
inline const spark::Fonts& fonts()
{
    static const auto f = spark::Fonts::embedded();
    return f;
}

inline const sparkkit::KitFonts& kitFonts()
{
    static const auto k = [] {
        sparkkit::KitFonts kit;
        kit.typefaces[0] = fonts().typefaces[0];
        kit.typefaces[1] = fonts().typefaces[1];
        return kit;
    }();
    return k;
}
} // namespace editorfonts
