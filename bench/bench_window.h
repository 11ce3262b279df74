// The program's own window and OpenGL context, opened as start-up opens them (openMainWindow),
// with the program's camera and light; for the benchmarks that draw.
#pragma once

#include "app/window.h"

class BenchWindow {
  public:
    // Ends the process with a message when no window or context can be had (no display).
    BenchWindow();
    ~BenchWindow();
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;

    DeviceContextHandle deviceContext() const { return window_.deviceContext; }

    // Takes and dispatches whatever messages are waiting, as the frame loop would.
    void pumpMessages();

  private:
    MainWindow window_;
};
