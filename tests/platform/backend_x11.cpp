// The shared suite's window system for the X11 backend: the X server, through the test's own
// connection (x_display.h); no window manager runs, so a window's outer rectangle is its own.
#include "backend.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>

#include "x_display.h"

namespace backend {

namespace {

// The names are X keysym names. The letter is the unshifted "a", so a capital comes only from
// holding Shift_L around it.
const char* keysymOf(Key key) {
    switch (key) {
    case Key::Escape:
        return "Escape";
    case Key::A:
        return "a";
    case Key::Seven:
        return "7";
    case Key::Space:
        return "space";
    case Key::Return:
        return "Return";
    case Key::F1:
        return "F1";
    case Key::F4:
        return "F4";
    case Key::Left:
        return "Left";
    case Key::Shift:
        return "Shift_L";
    case Key::Alt:
        return "Alt_L";
    }
    // The switch has no default, so a compiler that warns of unhandled enumerators points out a
    // Key added without a name here.
    return "";
}

// Looks the window up anew on each call, by title and not by handle, so windows open together need
// different titles. Callers take 0 as no such window.
XDisplay::WindowId idOf(const TestWindow& window) {
    return XDisplay::shared().findByTitle(window.title);
}

} // namespace

// The extern declaration in backend.h gives this const external linkage; without it the name would
// be local to this file.
const bool CHARACTERS_FROM_LAYOUT = true;

bool ready(std::string* why) {
    // Tested before shared() is first used, so a missing display gets its own reason.
    if (!std::getenv("DISPLAY")) {
        *why = "needs an X display; scripts/test starts Xvfb";
        return false;
    }
    if (!XDisplay::shared().isOpen()) {
        *why = "the test cannot open the X display";
        return false;
    }
    return true;
}

bool facts(const TestWindow& window, Facts* facts) {
    const XDisplay& x = XDisplay::shared();
    const XDisplay::WindowId id = idOf(window);
    XDisplay::Facts known{};
    // On failure the caller's Facts stay as they were.
    if (id == 0 || !x.facts(id, &known)) {
        return false;
    }
    *facts = Facts{known.x,        known.y,          known.width, known.height,
                   known.viewable, known.sizePinned, known.title, known.className};
    return true;
}

bool sendKeys(const TestWindow& window, const std::vector<KeyEvent>& events) {
    const XDisplay& x = XDisplay::shared();
    const XDisplay::WindowId id = idOf(window);
    if (id == 0) {
        return false;
    }
    // X delivers key events to the window with the focus, so this comes before any key is sent.
    x.focus(id);
    std::vector<std::pair<std::string, bool>> keys;
    for (const KeyEvent& event : events) {
        keys.emplace_back(keysymOf(event.key), event.down);
    }
    return x.sendKeys(keys);
}

bool holdKey(const TestWindow& window, Key key) {
    // The server repeats a key held down past its repeat delay, 660 ms unless set otherwise.
    constexpr auto HELD = std::chrono::milliseconds(1200);
    // Only the press goes out here; of the 1200 ms held, a 660 ms delay leaves 540 ms for repeats.
    if (!sendKeys(window, {{key, true}})) {
        return false;
    }
    std::this_thread::sleep_for(HELD);
    return sendKeys(window, {{key, false}});
}

bool requestClose(const TestWindow& window) {
    const XDisplay::WindowId id = idOf(window);
    return id != 0 && XDisplay::shared().requestClose(id);
}

std::thread requestCloseLater(const TestWindow& window, std::chrono::milliseconds delay,
                              std::atomic<bool>* sent) {
    // Looked up on the calling thread, as the lookup uses the shared connection. The thread gets
    // copies of id and delay, but sent must outlive it.
    const XDisplay::WindowId id = idOf(window);
    return std::thread([id, delay, sent] {
        std::this_thread::sleep_for(delay);
        *sent = true;
        XDisplay::requestCloseAlone(id); // the shared connection is the main thread's
    });
}

long shownPixel(const TestWindow& window, int x, int y) {
    const XDisplay::WindowId id = idOf(window);
    return id == 0 ? -1 : XDisplay::shared().pixelAt(id, x, y);
}

bool contextCurrent() {
    return XDisplay::hasCurrentGLContext();
}

bool streamClosed(int fd) {
    // errno means something only after the call has failed, hence the order of the two tests.
    return fcntl(fd, F_GETFD) == -1 && errno == EBADF;
}

} // namespace backend
