#include "app/window_proc.h"

MessageResult windowProc(WindowHandle window, std::uint32_t message, MessageParam wParam,
                         MessageParam lParam) {
    switch (message) {
    case MSG_CREATE:
        return 0;
    case MSG_CLOSE:
        // The window stays until shutdown destroys it after the loop.
        postQuitMessage(0);
        return 0;
    case MSG_DESTROY:
        return 0; // the loop has already ended by the time the window goes
    case MSG_KEYDOWN:
        if (wParam == KEY_ESCAPE) {
            postQuitMessage(0);
        }
        return 0;
    default:
        return defaultWindowProc(window, message, wParam, lParam);
    }
}
