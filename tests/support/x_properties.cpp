// The kit's atoms, properties and client messages: requests on whatever connection is given, with
// no state of the process's, so that a module preloaded into a program may make them on the
// program's own connection. Errors go to whatever handler the process has; a caller that looks
// at other clients' windows holds IgnoreVanishedWindows on a connection of the kit's.
#include "support/x_client.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstddef>

namespace xclient {

Atom atom(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

std::vector<long> longs(Display* display, Window window, const char* property, Atom type) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::vector<long> items;
    if (XGetWindowProperty(display, window, atom(display, property), 0, 4096, False, type,
                           &actualType, &format, &count, &left, &data) == Success &&
        actualType == type && format == 32) {
        const auto* values = reinterpret_cast<const long*>(data);
        items.assign(values, values + count);
    }
    if (data) {
        XFree(data);
    }
    return items;
}

void setLongs(Display* display, Window window, const char* property, Atom type,
              const std::vector<long>& items) {
    XChangeProperty(display, window, atom(display, property), type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(items.data()),
                    static_cast<int>(items.size()));
}

std::string atomNames(Display* display, Window window, const char* property) {
    std::string names;
    for (const long item : longs(display, window, property, XA_ATOM)) {
        char* name = XGetAtomName(display, static_cast<Atom>(item));
        if (name) {
            names += (names.empty() ? "" : ",") + std::string(name);
            XFree(name);
        }
    }
    return names.empty() ? "none" : names;
}

bool title(Display* display, Window window, std::string* title) {
    char* name = nullptr;
    if (!XFetchName(display, window, &name) || !name) {
        return false;
    }
    *title = name;
    XFree(name);
    return true;
}

bool fixedSize(Display* display, Window window, int* width, int* height) {
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(display, window, &hints, &supplied) || !(hints.flags & PMinSize) ||
        !(hints.flags & PMaxSize) || hints.min_width != hints.max_width ||
        hints.min_height != hints.max_height) {
        return false;
    }
    *width = hints.min_width;
    *height = hints.min_height;
    return true;
}

bool sendMessage(Display* display, Window about, const char* type, const std::array<long, 5>& data,
                 Window to, long mask) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = about;
    event.xclient.message_type = atom(display, type);
    event.xclient.format = 32;
    for (std::size_t i = 0; i < data.size(); ++i) {
        event.xclient.data.l[i] = data[i];
    }
    return XSendEvent(display, to, False, mask, &event) != 0;
}

bool requestClose(Display* display, Window window, long count) {
    const long deleteWindow = static_cast<long>(atom(display, "WM_DELETE_WINDOW"));
    for (long i = 0; i < count; ++i) {
        // Sent to the window itself with no event mask: X delivers it to the window's owner.
        if (!sendMessage(display, window, "WM_PROTOCOLS", {deleteWindow, CurrentTime, 0, 0, 0},
                         window, NoEventMask)) {
            return false;
        }
    }
    return true;
}

} // namespace xclient
