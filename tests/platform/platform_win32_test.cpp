// The Win32 platform layer against real Win32 (Wine on a private X server), watched through
// Win32's own calls: the class record, the window, the messages that reach the procedure, the
// queue, real keyboard input, the pixel format and the OpenGL context.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "app/gl_context.h"
#include "app/window.h"
#include "platform/platform.h"

namespace {

struct Received {
    std::uint32_t id;
    MessageParam wParam;
    MessageParam lParam;
    std::string during; // the layer call the test was in when the procedure ran
};

std::vector<Received> received;
std::string during;
bool paintHandledHere = false; // answer MSG_PAINT without the default procedure

// Records every message and hands what a program would not handle to the default procedure;
// close requests are only recorded, as the program's procedure does.
MessageResult recordingProc(WindowHandle window, std::uint32_t message, MessageParam wParam,
                            MessageParam lParam) {
    received.push_back(Received{message, wParam, lParam, during});
    switch (message) {
    case MSG_CREATE:
    case MSG_DESTROY:
    case MSG_CLOSE:
        return 0;
    case MSG_PAINT:
        if (paintHandledHere) {
            return 0;
        }
        break;
    default:
        break;
    }
    return defaultWindowProc(window, message, wParam, lParam);
}

// The program's window: its place, size and style.
constexpr const char* CLASS_NAME = "PlatformTest";
constexpr int LEFT = WINDOW_LEFT;
constexpr int TOP = WINDOW_TOP;
constexpr int WIDTH = WINDOW_WIDTH;
constexpr int HEIGHT = WINDOW_HEIGHT;
constexpr std::uint32_t STYLE = WINDOW_STYLE;
constexpr LONG WIN32_STYLE =
    static_cast<LONG>(WS_POPUP | WS_VISIBLE | WS_BORDER | WS_DLGFRAME | WS_SYSMENU); // 0x90C80000

// Polls, with a short sleep between empty polls, before a message that should come is given up.
constexpr int MAX_POLLS = 3000;

HWND native(WindowHandle window) {
    return reinterpret_cast<HWND>(window);
}

class Win32PlatformTest : public ::testing::Test {
  protected:
    static bool registerOnce() {
        static const bool registered = registerWindowClass(WindowClass{
            CLASS_OWN_DEVICE_CONTEXT, recordingProc, CLASS_NAME, loadStockIcon(ICON_APPLICATION),
            loadStockCursor(CURSOR_ARROW), getStockBrush(BRUSH_BLACK)});
        return registered;
    }

    void SetUp() override {
        ASSERT_TRUE(registerOnce()) << lastPlatformError();
        received.clear();
        during.clear();
        paintHandledHere = false;
    }

    void TearDown() override {
        if (renderContext_ || deviceContext_) {
            destroyGLContext(window_, deviceContext_, renderContext_);
        }
        if (window_) {
            destroyWindow(window_);
        }
        drain();
    }

    void openWindow(const char* title = "Pelmora test") {
        window_ = createWindow(CLASS_NAME, title, STYLE, LEFT, TOP, WIDTH, HEIGHT);
        ASSERT_NE(window_, nullptr) << lastPlatformError();
    }

    // Takes and dispatches messages, as the frame loop does, until the queue is empty.
    static void drain() {
        Message message{};
        for (int taken = 0; taken < MAX_POLLS && peekMessage(&message); ++taken) {
            if (message.id != MSG_QUIT) {
                translateMessage(&message);
                dispatchMessage(&message);
            }
        }
    }

    // Takes and dispatches messages until the procedure has received one that satisfies done.
    static bool pumpUntil(const std::function<bool(const Received&)>& done) {
        Message message{};
        for (int poll = 0; poll < MAX_POLLS; ++poll) {
            for (const Received& r : received) {
                if (done(r)) {
                    return true;
                }
            }
            if (!peekMessage(&message)) {
                sleepMilliseconds(1);
            } else if (message.id != MSG_QUIT) {
                translateMessage(&message);
                dispatchMessage(&message);
            }
        }
        return false;
    }

