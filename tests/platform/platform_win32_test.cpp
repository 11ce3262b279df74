// What only the Win32 backend has, against real Win32 (Wine on a private X server), watched
// through Win32's own calls: the class record, the window's style, the system's own messages
// handed to the default procedure unchanged, paint requests settled, messages posted after the
// quit, and the pixel format as Win32 describes it. The contract both backends keep is
// platform_contract_test.cpp.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <string>
#include <vector>

#include "app/gl_context.h"
#include "app/window.h"
#include "platform/platform.h"
#include "recording.h"

namespace {

// The program's window: its place, size and style.
constexpr int LEFT = WINDOW_LEFT;
constexpr int TOP = WINDOW_TOP;
constexpr int WIDTH = WINDOW_WIDTH;
constexpr int HEIGHT = WINDOW_HEIGHT;
constexpr std::uint32_t STYLE = WINDOW_STYLE;
constexpr LONG WIN32_STYLE =
    static_cast<LONG>(WS_POPUP | WS_VISIBLE | WS_BORDER | WS_DLGFRAME | WS_SYSMENU); // 0x90C80000

HWND native(WindowHandle window) {
    return reinterpret_cast<HWND>(window);
}

class Win32PlatformTest : public RecordingWindowTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(registerRecordingClass()) << lastPlatformError();
        received.clear();
        during.clear();
        paintHandledHere = false;
    }

    // The window alone, without its OpenGL context.
    void openWindow() { createRecordingWindow("Pelmora test", true); }
};

TEST_F(Win32PlatformTest, ClassRecordHasEveryFieldAsGiven) {
    WNDCLASSA record{};
    ASSERT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), RECORDING_CLASS, &record));
    EXPECT_EQ(record.style, static_cast<UINT>(CS_OWNDC));
    EXPECT_NE(record.lpfnWndProc, nullptr);
    EXPECT_EQ(record.cbClsExtra, 0);
    EXPECT_EQ(record.cbWndExtra, 0);
    EXPECT_EQ(record.hIcon, LoadIconA(nullptr, IDI_APPLICATION));
    EXPECT_EQ(record.hCursor, LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(record.hbrBackground, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(record.lpszMenuName, nullptr);
}

// The system's reason, in the words FormatMessage gives, after the call's name.
TEST_F(Win32PlatformTest, RefusalsGiveTheSystemsReason) {
    EXPECT_FALSE(registerWindowClass(
        WindowClass{0, recordingProc, RECORDING_CLASS, nullptr, nullptr, nullptr}));
    EXPECT_EQ(std::string(lastPlatformError()),
              "RegisterClassA failed: Class already exists (error 1410)");
    EXPECT_EQ(createWindow("NoSuchClass", "Pelmora", STYLE, LEFT, TOP, WIDTH, HEIGHT), nullptr);
    // Windows and Wine name the missing class with different codes; either way the system's.
    const DWORD code = GetLastError();
    EXPECT_NE(code, 0u);
    EXPECT_TRUE(std::regex_match(
        lastPlatformError(),
        std::regex("CreateWindowExA failed: [^()]+ \\(error " + std::to_string(code) + "\\)")))
        << lastPlatformError();

    openWindow();
    deviceContext_ = getDeviceContext(window_);
    ASSERT_NE(deviceContext_, nullptr) << lastPlatformError();
    EXPECT_EQ(createRenderContext(deviceContext_), nullptr);
    EXPECT_EQ(std::string(lastPlatformError()).rfind("wglCreateContext failed", 0), 0u)
        << lastPlatformError();
    releaseDeviceContext(window_, deviceContext_);
    deviceContext_ = nullptr;
}

// Shown by its style during the call, and with the system's own style for each of our bits (the
// system adds WS_CLIPSIBLINGS to every top-level window).
TEST_F(Win32PlatformTest, WindowIsShownDuringCreationWithTheStyleOfOurBits) {
    openWindow();
    EXPECT_TRUE(IsWindowVisible(native(window_)));
    EXPECT_EQ(GetWindowLongA(native(window_), GWL_STYLE) & ~WS_CLIPSIBLINGS, WIN32_STYLE);
}

// The procedure sees them as MSG_SYSTEM; the default procedure must get the system's own four
// arguments, pointers included, and its answer must come back.
TEST_F(Win32PlatformTest, OtherMessagesReachTheDefaultProcedureUnchanged) {
    openWindow();
    const HWND window = native(window_);
    received.clear();
    static const char RENAMED[] = "Renamed";
    EXPECT_TRUE(SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(RENAMED)));
    std::array<char, 64> text{};
    EXPECT_EQ(SendMessageA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())),
              7);
    EXPECT_STREQ(text.data(), RENAMED);
    POINT inCaption{LEFT + WIDTH / 2, 0};
    POINT clientTop{0, 0};
    ClientToScreen(window, &clientTop);
    inCaption.y = (TOP + clientTop.y) / 2;
    EXPECT_EQ(SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(inCaption.x, inCaption.y)),
              HTCAPTION);
    // The three, and what the default procedure sends on the way (a repaint of the caption).
    ASSERT_GE(received.size(), 3u);
    for (const Received& r : received) {
        EXPECT_EQ(r.id, MSG_SYSTEM);
    }
    EXPECT_EQ(received[0].lParam, reinterpret_cast<MessageParam>(RENAMED));
}

