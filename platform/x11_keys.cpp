// Key events read through the server's keyboard map (XLookupString, which follows XKB's group
// and levels).
#include "platform/x11_keys.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <array>

namespace x11 {
namespace {

// The keysym the key gives, and the characters, with the modifiers of state.
KeySym lookUp(XKeyEvent event, unsigned state, std::array<char, 8>* text, int* length) {
    event.state = state;
    KeySym symbol = NoSymbol;
    *length = XLookupString(&event, text->data(), static_cast<int>(text->size()), &symbol, nullptr);
    return symbol;
}

} // namespace

MessageParam keyCodeOf(const XKeyEvent& event) {
    std::array<char, 8> text{};
    int length = 0;
    // Unshifted, in the group the keyboard is in.
    const KeySym symbol = lookUp(event, event.state & ~(ShiftMask | LockMask), &text, &length);
    switch (symbol) {
    case XK_Escape:
        return KEY_ESCAPE;
    case XK_Return:
    case XK_KP_Enter:
        return KEY_RETURN;
    case XK_space:
        return KEY_SPACE;
    default:
        break;
    }
    if (symbol >= XK_F1 && symbol <= XK_F12) {
        return KEY_F1 + static_cast<MessageParam>(symbol - XK_F1);
    }
    // Latin-1's printable characters are their own keysyms; the keypad's keys are not these.
    if (symbol > XK_space && symbol <= XK_asciitilde) {
        return static_cast<MessageParam>(symbol);
    }
    return KEY_OTHER;
}

MessageParam characterOf(const XKeyEvent& event) {
    std::array<char, 8> text{};
    int length = 0;
    lookUp(event, event.state, &text, &length);
    return length == 1 ? static_cast<unsigned char>(text[0]) : 0;
}

} // namespace x11
