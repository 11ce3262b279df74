// The X11 backend's OpenGL: pixel formats as GLX framebuffer configurations, chosen before the
// window is made, and GLX contexts on the windows of x11_window.cpp.
#include <GL/glx.h>
#include <array>
#include <cstring>

#include "platform/platform.h"
#include "platform/x11_connection.h"
#include "platform/x11_errors.h"
#include "platform/x11_visual.h"
#include "platform/x11_window.h"

namespace {

// True if the server refused a request made while the trap was set; the refusal is the error.
bool refused(const x11::ErrorTrap& trap) {
    std::array<char, 256> text{};
    if (!trap.failed(text.data(), text.size())) {
        return false;
    }
    x11::setError("%s", text.data());
    return true;
}

// Whether GLX on the connection is there, at 1.3 or later (framebuffer configurations).
bool glxOffered(Display* display) {
    int errorBase = 0, eventBase = 0, major = 0, minor = 0;
    if (!glXQueryExtension(display, &errorBase, &eventBase)) {
        x11::setError("GLX is not supported by the X server at DISPLAY=%s", DisplayString(display));
        return false;
    }
    if (!glXQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 3)) {
        x11::setError("GLX %d.%d is too old: framebuffer configurations need 1.3", major, minor);
        return false;
    }
    return true;
}

bool hasExtension(const char* extensions, const char* name) {
    const std::size_t length = std::strlen(name);
    for (const char* at = extensions; at && (at = std::strstr(at, name)) != nullptr; at += length) {
        const bool starts = at == extensions || at[-1] == ' ';
        if (starts && (at[length] == ' ' || at[length] == '\0')) {
            return true;
        }
    }
    return false;
}

// Frames paced by the display: one swap a refresh, where the driver lets the interval be set.
void askForSwapInterval(Display* display, Window window) {
    const char* extensions = glXQueryExtensionsString(display, x11::screen());
    if (hasExtension(extensions, "GLX_EXT_swap_control")) {
        using SwapInterval = void (*)(Display*, GLXDrawable, int);
        const auto set = reinterpret_cast<SwapInterval>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")));
        if (set) {
            set(display, window, 1);
            return;
        }
    }
    if (hasExtension(extensions, "GLX_MESA_swap_control")) {
        using SwapInterval = int (*)(unsigned);
        const auto set = reinterpret_cast<SwapInterval>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")));
        if (set) {
            set(1);
        }
    }
}

} // namespace

DeviceContextHandle getDeviceContext(WindowHandle window) {
    return window ? &window->deviceContext : nullptr;
}

int choosePixelFormat(DeviceContextHandle deviceContext, const PixelFormatRequest* request) {
    constexpr std::uint32_t needed = PF_DRAW_TO_WINDOW | PF_SUPPORT_OPENGL;
    if (!deviceContext || !request || (request->flags & needed) != needed ||
        request->pixelType != PF_TYPE_RGBA) {
        x11::setError("only RGBA pixel formats for OpenGL in a window are offered");
        return 0;
    }
    // One family of formats; GLX picks the closest member when the window is made.
    return 1;
}

bool setPixelFormat(DeviceContextHandle deviceContext, int formatIndex,
                    const PixelFormatRequest* request) {
    if (!deviceContext || !request || formatIndex != 1) {
        x11::setError("no such pixel format");
        return false;
    }
    PlatformWindow* window = deviceContext->window;
    if (deviceContext->hasFormat || window->id != 0) {
        x11::setError("the device context already has its pixel format");
        return false;
    }
    Display* display = x11::connection();
    if (!glxOffered(display)) {
        return false;
    }
    // Choosing a configuration loads the driver, whose requests the server may refuse, as it may
    // refuse those that make the window and describe it to its manager.
    const x11::ErrorTrap trap;
    const x11::VisualChoice visual = x11::chooseVisual(
        display, x11::screen(),
        x11::FormatRequest{request->colorBits, request->alphaBits, request->depthBits,
                           request->stencilBits, request->accumBits,
                           (request->flags & PF_DOUBLEBUFFER) != 0});
    if (refused(trap)) {
        return false;
    }
    if (!visual.config) {
        x11::setError("the X server offers no OpenGL configuration for a %s RGBA window with "
                      "%d-bit depth",
                      (request->flags & PF_DOUBLEBUFFER) != 0 ? "double-buffered"
                                                              : "single-buffered",
                      request->depthBits);
        return false;
    }
    if (!x11::makeWindow(window, &visual)) {
        return false;
    }
    if (refused(trap)) {
        // Gone again, so that the device context can be given a format another time.
        x11::unmakeWindow(window);
        return false;
    }
    deviceContext->hasFormat = true;
    return true;
}

RenderContextHandle createRenderContext(DeviceContextHandle deviceContext) {
    if (!deviceContext || !deviceContext->hasFormat || !deviceContext->window->config) {
        x11::setError("the device context has no OpenGL pixel format");
        return nullptr;
    }
    Display* display = x11::connection();
    const x11::ErrorTrap trap;
    GLXContext context =
        glXCreateNewContext(display, deviceContext->window->config, GLX_RGBA_TYPE, nullptr, True);
    if (refused(trap)) {
        if (context) {
            glXDestroyContext(display, context);
        }
        return nullptr;
    }
    if (!context) {
        x11::setError("the OpenGL driver made no context for the window's configuration");
        return nullptr;
    }
    x11::contextMade();
    return reinterpret_cast<RenderContextHandle>(context);
}

bool makeRenderContextCurrent(DeviceContextHandle deviceContext,
                              RenderContextHandle renderContext) {
    Display* display = x11::connection();
    if (!renderContext) {
        if (display && glXGetCurrentContext() && !glXMakeCurrent(display, None, nullptr)) {
            x11::setError("the OpenGL context could not be released");
            return false;
        }
        return true;
    }
    if (!deviceContext || deviceContext->window->id == 0 || !display) {
        x11::setError("no device context");
        return false;
    }
    PlatformWindow* window = deviceContext->window;
    const x11::ErrorTrap trap;
    const bool current =
        glXMakeCurrent(display, window->id, reinterpret_cast<GLXContext>(renderContext)) == True;
    if (current) {
        window->drawnIn = true;
        askForSwapInterval(display, window->id);
    }
    if (refused(trap)) {
        return false;
    }
    if (window->lost) {
        x11::setError("the window was destroyed by another X client");
        return false;
    }
    if (!current) {
        x11::setError("the OpenGL context could not be made current on the window");
    }
    return current;
}

void deleteRenderContext(RenderContextHandle renderContext) {
    Display* display = x11::connection();
    if (!renderContext || !display) {
        return;
    }
    glXDestroyContext(display, reinterpret_cast<GLXContext>(renderContext));
    x11::contextDeleted();
    x11::closeConnectionIfUnused();
}

void releaseDeviceContext(WindowHandle /*window*/, DeviceContextHandle /*deviceContext*/) {
    // The device context is the window's own and goes with it.
}

void swapBuffers(DeviceContextHandle deviceContext) {
    PlatformWindow* window = deviceContext ? deviceContext->window : nullptr;
    Display* display = x11::connection();
    if (!window || window->id == 0 || window->lost || !display) {
        return;
    }
    if (window->fillsAlpha && glXGetCurrentDrawable() == window->id) {
        x11::fillAlpha(); // or a compositing manager would show the window see-through
    }
    glXSwapBuffers(display, window->id);
}
