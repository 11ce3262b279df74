// The SDL backend's OpenGL half: pixel formats, contexts and the swap, on the windows of
// platform_sdl.cpp.
#include <SDL.h>
#include <array>

#include "platform/platform.h"
#include "platform/sdl_window.h"
#include "platform/x11_errors.h"

namespace {

// True if the server refused a request made while the trap was set; the refusal is the error.
bool refused(const x11::ErrorTrap& trap) {
    std::array<char, 256> text{};
    if (!trap.failed(text.data(), text.size())) {
        return false;
    }
    sdl::setError("%s", text.data());
    return true;
}

} // namespace

DeviceContextHandle getDeviceContext(WindowHandle window) {
    return window ? &window->deviceContext : nullptr;
}

int choosePixelFormat(DeviceContextHandle deviceContext, const PixelFormatRequest* request) {
    constexpr std::uint32_t needed = PF_DRAW_TO_WINDOW | PF_SUPPORT_OPENGL;
    if (!deviceContext || !request || (request->flags & needed) != needed ||
        request->pixelType != PF_TYPE_RGBA) {
        sdl::setError("only RGBA pixel formats for OpenGL in a window are offered");
        return 0;
    }
    // One family of formats; the window system picks the closest member when the window is made.
    return 1;
}

bool setPixelFormat(DeviceContextHandle deviceContext, int formatIndex,
                    const PixelFormatRequest* request) {
    if (!deviceContext || !request || formatIndex != 1) {
        sdl::setError("no such pixel format");
        return false;
    }
    if (deviceContext->hasFormat || deviceContext->window->native) {
        sdl::setError("the device context already has its pixel format");
        return false;
    }
    const int channelBits = request->colorBits / 3;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channelBits);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channelBits);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channelBits);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, request->alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, request->depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, request->stencilBits);
    const int accumChannelBits = request->accumBits / 4;
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, accumChannelBits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, accumChannelBits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, accumChannelBits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, accumChannelBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, (request->flags & PF_DOUBLEBUFFER) ? 1 : 0);
    {
        // Making an OpenGL window loads the driver, whose requests the server may refuse, as it
        // may refuse those that describe the window to its manager.
        const x11::ErrorTrap trap;
        const bool made = sdl::makeNative(deviceContext->window, request);
        const bool shown = made && sdl::show(deviceContext->window);
        if (refused(trap) || !shown) {
            // Gone again, so that the device context can be given a format another time.
            sdl::dropNative(deviceContext->window);
            return false;
        }
    }
    deviceContext->hasFormat = true;
    return true;
}

RenderContextHandle createRenderContext(DeviceContextHandle deviceContext) {
    if (!deviceContext || !deviceContext->hasFormat) {
        sdl::setError("the device context has no OpenGL pixel format");
        return nullptr;
    }
    const x11::ErrorTrap trap;
    SDL_GLContext context = SDL_GL_CreateContext(deviceContext->window->native);
    if (refused(trap)) {
        if (context) {
            SDL_GL_DeleteContext(context);
        }
        return nullptr;
    }
    if (!context) {
        sdl::setError("%s", SDL_GetError());
    }
    return static_cast<RenderContextHandle>(context);
}

bool makeRenderContextCurrent(DeviceContextHandle deviceContext,
                              RenderContextHandle renderContext) {
    if (!renderContext) {
        if (SDL_GL_MakeCurrent(nullptr, nullptr) != 0) {
            sdl::setError("%s", SDL_GetError());
            return false;
        }
        return true;
    }
    if (!deviceContext || !deviceContext->window->native) {
        sdl::setError("no device context");
        return false;
    }
    const x11::ErrorTrap trap;
    const bool current = SDL_GL_MakeCurrent(deviceContext->window->native, renderContext) == 0;
    if (current) {
        SDL_GL_SetSwapInterval(1); // pace frames by the display where the driver allows it
    }
    if (refused(trap)) {
        return false;
    }
    if (!current) {
        sdl::setError("%s", SDL_GetError());
    }
    return current;
}

void deleteRenderContext(RenderContextHandle renderContext) {
    if (renderContext) {
        SDL_GL_DeleteContext(renderContext);
    }
}

void releaseDeviceContext(WindowHandle /*window*/, DeviceContextHandle /*deviceContext*/) {
    // The device context is the window's own and goes with it.
}

void swapBuffers(DeviceContextHandle deviceContext) {
    PlatformWindow* window = deviceContext ? deviceContext->window : nullptr;
    if (window && window->native && !window->x11.lost) {
        if (window->fillsAlpha && SDL_GL_GetCurrentWindow() == window->native) {
            x11::fillAlpha(); // or a compositing manager would show the window see-through
        }
        SDL_GL_SwapWindow(window->native);
    }
}
