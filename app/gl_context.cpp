#include "app/gl_context.h"

bool createGLContext(WindowHandle window, SurfaceHandle* deviceContext,
                     GLContextHandle* renderContext) {
    *deviceContext = getDrawingSurface(window);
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
    *renderContext = createGLRenderContext(*deviceContext);
    if (!*renderContext) {
        return false;
    }
    return makeGLContextCurrent(*deviceContext, *renderContext);
}

void destroyGLContext(WindowHandle window, SurfaceHandle deviceContext,
                      GLContextHandle renderContext) {
    makeGLContextCurrent(nullptr, nullptr);
    if (renderContext) {
        deleteGLRenderContext(renderContext);
    }
    if (deviceContext) {
        releaseDrawingSurface(window, deviceContext);
    }
}
