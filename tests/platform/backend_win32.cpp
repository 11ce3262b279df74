// The shared suite's window system for the Win32 backend: Win32 itself (Wine on the X server that
// scripts/test starts), which draws the windows' frames.
#include "backend.h"

#include <windows.h>

#include <io.h>

#include <array>

namespace backend {

namespace {

// Drives and inspects the tested windows through their native handles, so titles are not needed to
// find them. Keys are injected as system keyboard input after the window is brought to the front,
// whereas close requests are posted to its queue and take effect only when its thread pumps
// messages. Facts and pixels are read back from the system in screen coordinates, where right and
// bottom edges are exclusive.
HWND native(const TestWindow& window) {
    return reinterpret_cast<HWND>(window.handle);
}

// Letters and digits have no VK_ names: their virtual-key codes are the ASCII capitals and digits.
// 'A' is therefore the key itself, and Shift decides the case of the character.
WORD virtualKeyOf(Key key) {
    switch (key) {
    case Key::Escape:
        return VK_ESCAPE;
    case Key::A:
        return 'A';
    case Key::Seven:
        return '7';
    case Key::Space:
        return VK_SPACE;
    case Key::Return:
        return VK_RETURN;
    case Key::F1:
        return VK_F1;
    case Key::F4:
        return VK_F4;
    case Key::Left:
        return VK_LEFT;
    case Key::Shift:
        return VK_SHIFT;
    case Key::Alt:
        return VK_MENU;
    }
    return 0;
}

// Whether the outer rectangle's edges and corner are border, not sizing handles.
bool edgesAreBorder(HWND window, const RECT& outer) {
    // The midpoints keep the side probes away from the corners. Right and bottom lie one past the
    // last pixel, hence the - 1 below: for left 100 and right 740 the probes are at x = 100, 420
    // and 739.
    const int middleX = (outer.left + outer.right) / 2;
    const int middleY = (outer.top + outer.bottom) / 2;
    const std::array<POINT, 4> edges = {{{outer.left, middleY},
                                         {outer.right - 1, middleY},
                                         {middleX, outer.bottom - 1},
                                         {outer.right - 1, outer.bottom - 1}}};
    for (const POINT& point : edges) {
        // The window is asked what lies at each screen point. A resizable frame answers with a
        // sizing code such as HTRIGHT, and one such answer settles it.
        if (SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y)) != HTBORDER) {
            return false;
        }
    }
    return true;
}

} // namespace

// True makes the suite expect 'A' for Shift+A.
const bool CHARACTERS_FROM_LAYOUT = true;

bool ready(std::string* /*why*/) {
    return true;
}

bool facts(const TestWindow& window, Facts* facts) {
    const HWND handle = native(window);
    RECT outer{};
    // A window already destroyed is reported as false, with the caller's struct untouched.
    if (!IsWindow(handle) || !GetWindowRect(handle, &outer)) {
        return false;
    }
    // Room for 255 characters and the terminator; longer text is cut. Zeroed first, so a failed
    // read gives an empty string.
    std::array<char, 256> title{};
    std::array<char, 256> className{};
    GetWindowTextA(handle, title.data(), static_cast<int>(title.size()));
    GetClassNameA(handle, className.data(), static_cast<int>(className.size()));
    *facts = Facts{outer.left,
                   outer.top,
                   outer.right - outer.left,
                   outer.bottom - outer.top,
                   IsWindowVisible(handle) != FALSE,
                   edgesAreBorder(handle, outer),
                   title.data(),
                   className.data()};
    return true;
}

bool sendKeys(const TestWindow& window, const std::vector<KeyEvent>& events) {
    // Injected input goes to whichever window is in front, so nothing is sent if this one cannot
    // be brought there.
    if (!SetForegroundWindow(native(window))) {
        return false;
    }
    // SetFocus works only for windows of the calling thread's message queue, so this must run on
    // the thread that made the window.
    SetFocus(native(window));
    std::vector<INPUT> inputs;
    for (const KeyEvent& event : events) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = virtualKeyOf(event.key);
        // No flag means a press.
        input.ki.dwFlags = event.down ? 0 : KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    // SendInput returns how many events it inserted; fewer than asked counts as failure.
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) ==
           inputs.size();
}

bool holdKey(const TestWindow& window, Key key) {
    // A key's second press with no release between is its repeat.
    return sendKeys(window, {{key, true}, {key, true}, {key, false}});
}

bool requestClose(const TestWindow& window) {
    // The default window procedure turns this command into WM_CLOSE. Posting returns at once,
    // before the window has handled it.
    return PostMessageA(native(window), WM_SYSCOMMAND, SC_CLOSE, 0) != FALSE;
}

std::thread requestCloseLater(const TestWindow& window, std::chrono::milliseconds delay,
                              std::atomic<bool>* sent) {
    // Copied by value, so the thread does not depend on the caller's TestWindow; sent must still
    // outlive it.
    const HWND handle = native(window);
    return std::thread([handle, delay, sent] {
        std::this_thread::sleep_for(delay);
        *sent = true;
        // Posting is allowed from any thread and does not wait for the window's thread, which may
        // be idle or busy polling.
        PostMessageA(handle, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
}

long shownPixel(const TestWindow& window, int x, int y) {
    POINT at{x, y};
    // The pixel is read from the whole screen, so the client position has to be converted first.
    // This also shows what covers the window, if anything does.
    ClientToScreen(native(window), &at);
    const HDC screen = GetDC(nullptr);
    const COLORREF pixel = GetPixel(screen, at.x, at.y);
    ReleaseDC(nullptr, screen);
    // GetPixel gives this value when it cannot read the point, for example outside the screen.
    if (pixel == CLR_INVALID) {
        return -1;
    }
    // COLORREF keeps red in the lowest byte, the reverse of the result: 0x0080FF becomes 0xFF8000.
    return static_cast<long>(GetRValue(pixel)) << 16 | static_cast<long>(GetGValue(pixel)) << 8 |
           GetBValue(pixel);
}

bool contextCurrent() {
    return wglGetCurrentContext() != nullptr;
}

bool streamClosed(int fd) {
    // The C runtime gives -1 for a descriptor that is not open.
    return _get_osfhandle(fd) == -1;
}

} // namespace backend
