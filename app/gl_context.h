// Binds OpenGL to the main window.
#pragma once

#include "platform/platform.h"

// Gives the window's device context a double-buffered RGBA format with 24 colour and 16 depth
// bits, makes an OpenGL rendering context on it and makes that current. Writes each handle as soon
// as it exists; false, with lastPlatformError() saying why, if a step fails (later steps are then
// not tried).
bool createGLContext(WindowHandle window, DeviceContextHandle* deviceContext,
                     RenderContextHandle* renderContext);

// Releases the current rendering context, deletes it and releases the device context; null handles
// are passed over.
void destroyGLContext(WindowHandle window, DeviceContextHandle deviceContext,
                      RenderContextHandle renderContext);
