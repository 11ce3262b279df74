// The platform layer over Win32 and WGL. Each call is the Win32 call of the same purpose; the
// system's messages and key codes are translated to ours, and our style bits to the system's, here
// and nowhere else. A message of ours goes back to the system only as the system gave it.
// One thread: every call is made on the thread that made the windows.
#include "platform/platform.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

constexpr int MAX_CLASSES = 8;

// Our handles are the system's own.
HWND nativeWindow(WindowHandle window) {
    return reinterpret_cast<HWND>(window);
}
WindowHandle ourWindow(HWND window) {
    return reinterpret_cast<WindowHandle>(window);
}
HDC nativeDeviceContext(DeviceContextHandle deviceContext) {
    return reinterpret_cast<HDC>(deviceContext);
}
HGLRC nativeRenderContext(RenderContextHandle renderContext) {
    return reinterpret_cast<HGLRC>(renderContext);
}

constexpr std::array<std::pair<std::uint32_t, DWORD>, 6> STYLE_BITS = {{
    {STYLE_SYSMENU, WS_SYSMENU},
    {STYLE_DLGFRAME, WS_DLGFRAME},
    {STYLE_BORDER, WS_BORDER},
    {STYLE_VISIBLE, WS_VISIBLE},
    {STYLE_POPUP, WS_POPUP},
    {STYLE_RESIZABLE, WS_THICKFRAME},
}};

constexpr std::array<std::pair<std::uint32_t, DWORD>, 3> PIXEL_FORMAT_FLAGS = {{
    {PF_DRAW_TO_WINDOW, PFD_DRAW_TO_WINDOW},
    {PF_SUPPORT_OPENGL, PFD_SUPPORT_OPENGL},
    {PF_DOUBLEBUFFER, PFD_DOUBLEBUFFER},
}};

template <std::size_t N>
DWORD nativeBits(std::uint32_t ours, const std::array<std::pair<std::uint32_t, DWORD>, N>& table) {
    DWORD bits = 0;
    for (const auto& [our, native] : table) {
        if (ours & our) {
            bits |= native;
        }
    }
    return bits;
}

// The window procedure of each class we registered, found by the class's atom.
struct ClassEntry {
    ATOM atom;
    WindowProc proc;
};

// A message a procedure of ours is handling: while the system's message is with the procedure,
// defaultWindowProc gives it, exactly as the system sent it, to DefWindowProcA. Calls nest when
// handling one message sends another (a close command sends WM_CLOSE from inside DefWindowProcA).
struct InFlight {
    MSG native;
    Message ours;
    const InFlight* outer;
};

// The layer's whole state.
struct Layer {
    std::array<ClassEntry, MAX_CLASSES> classes;
    int classCount;
    const InFlight* inFlight; // the innermost message with a procedure of ours; null: none
    // The message record of the latest peek, for translating and dispatching it as it came.
    MSG lastPeeked;
    bool quitPending; // WM_QUIT taken from the system, and MSG_QUIT not given yet
    WPARAM quitCode;
    std::array<char, 512> errorText; // why the latest failed call failed
};
Layer layer{};

// "CALL failed: the system's reason (error N)", from the calling thread's last error.
void setError(const char* call) {
    std::array<char, 512>& text = layer.errorText;
    const DWORD code = GetLastError();
    if (code == ERROR_SUCCESS) {
        // Wine fails without one where it has no display or no OpenGL on it.
        std::snprintf(text.data(), text.size(), "%s failed, and the system gave no reason", call);
        return;
    }
    std::array<char, 256> reason{};
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                       reason.data(), static_cast<DWORD>(reason.size()), nullptr);
    std::size_t end = length;
    while (end > 0 && (reason[end - 1] == '\r' || reason[end - 1] == '\n' ||
                       reason[end - 1] == ' ' || reason[end - 1] == '.')) {
        --end;
    }
    reason[end] = '\0';
    if (end == 0) {
        std::snprintf(text.data(), text.size(), "%s failed (error %lu)", call, code);
    } else {
        std::snprintf(text.data(), text.size(), "%s failed: %s (error %lu)", call, reason.data(),
                      code);
    }
}