    static std::function<bool(const Received&)> is(std::uint32_t id) {
        return [=](const Received& r) { return r.id == id; };
    }

    // Real keyboard input, key-downs in order and key-ups in reverse, into the foreground window.
    void type(const std::vector<WORD>& chord) {
        ASSERT_TRUE(SetForegroundWindow(native(window_)));
        SetFocus(native(window_));
        std::vector<INPUT> inputs;
        for (WORD key : chord) {
            INPUT input{};
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = key;
            inputs.push_back(input);
        }
        for (auto key = chord.rbegin(); key != chord.rend(); ++key) {
            INPUT input{};
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = *key;
            input.ki.dwFlags = KEYEVENTF_KEYUP;
            inputs.push_back(input);
        }
        ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)),
                  inputs.size());
    }

    WindowHandle window_ = nullptr;
    DeviceContextHandle deviceContext_ = nullptr;
    RenderContextHandle renderContext_ = nullptr;
};

TEST_F(Win32PlatformTest, ClassRecordHasEveryFieldAsGiven) {
    WNDCLASSA record{};
    ASSERT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), CLASS_NAME, &record));
    EXPECT_EQ(record.style, static_cast<UINT>(CS_OWNDC));
    EXPECT_NE(record.lpfnWndProc, nullptr);
    EXPECT_EQ(record.cbClsExtra, 0);
    EXPECT_EQ(record.cbWndExtra, 0);
    EXPECT_EQ(record.hIcon, LoadIconA(nullptr, IDI_APPLICATION));
    EXPECT_EQ(record.hCursor, LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(record.hbrBackground, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(record.lpszMenuName, nullptr);
}

TEST_F(Win32PlatformTest, RefusalsGiveTheSystemsReason) {
    EXPECT_FALSE(
        registerWindowClass(WindowClass{0, recordingProc, CLASS_NAME, nullptr, nullptr, nullptr}));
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
}

// Under Wine a missing display or OpenGL fails ChoosePixelFormat already, and the later steps
// cannot be made to fail from outside; a context for a device context with no format is refused
// here.
TEST_F(Win32PlatformTest, ContextForADeviceContextWithoutAFormatIsRefusedWithTheSystemsReason) {
    openWindow();
    deviceContext_ = getDeviceContext(window_);
    ASSERT_NE(deviceContext_, nullptr) << lastPlatformError();
    EXPECT_EQ(createRenderContext(deviceContext_), nullptr);
    EXPECT_EQ(std::string(lastPlatformError()).rfind("wglCreateContext failed", 0), 0u)
        << lastPlatformError();
}

TEST_F(Win32PlatformTest, CreationAndDestructionReachTheProcedureDuringTheCalls) {
    during = "createWindow";
    openWindow();
    during.clear();
    // Shown by its style, during the call.
    EXPECT_TRUE(IsWindowVisible(native(window_)));
    std::vector<std::uint32_t> ids;
    for (const Received& r : received) {
        EXPECT_EQ(r.during, "createWindow");
        ids.push_back(r.id);
    }
    ASSERT_NE(std::find(ids.begin(), ids.end(), MSG_CREATE), ids.end());

    received.clear();
    during = "destroyWindow";
    destroyWindow(window_);
    during.clear();
    EXPECT_FALSE(IsWindow(native(window_)));
    window_ = nullptr;
    const auto destroyed = std::find_if(received.begin(), received.end(), is(MSG_DESTROY));
    ASSERT_NE(destroyed, received.end());
    EXPECT_EQ(destroyed->during, "destroyWindow");
}

TEST_F(Win32PlatformTest, WindowHasTheGeometryStyleAndTitleAskedFor) {
    openWindow("Pelmora");
    const HWND window = native(window_);
    RECT outer{};
    ASSERT_TRUE(GetWindowRect(window, &outer));
    EXPECT_EQ(outer.left, LEFT);
    EXPECT_EQ(outer.top, TOP);
    EXPECT_EQ(outer.right, LEFT + WIDTH);
    EXPECT_EQ(outer.bottom, TOP + HEIGHT);
    // The system adds WS_CLIPSIBLINGS to every top-level window.
    EXPECT_EQ(GetWindowLongA(window, GWL_STYLE) & ~WS_CLIPSIBLINGS, WIN32_STYLE);
    std::array<char, 64> text{};
    GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
    EXPECT_STREQ(text.data(), "Pelmora");
    GetClassNameA(window, text.data(), static_cast<int>(text.size()));
    EXPECT_STREQ(text.data(), CLASS_NAME);

    // Not resizable: the frame's edges and corners are border, not sizing handles.
    const std::array<POINT, 4> edges = {{{outer.left, TOP + HEIGHT / 2},
                                         {outer.right - 1, TOP + HEIGHT / 2},
                                         {LEFT + WIDTH / 2, outer.bottom - 1},
                                         {outer.right - 1, outer.bottom - 1}}};
    for (const POINT& point : edges) {
        const LRESULT hit = SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y));
        EXPECT_EQ(hit, HTBORDER) << "at (" << point.x << ", " << point.y << ")";
    }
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

