// OpenGL's feedback mode for tests: what a drawing sends down the pipeline, caught before
// rasterisation as triangles in window coordinates with the colours lighting gave their vertices.
#pragma once

#include <GL/gl.h>
#include <array>
#include <cstddef>
#include <functional>
#include <vector>

struct FeedbackVertex {
    std::array<double, 3> window; // x and y in pixels, z in the depth range 0..1
    std::array<double, 4> colour; // RGBA, as lit
};
using FeedbackTriangle = std::array<FeedbackVertex, 3>;

struct Feedback {
    std::vector<GLfloat> values; // the buffer as GL filled it
    std::vector<FeedbackTriangle> triangles;
    int otherTokens = 0; // anything but a three-sided polygon; reading stops at the first
};

// Runs draw in feedback mode (GL_3D_COLOR, RGBA) with room for capacity values; a buffer too small
// fails the test.
Feedback captureFeedback(const std::function<void()>& draw, std::size_t capacity = 1 << 16);