void setErrorText(const char* text) {
    std::snprintf(layer.errorText.data(), layer.errorText.size(), "%s", text);
}

// Key codes. Letters and digits are their own virtual keys (letters in upper case); the other
// character keys carry the character the layout puts on them unshifted.
MessageParam keyCodeOf(WPARAM key) {
    switch (key) {
    case VK_RETURN:
        return KEY_RETURN;
    case VK_ESCAPE:
        return KEY_ESCAPE;
    case VK_SPACE:
        return KEY_SPACE;
    default:
        break;
    }
    if (key >= VK_F1 && key <= VK_F12) {
        return KEY_F1 + (key - VK_F1);
    }
    if (key >= 'A' && key <= 'Z') {
        return key - 'A' + 'a';
    }
    if (key >= '0' && key <= '9') {
        return key;
    }
    if (key >= VK_NUMPAD0 && key <= VK_DIVIDE) {
        return KEY_OTHER; // the keypad's keys are not its characters
    }
    const UINT character = MapVirtualKeyA(static_cast<UINT>(key), MAPVK_VK_TO_CHAR) & 0x7FFFu;
    return character > 0x20 && character < 0x7F ? MessageParam{character} : MessageParam{KEY_OTHER};
}

Message fromNative(const MSG& native) {
    Message message{ourWindow(native.hwnd), MSG_SYSTEM, native.wParam,
                    static_cast<MessageParam>(native.lParam)};
    switch (native.message) {
    case WM_CREATE:
        message = {message.window, MSG_CREATE, 0, 0};
        break;
    case WM_DESTROY:
        message = {message.window, MSG_DESTROY, 0, 0};
        break;
    case WM_CLOSE:
        message = {message.window, MSG_CLOSE, 0, 0};
        break;
    case WM_PAINT:
        message = {message.window, MSG_PAINT, 0, 0};
        break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: {
        constexpr std::array<std::pair<UINT, std::uint32_t>, 4> ids = {
            {{WM_KEYDOWN, MSG_KEYDOWN},
             {WM_KEYUP, MSG_KEYUP},
             {WM_SYSKEYDOWN, MSG_SYSKEYDOWN},
             {WM_SYSKEYUP, MSG_SYSKEYUP}}};
        for (const auto& [win32, ours] : ids) {
            if (native.message == win32) {
                message.id = ours;
            }
        }
        message.wParam = keyCodeOf(native.wParam);
        // Our key-downs carry 1 for an auto-repeat, the key having been down already; a key-up's
        // previous state is always down, and it carries 0.
        const bool up = native.message == WM_KEYUP || native.message == WM_SYSKEYUP;
        message.lParam = up ? 0 : (static_cast<MessageParam>(native.lParam) >> 30) & 1u;
        break;
    }
    case WM_CHAR:
        message = {message.window, MSG_CHAR, native.wParam, 0};
        break;
    default:
        break; // MSG_SYSTEM with the system's own parameters
    }
    return message;
}

bool sameMessage(const Message& a, const Message& b) {
    return a.window == b.window && a.id == b.id && a.wParam == b.wParam && a.lParam == b.lParam;
}

WindowProc procOf(HWND window) {
    const auto atom = static_cast<ATOM>(GetClassWord(window, GCW_ATOM));
    for (int i = 0; i < layer.classCount; ++i) {
        if (layer.classes[i].atom == atom) {
            return layer.classes[i].proc;
        }
    }
    return nullptr;
}

LRESULT CALLBACK classProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const WindowProc proc = procOf(window);
    if (!proc) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    MSG native{};
    native.hwnd = window;
    native.message = message;
    native.wParam = wParam;
    native.lParam = lParam;
    const InFlight frame{native, fromNative(native), layer.inFlight};
    layer.inFlight = &frame;
    const MessageResult result =
        proc(frame.ours.window, frame.ours.id, frame.ours.wParam, frame.ours.lParam);
    layer.inFlight = frame.outer;
    return result;
}

