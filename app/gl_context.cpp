/*
 * Takes a window from device context to pixel format to current rendering context, each step
 * needing the one before, and undoes this in reverse. A failed creation releases nothing: the
 * handles written so far stay with the caller, to be passed to destroyGLContext.
 */
#include "app/gl_context.h"

// The first failures return before *renderContext is written, so the caller must have set it to
// null.
bool createGLContext(WindowHandle window, DeviceContextHandle* deviceContext,
                     RenderContextHandle* renderContext) {
    *deviceContext = getDeviceContext(window);
    if (!*deviceContext) {
        return false;
    }
    PixelFormatRequest request{};
    request.flags = PF_DRAW_TO_WINDOW | PF_SUPPORT_OPENGL | PF_DOUBLEBUFFER;
    request.pixelType = PF_TYPE_RGBA;
    request.colorBits = 24;
    request.depthBits = 16;
    const int format = choosePixelFormat(*deviceContext, &request);
    if (format == 0 || !setPixelFormat(*deviceContext, format, &request)) {
        return false;
    }
    *renderContext = createRenderContext(*deviceContext);
    if (!*renderContext) {
        return false;
    }
    return makeRenderContextCurrent(*deviceContext, *renderContext);
}

void destroyGLContext(WindowHandle window, DeviceContextHandle deviceContext,
                      RenderContextHandle renderContext) {
    makeRenderContextCurrent(nullptr, nullptr);
    if (renderContext) {
        deleteRenderContext(renderContext);
    }
    if (deviceContext) {
        releaseDeviceContext(window, deviceContext);
    }
}
