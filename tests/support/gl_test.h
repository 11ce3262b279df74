// A real OpenGL context for tests: one hidden 640 x 480 window per process (double-buffered,
// 8 bits per colour channel, 16-bit depth) and a fresh context per test, so each test starts from
// OpenGL's defaults. Needs an X display; without one the test fails and says so.
#pragma once

#include <array>
#include <gtest/gtest.h>

class GLTest : public ::testing::Test {
  public:
    static constexpr int WIDTH = 640;
    static constexpr int HEIGHT = 480;

  protected:
    void SetUp() override;
    void TearDown() override;

    // Window pixel (x, y) of the back buffer, counted from the lower left: its red, green, blue
    // and alpha bytes, and its depth in 0..1. Finish drawing (glFinish) first.
    static std::array<unsigned char, 4> backPixel(int x, int y);
    static float backDepth(int x, int y);

  private:
    void* context_ = nullptr;
};