// The close button and the system menu give WM_SYSCOMMAND SC_CLOSE, which the default
// procedure turns into a close request; closing stays the program's decision.
TEST_F(Win32PlatformTest, CloseCommandBecomesACloseRequest) {
    openWindow();
    drain();
    received.clear();
    PostMessageA(native(window_), WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(pumpUntil(is(MSG_CLOSE)));
    EXPECT_TRUE(IsWindow(native(window_)));
}

TEST_F(Win32PlatformTest, AltF4BecomesACloseRequestThroughTheDefaultProcedure) {
    openWindow();
    drain();
    // Typed, and as a program would hand a message of its own to the default procedure.
    received.clear();
    type({VK_MENU, VK_F4});
    ASSERT_TRUE(pumpUntil(is(MSG_CLOSE)));
    const auto keyDown = std::find_if(received.begin(), received.end(), [](const Received& r) {
        return r.id == MSG_SYSKEYDOWN && r.wParam == KEY_F4;
    });
    EXPECT_NE(keyDown, received.end());

    received.clear();
    defaultWindowProc(window_, MSG_SYSKEYDOWN, KEY_F4, 0);
    EXPECT_TRUE(pumpUntil(is(MSG_CLOSE)));
    EXPECT_TRUE(IsWindow(native(window_)));
}

TEST_F(Win32PlatformTest, QuitIsTakenAfterEverythingWaitingAndOnce) {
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

struct KeyCase {
    const char* name;
    std::vector<WORD> chord; // virtual keys, modifiers first
    std::uint32_t id;
    MessageParam code;
    MessageParam character; // 0: none
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class Win32KeyTest : public Win32PlatformTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(Win32KeyTest, KeyReachesTheProcedureWithItsCodeAndCharacter) {
    const KeyCase& c = GetParam();
    openWindow();
    drain();
    received.clear();
    type(c.chord);
    type({VK_SPACE}); // a marker: the chord's messages all come before its release
    ASSERT_TRUE(
        pumpUntil([](const Received& r) { return r.id == MSG_KEYUP && r.wParam == KEY_SPACE; }));

    std::vector<Received> keyDowns;
    std::vector<Received> characters;
    for (const Received& r : received) {
        const bool modifier = c.chord.size() > 1 && r.wParam == KEY_OTHER;
        if ((r.id == MSG_KEYDOWN || r.id == MSG_SYSKEYDOWN) && !modifier && r.wParam != KEY_SPACE) {
            keyDowns.push_back(r);
        }
        if (r.id == MSG_CHAR && r.wParam != ' ') {
            characters.push_back(r);
        }
    }
    ASSERT_EQ(keyDowns.size(), 1u);
    EXPECT_EQ(keyDowns[0].id, c.id);
    EXPECT_EQ(keyDowns[0].wParam, c.code);
    EXPECT_EQ(keyDowns[0].lParam, 0u) << "a single press taken as an auto-repeat";
    // A release is never a repeat: every key-up carries 0, the key's own among them.
    bool keyReleased = false;
    for (const Received& r : received) {
        if (r.id == MSG_KEYUP || r.id == MSG_SYSKEYUP) {
            EXPECT_EQ(r.lParam, 0u) << "the key-up of key code " << r.wParam;
            keyReleased = keyReleased || r.wParam == c.code;
        }
    }
    EXPECT_TRUE(keyReleased) << "no key-up of the key";
    if (c.character) {
        ASSERT_EQ(characters.size(), 1u);
        EXPECT_EQ(characters[0].wParam, c.character);
    } else {
        EXPECT_TRUE(characters.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Win32KeyTest,
    ::testing::Values(KeyCase{"Escape", {VK_ESCAPE}, MSG_KEYDOWN, KEY_ESCAPE, 0x1B},
                      KeyCase{"Letter", {'A'}, MSG_KEYDOWN, 'a', 'a'},
                      KeyCase{"ShiftedLetter", {VK_SHIFT, 'A'}, MSG_KEYDOWN, 'a', 'A'},
                      KeyCase{"Digit", {'7'}, MSG_KEYDOWN, '7', '7'},
                      KeyCase{"Return", {VK_RETURN}, MSG_KEYDOWN, KEY_RETURN, '\r'},
                      KeyCase{"F1", {VK_F1}, MSG_KEYDOWN, KEY_F1, 0},
                      KeyCase{"ArrowHasNoCodeOfItsOwn", {VK_LEFT}, MSG_KEYDOWN, KEY_OTHER, 0},
                      KeyCase{"AltF4", {VK_MENU, VK_F4}, MSG_SYSKEYDOWN, KEY_F4, 0}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// A key held down repeats its key-down, marked 1, as the system marks its repeats; its one
// release carries 0.
TEST_F(Win32PlatformTest, HeldKeyRepeatsMarkedAndItsReleaseIsNot) {
    openWindow();
    drain();
    received.clear();
    ASSERT_TRUE(SetForegroundWindow(native(window_)));
    SetFocus(native(window_));
    std::array<INPUT, 3> inputs{};
    for (INPUT& input : inputs) {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = 'A';
    }
    inputs[2].ki.dwFlags = KEYEVENTF_KEYUP;
    ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)),
              inputs.size());
    type({VK_SPACE}); // a marker, as above
    ASSERT_TRUE(
        pumpUntil([](const Received& r) { return r.id == MSG_KEYUP && r.wParam == KEY_SPACE; }));

    std::vector<std::pair<std::uint32_t, MessageParam>> keyMessages;
    for (const Received& r : received) {
        if ((r.id == MSG_KEYDOWN || r.id == MSG_KEYUP) && r.wParam == 'a') {
            keyMessages.emplace_back(r.id, r.lParam);
        }
    }
    const std::vector<std::pair<std::uint32_t, MessageParam>> expected = {
        {MSG_KEYDOWN, 0}, {MSG_KEYDOWN, 1}, {MSG_KEYUP, 0}};
    EXPECT_EQ(keyMessages, expected);
}

// The frame loop's pause after each frame: however long it takes, never shorter than asked
// (Wine's Sleep waits out the whole time; Windows' own may round to its timer's tick).
TEST(Win32Sleep, NeverReturnsBeforeTheTimeAsked) {
    LARGE_INTEGER frequency{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    for (unsigned milliseconds : {1u, 2u, 5u}) {
        for (int round = 0; round < 10; ++round) {
            LARGE_INTEGER start{};
            LARGE_INTEGER end{};
            QueryPerformanceCounter(&start);
            sleepMilliseconds(milliseconds);
            QueryPerformanceCounter(&end);
            const long long ticks = end.QuadPart - start.QuadPart;
            EXPECT_GE(ticks * 1000, static_cast<long long>(milliseconds) * frequency.QuadPart)
                << "asked for " << milliseconds << " ms, slept " << ticks << " ticks of "
                << frequency.QuadPart << " a second";
        }
    }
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
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_GE(depthBits, 16);

    // A window's format is set once.
    const int other = format == 1 ? 2 : 1;
    PixelFormatRequest request{};
    request.flags = PF_DRAW_TO_WINDOW | PF_SUPPORT_OPENGL;
    EXPECT_FALSE(setPixelFormat(deviceContext_, other, &request));
    EXPECT_EQ(std::string(lastPlatformError()).rfind("SetPixelFormat failed", 0), 0u)
        << lastPlatformError();
    EXPECT_EQ(GetPixelFormat(dc), format);
}

TEST_F(Win32PlatformTest, ContextIsCurrentAndTheSwapShowsTheFrame) {
    openWindow();
    ASSERT_TRUE(createGLContext(window_, &deviceContext_, &renderContext_)) << lastPlatformError();
    EXPECT_EQ(wglGetCurrentContext(), reinterpret_cast<HGLRC>(renderContext_));
    EXPECT_EQ(wglGetCurrentDC(), reinterpret_cast<HDC>(deviceContext_));

    // What the screen shows at a point of the client area.
    const auto shownPixel = [this] {
        POINT at{WIDTH / 4, HEIGHT / 4};
        ClientToScreen(native(window_), &at);
        const HDC screen = GetDC(nullptr);
        const COLORREF pixel = GetPixel(screen, at.x, at.y);
        ReleaseDC(nullptr, screen);
        return pixel;
    };
    constexpr COLORREF GREEN = RGB(0, 255, 0);
    glViewport(0, 0, WIDTH, HEIGHT);
    glClearColor(0, 1, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    EXPECT_NE(shownPixel(), GREEN) << "drawn to the front buffer";
    swapBuffers(deviceContext_);
    COLORREF shown = CLR_INVALID;
    for (int poll = 0; poll < 100 && shown != GREEN; ++poll) {
        shown = shownPixel();
        Sleep(poll == 0 ? 0 : 10);
    }
    EXPECT_EQ(shown, GREEN) << "the swap did not show the frame";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    destroyGLContext(window_, deviceContext_, renderContext_);
    deviceContext_ = nullptr;
    renderContext_ = nullptr;
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
}

// Closed standard streams are reopened on NUL, so that no file opened later takes their numbers:
// input reads as empty, output is swallowed.
TEST(Win32StandardStreams, ClosedOnesAreOpenedOnTheNullDevice) {
    const int savedInput = _dup(0);
    const int savedOutput = _dup(1);
    ASSERT_GE(savedInput, 0);
    ASSERT_GE(savedOutput, 0);
    _close(0);
    _close(1);
    const intptr_t closedHandle = _get_osfhandle(1);

    const bool opened = openStandardStreams();
    char byte = 0;
    const int readCount = _read(0, &byte, 1);
    const int written = _write(1, "x", 1);
    const int later = _open("NUL", _O_RDONLY);
    const std::string error = lastPlatformError();

    _dup2(savedInput, 0);
    _dup2(savedOutput, 1);
    _close(savedInput);
    _close(savedOutput);
    if (later >= 0) {
        _close(later);
    }
    ASSERT_EQ(closedHandle, -1) << "standard output could not be closed for the test";
    ASSERT_TRUE(opened) << error;
    EXPECT_EQ(readCount, 0) << "standard input is not the null device";
    EXPECT_EQ(written, 1) << "standard output does not take writes";
    EXPECT_GT(later, 2) << "a file opened later took a standard stream's number";
}

} // namespace