PIXELFORMATDESCRIPTOR descriptorOf(const PixelFormatRequest& request) {
    PIXELFORMATDESCRIPTOR descriptor;
    std::memset(&descriptor, 0, sizeof descriptor);
    descriptor.nSize = sizeof descriptor;
    descriptor.nVersion = 1;
    descriptor.dwFlags = nativeBits(request.flags, PIXEL_FORMAT_FLAGS);
    descriptor.iPixelType = PFD_TYPE_RGBA;
    descriptor.cColorBits = request.colorBits;
    descriptor.cAlphaBits = request.alphaBits;
    descriptor.cDepthBits = request.depthBits;
    descriptor.cStencilBits = request.stencilBits;
    descriptor.cAccumBits = request.accumBits;
    descriptor.iLayerType = PFD_MAIN_PLANE;
    return descriptor;
}

} // namespace

bool openStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        // -1: closed; -2: open but given no handle, as when the parent passed none.
        if (_get_osfhandle(fd) >= 0) {
            continue;
        }
        const int null = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
        if (null < 0 || (null != fd && _dup2(null, fd) != 0)) {
            setErrorText("cannot open NUL in place of a closed standard stream");
            return false;
        }
        if (null != fd) {
            _close(null);
        }
    }
    return true;
}

IconHandle loadStockIcon(StockIcon /*icon*/) {
    return reinterpret_cast<IconHandle>(LoadIconA(nullptr, IDI_APPLICATION));
}

CursorHandle loadStockCursor(StockCursor /*cursor*/) {
    return reinterpret_cast<CursorHandle>(LoadCursorA(nullptr, IDC_ARROW));
}

BrushHandle getStockBrush(StockBrush /*brush*/) {
    return reinterpret_cast<BrushHandle>(GetStockObject(BLACK_BRUSH));
}

bool registerWindowClass(const WindowClass& windowClass) {
    if (!windowClass.name || !windowClass.proc) {
        setErrorText("the window class is incomplete");
        return false;
    }
    if (layer.classCount == MAX_CLASSES) {
        setErrorText("no room for the window class");
        return false;
    }
    WNDCLASSA record{};
    record.style = windowClass.style & CLASS_OWN_DEVICE_CONTEXT ? CS_OWNDC : 0;
    record.lpfnWndProc = classProc;
    record.cbClsExtra = 0;
    record.cbWndExtra = 0;
    record.hInstance = GetModuleHandleA(nullptr);
    record.hIcon = reinterpret_cast<HICON>(windowClass.icon);
    record.hCursor = reinterpret_cast<HCURSOR>(windowClass.cursor);
    record.hbrBackground = reinterpret_cast<HBRUSH>(windowClass.background);
    record.lpszMenuName = nullptr;
    record.lpszClassName = windowClass.name;
    const ATOM atom = RegisterClassA(&record);
    if (!atom) {
        setError("RegisterClassA");
        return false;
    }
    layer.classes[layer.classCount++] = ClassEntry{atom, windowClass.proc};
    return true;
}

WindowHandle createWindow(const char* className, const char* title, std::uint32_t style, int x,
                          int y, int width, int height) {
    const HWND window =
        CreateWindowExA(0, className, title, nativeBits(style, STYLE_BITS), x, y, width, height,
                        nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!window) {
        setError("CreateWindowExA");
    }
    return ourWindow(window);
}

void destroyWindow(WindowHandle window) {
    if (window) {
        DestroyWindow(nativeWindow(window));
    }
}

