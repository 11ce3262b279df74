// Links the real entry point to the stand-in platform with the main window's class name taken
// before main runs, so that registering the class is refused while a window of that name could
// still be made.
#include "app/window.h"
#include "fake_platform.h"

namespace {
MessageResult otherProc(WindowHandle, std::uint32_t, MessageParam, MessageParam) {
    return 0;
}

const bool TAKEN = [] {
    WindowClass other{};
    other.proc = otherProc;
    other.name = WINDOW_CLASS_NAME;
    return registerWindowClass(other);
}();
} // namespace
