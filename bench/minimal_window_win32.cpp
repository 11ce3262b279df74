// The limit for a window of this kind on Windows: the program's window and OpenGL context, made
// with Win32 and WGL directly, showing the program's picture (twenty lit boxes under its camera
// and light) standing still, with no physics: no ODE world, no scene, none of our shell or
// platform layer. It runs the same loop (one message or one frame per pass, swap, 1 ms sleep),
// writes a banner where the program writes its own, and ends on Escape or a close request.
#include <windows.h>

#include <GL/gl.h>
#include <array>
#include <cstdio>

#include "app/window.h"
#include "bench/still_boxes.h"
#include "render/camera.h"

namespace {

LRESULT CALLBACK minimalProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE || (message == WM_KEYDOWN && wParam == VK_ESCAPE)) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int fail(const char* what) {
    std::fprintf(stderr, "minimal_window: %s failed (error %lu)\n", what, GetLastError());
    return 1;
}

} // namespace

int main() {
    WNDCLASSA windowClass{};
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = minimalProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = WINDOW_CLASS_NAME;
    if (!RegisterClassA(&windowClass)) {
        return fail("RegisterClassA");
    }
    const HWND window = CreateWindowExA(
        0, WINDOW_CLASS_NAME, WINDOW_TITLE,
        WS_POPUP | WS_VISIBLE | WS_BORDER | WS_DLGFRAME | WS_SYSMENU, WINDOW_LEFT, WINDOW_TOP,
        WINDOW_WIDTH, WINDOW_HEIGHT, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!window) {
        return fail("CreateWindowExA");
    }
    const HDC surface = GetDC(window);
    PIXELFORMATDESCRIPTOR request{};
    request.nSize = sizeof request;
    request.nVersion = 1;
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = 24;
    request.cDepthBits = 16;
    request.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(surface, &request);
    if (format == 0 || !SetPixelFormat(surface, format, &request)) {
        return fail("the pixel format");
    }
    const HGLRC context = wglCreateContext(surface);
    if (!context || !wglMakeCurrent(surface, context)) {
        return fail("the OpenGL context");
    }

    const std::array<StillBox, STILL_BOX_COUNT> boxes = stillBoxes();
    setupRenderState(WINDOW_WIDTH, WINDOW_HEIGHT);
    std::fputs("ready", stdout);
    std::fflush(stdout);

    MSG message{};
    bool running = true;
    while (running) {
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            running = message.message != WM_QUIT;
            if (running) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
            continue;
        }
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawStillBoxes(boxes);
        SwapBuffers(surface);
        Sleep(1);
    }
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context);
    ReleaseDC(window, surface);
    DestroyWindow(window);
    return static_cast<int>(message.wParam);
}
