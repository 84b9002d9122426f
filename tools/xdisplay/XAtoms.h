#pragma once

namespace plivenx
{
/** A bare X server (Xvfb without a window manager) has not yet named the window-manager atoms
    that JUCE only looks up, and JUCE then sets a property named by atom 0, which kills the
    connection. Naming them once on the display before JUCE opens a window avoids that; on a
    desktop with a window manager it changes nothing. */
void nameWindowManagerAtoms();
} // namespace plivenx