bool peekMessage(Message* message) {
    MSG native{};
    while (PeekMessageA(&native, nullptr, 0, 0, PM_REMOVE)) {
        if (native.message == WM_QUIT) {
            // Win32 gives it before the input still waiting; ours comes once nothing waits.
            layer.quitPending = true;
            layer.quitCode = native.wParam;
            continue;
        }
        layer.lastPeeked = native;
        *message = fromNative(native);
        return true;
    }
    if (!layer.quitPending) {
        return false;
    }
    layer.quitPending = false;
    layer.lastPeeked = MSG{};
    *message = Message{nullptr, MSG_QUIT, layer.quitCode, 0};
    return true;
}

// Both take the message of the latest peek, as the system gave it; any other message is none of
// the system's.
void translateMessage(const Message* message) {
    if (sameMessage(*message, fromNative(layer.lastPeeked))) {
        TranslateMessage(&layer.lastPeeked);
    }
}

MessageResult dispatchMessage(const Message* message) {
    if (!sameMessage(*message, fromNative(layer.lastPeeked))) {
        return 0;
    }
    return DispatchMessageA(&layer.lastPeeked);
}

MessageResult defaultWindowProc(WindowHandle window, std::uint32_t message, MessageParam wParam,
                                MessageParam lParam) {
    const Message ours{window, message, wParam, lParam};
    if (!layer.inFlight || !sameMessage(ours, layer.inFlight->ours)) {
        return 0; // not the system's message with this procedure
    }
    const MSG& native = layer.inFlight->native;
    return DefWindowProcA(native.hwnd, native.message, native.wParam, native.lParam);
}

void postQuitMessage(int exitCode) {
    PostQuitMessage(exitCode);
}

DeviceContextHandle getDeviceContext(WindowHandle window) {
    const HDC deviceContext = GetDC(nativeWindow(window));
    if (!deviceContext) {
        setError("GetDC");
    }
    return reinterpret_cast<DeviceContextHandle>(deviceContext);
}

int choosePixelFormat(DeviceContextHandle deviceContext, const PixelFormatRequest* request) {
    const PIXELFORMATDESCRIPTOR descriptor = descriptorOf(*request);
    const int format = ChoosePixelFormat(nativeDeviceContext(deviceContext), &descriptor);
    if (format == 0) {
        setError("ChoosePixelFormat");
    }
    return format;
}

bool setPixelFormat(DeviceContextHandle deviceContext, int formatIndex,
                    const PixelFormatRequest* request) {
    const PIXELFORMATDESCRIPTOR descriptor = descriptorOf(*request);
    if (!SetPixelFormat(nativeDeviceContext(deviceContext), formatIndex, &descriptor)) {
        setError("SetPixelFormat");
        return false;
    }
    return true;
}

RenderContextHandle createRenderContext(DeviceContextHandle deviceContext) {
    const HGLRC context = wglCreateContext(nativeDeviceContext(deviceContext));
    if (!context) {
        setError("wglCreateContext");
    }
    return reinterpret_cast<RenderContextHandle>(context);
}

bool makeRenderContextCurrent(DeviceContextHandle deviceContext,
                              RenderContextHandle renderContext) {
    if (!wglMakeCurrent(nativeDeviceContext(deviceContext), nativeRenderContext(renderContext))) {
        setError("wglMakeCurrent");
        return false;
    }
    return true;
}

void deleteRenderContext(RenderContextHandle renderContext) {
    wglDeleteContext(nativeRenderContext(renderContext));
}

void releaseDeviceContext(WindowHandle window, DeviceContextHandle deviceContext) {
    ReleaseDC(nativeWindow(window), nativeDeviceContext(deviceContext));
}

void swapBuffers(DeviceContextHandle deviceContext) {
    SwapBuffers(nativeDeviceContext(deviceContext));
}

void sleepMilliseconds(unsigned milliseconds) {
    Sleep(milliseconds);
}

const char* lastPlatformError() {
    return layer.errorText.data();
}

void setLostHandler(LostHandler /*handler*/) {
    // Win32's window system is part of the process's own system: it cannot go away under it.
}
