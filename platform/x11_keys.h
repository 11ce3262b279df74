// Keys as the keyboard map says: the key codes and characters of platform.h from X key events,
// in the layout and group the server has now (a layout switch, or options such as caps:escape,
// change which key is Escape).
#pragma once

#include <X11/Xlib.h>

#include "platform/platform.h"

namespace x11 {

// The key's code: the character it gives unshifted, or a code of its own (Escape, Return, Space,
// F1 to F12), else KEY_OTHER.
MessageParam keyCodeOf(const XKeyEvent& event);

// The character the key gives with the modifiers held (Shift and Caps Lock count); 0 if none.
MessageParam characterOf(const XKeyEvent& event);

} // namespace x11