// Paint requests stay until something validates the window; the default procedure does, so the
// queue runs empty, as the frame loop needs.
TEST_F(Win32PlatformTest, PaintIsSettledByTheDefaultProcedure) {
    openWindow();
    drain();
    for (bool handledHere : {true, false}) {
        SCOPED_TRACE(handledHere ? "paint answered by the procedure" : "paint passed on");
        paintHandledHere = handledHere;
        received.clear();
        InvalidateRect(native(window_), nullptr, FALSE);
        Message message{};
        int paints = 0;
        for (int poll = 0; poll < 100 && peekMessage(&message); ++poll) {
            paints += message.id == MSG_PAINT ? 1 : 0;
            dispatchMessage(&message);
        }
        if (handledHere) {
            EXPECT_GT(paints, 50) << "the paint request went away by itself";
        } else {
            EXPECT_EQ(paints, 1);
            EXPECT_FALSE(peekMessage(&message)) << "the queue did not run empty";
        }
    }
}

// Messages a program posts itself, before the quit is asked for and after, all come before it.
TEST_F(Win32PlatformTest, QuitIsTakenAfterMessagesPostedBeforeAndAfterIt) {
    openWindow();
    drain();
    PostMessageA(native(window_), WM_APP, 1, 0);
    postQuitMessage(3);
    PostMessageA(native(window_), WM_APP, 2, 0);
    std::vector<Message> taken;
    Message message{};
    while (taken.size() < 10 && peekMessage(&message)) {
        taken.push_back(message);
    }
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].id, MSG_SYSTEM);
    EXPECT_EQ(taken[0].wParam, 1u);
    EXPECT_EQ(taken[1].id, MSG_SYSTEM);
    EXPECT_EQ(taken[1].wParam, 2u);
    EXPECT_EQ(taken[2].id, MSG_QUIT);
    EXPECT_EQ(taken[2].wParam, 3u);
    EXPECT_EQ(taken[2].window, nullptr);
    EXPECT_FALSE(peekMessage(&message)) << "a second quit, or a wait";
}

TEST_F(Win32PlatformTest, PixelFormatIsTheDoubleBufferedRgbaWithDepthAskedFor) {
    openWindow();
    ASSERT_TRUE(createGLContext(window_, &deviceContext_, &renderContext_)) << lastPlatformError();
    const HDC dc = reinterpret_cast<HDC>(deviceContext_);
    EXPECT_EQ(dc, GetDC(native(window_))) << "not the window's own device context";
    const int format = GetPixelFormat(dc);
    ASSERT_GT(format, 0);
    PIXELFORMATDESCRIPTOR described{};
    ASSERT_GT(DescribePixelFormat(dc, format, sizeof described, &described), 0);
    constexpr DWORD wanted = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    EXPECT_EQ(described.dwFlags & wanted, wanted);
    EXPECT_EQ(described.iPixelType, PFD_TYPE_RGBA);
    EXPECT_GE(described.cColorBits, 24);
    EXPECT_GE(described.cDepthBits, 16);

    // A window's format is set once.
    const int other = format == 1 ? 2 : 1;
    PixelFormatRequest request{};
    request.flags = PF_DRAW_TO_WINDOW | PF_SUPPORT_OPENGL;
    EXPECT_FALSE(setPixelFormat(deviceContext_, other, &request));
    EXPECT_EQ(std::string(lastPlatformError()).rfind("SetPixelFormat failed", 0), 0u)
        << lastPlatformError();
    EXPECT_EQ(GetPixelFormat(dc), format);
}

} // namespace
