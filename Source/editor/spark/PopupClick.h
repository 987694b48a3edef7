#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace spark
{
/** A click that asks for a context menu: the right button, or a click with Ctrl
    held (the Mac convention, honoured everywhere). */
inline bool isPopupClick (const juce::ModifierKeys& mods)
{
    return mods.isPopupMenu() || (mods.isCtrlDown() && mods.isLeftButtonDown());
}
} // namespace spark
