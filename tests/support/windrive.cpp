// Reads and drives a top-level window of the real program as Win32 sees it, from another process
// of the same Wine session: the window's facts as the system reports them, and messages posted to
// it. The Win32 counterpart of xdrive, for what only Win32 can say.
//
//   windrive wait  CLASS TITLE SECONDS  until such a window is visible
//   windrive facts CLASS TITLE          prints its facts, one "name value" per line
//   windrive post  CLASS TITLE close    posts WM_CLOSE to it
//   windrive hold  SECONDS              stays that long, holding the session's desktop; prints
//                                       "holding" once it holds it
//
// Wine makes its desktop (explorer.exe) for the first program that needs one, on that program's
// display, and ends it a few seconds after the last program has gone; a program started without
// a display makes it without one, and every program after it fails to make windows. Held from
// the start of a test run, the desktop stays that of the run's display.
//
// Exits 0 when done, 1 with a message on standard error when it cannot.
#include <windows.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

constexpr DWORD WAIT_STEP_MS = 20;

int fail(const char* what) {
    std::fprintf(stderr, "windrive: %s\n", what);
    return 1;
}

bool hit(HWND window, int x, int y, LRESULT wanted) {
    return SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == wanted;
}

// The facts, each as the system reports it:
//   left top right bottom       the outer rectangle, in screen coordinates
//   style exstyle               the window's style bits, in hexadecimal
//   visible                     1 if the window is visible
//   client_x client_y client_width client_height
//                               the client area, its corner taken from the outer corner
//   sizing_edges                how many of the frame's four edges and four corners are handles
//                               to size the window by
//   close_x close_y             a point of the caption's close button, in screen coordinates
//                               (none: -1 -1)
int printFacts(HWND window) {
    std::array<char, 256> text{};
    GetClassNameA(window, text.data(), static_cast<int>(text.size()));
    std::printf("class %s\n", text.data());
    GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
    std::printf("title %s\n", text.data());
    RECT outer{};
    RECT client{};
    POINT corner{0, 0};
    if (!GetWindowRect(window, &outer) || !GetClientRect(window, &client) ||
        !ClientToScreen(window, &corner)) {
        return fail("cannot read the window's rectangles");
    }
    std::printf("left %ld\ntop %ld\nright %ld\nbottom %ld\n", outer.left, outer.top, outer.right,
                outer.bottom);
    std::printf("style 0x%08lx\nexstyle 0x%08lx\n",
                static_cast<unsigned long>(GetWindowLongA(window, GWL_STYLE)),
                static_cast<unsigned long>(GetWindowLongA(window, GWL_EXSTYLE)));
    std::printf("visible %d\n", IsWindowVisible(window) ? 1 : 0);
    std::printf("client_x %ld\nclient_y %ld\nclient_width %ld\nclient_height %ld\n",
                corner.x - outer.left, corner.y - outer.top, client.right, client.bottom);

    // The frame's outermost pixels and its corners: where a sizable window has its handles.
    const LONG midX = (outer.left + outer.right) / 2;
    const LONG midY = (outer.top + outer.bottom) / 2;
    const std::array<POINT, 8> edges = {{{outer.left, midY},
                                         {outer.right - 1, midY},
                                         {midX, outer.top},
                                         {midX, outer.bottom - 1},
                                         {outer.left, outer.top},
                                         {outer.right - 1, outer.top},
                                         {outer.left, outer.bottom - 1},
                                         {outer.right - 1, outer.bottom - 1}}};
    int sizing = 0;
    for (const POINT& point : edges) {
        const LRESULT where = SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y));
        sizing += where >= HTLEFT && where <= HTBOTTOMRIGHT ? 1 : 0;
    }
    std::printf("sizing_edges %d\n", sizing);

    // The close button: along the middle of the caption, from the right.
    const LONG captionY = (outer.top + corner.y) / 2;
    POINT close{-1, -1};
    for (LONG x = outer.right - 1; x > outer.left && close.x < 0; --x) {
        if (hit(window, x, captionY, HTCLOSE)) {
            LONG left = x;
            while (left > outer.left && hit(window, left - 1, captionY, HTCLOSE)) {
                --left;
            }
            close = POINT{(left + x) / 2, captionY};
        }
    }
    std::printf("close_x %ld\nclose_y %ld\n", close.x, close.y);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "hold") {
        const unsigned long seconds = std::strtoul(argv[2], nullptr, 10);
        if (!GetDesktopWindow()) {
            return fail("no desktop");
        }
        std::puts("holding");
        std::fflush(stdout);
        Sleep(static_cast<DWORD>(seconds * 1000));
        return 0;
    }
    if (argc < 4 || argc > 5) {
        return fail(
            "usage: windrive wait|facts|post CLASS TITLE [ARGUMENT], windrive hold SECONDS");
    }
    const std::string_view command = argv[1];
    const char* className = argv[2];
    const char* title = argv[3];
    const char* argument = argc == 5 ? argv[4] : nullptr;

    if (command == "wait" && argument) {
        char* end = nullptr;
        const double seconds = std::strtod(argument, &end);
        if (end == argument || *end != '\0' || seconds < 0) {
            return fail("bad number of seconds");
        }
        const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
        do {
            const HWND window = FindWindowA(className, title);
            if (window && IsWindowVisible(window)) {
                return 0;
            }
            Sleep(WAIT_STEP_MS);
        } while (GetTickCount64() < deadline);
        return fail("no such window appeared in time");
    }
    const HWND window = FindWindowA(className, title);
    if (!window) {
        return fail("no such window");
    }
    if (command == "facts" && !argument) {
        return printFacts(window);
    }
    if (command == "post" && argument) {
        const bool posted =
            std::string_view(argument) == "close" && PostMessageA(window, WM_CLOSE, 0, 0);
        return posted ? 0 : fail("cannot post that message");
    }
    return fail("unknown command or wrong arguments");
}
