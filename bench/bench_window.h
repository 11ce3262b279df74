// The program's own window and OpenGL context, made through our platform layer exactly as start-up
// makes them, with the program's camera and light; for the benchmarks that draw.
#pragma once

#include "platform/platform.h"

class BenchWindow {
  public:
    // Ends the process with a message when no window or context can be had (no display).
    BenchWindow();
    ~BenchWindow();
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;

    DeviceContextHandle deviceContext() const { return deviceContext_; }

    // Takes and dispatches whatever messages are waiting, as the frame loop would.
    void pumpMessages();

  private:
    WindowHandle window_ = nullptr;
    DeviceContextHandle deviceContext_ = nullptr;
    RenderContextHandle renderContext_ = nullptr;
};
