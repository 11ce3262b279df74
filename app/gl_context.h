// Binds OpenGL to the main window.
#pragma once

#include "platform/platform.h"

// Gives the window's surface a double-buffered RGBA format with 24 colour and 16 depth bits, makes
// an OpenGL context on it and makes that current. Writes each handle as soon as it exists; false,
// with lastPlatformError() saying why, if a step fails (later steps are then not tried).
bool createGLContext(WindowHandle window, SurfaceHandle* deviceContext,
                     GLContextHandle* renderContext);

// Releases the current context, deletes it and releases the surface; null handles are passed over.
void destroyGLContext(WindowHandle window, SurfaceHandle deviceContext,
                      GLContextHandle renderContext);
