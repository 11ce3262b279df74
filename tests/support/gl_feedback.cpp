/*
 * Runs the drawing in feedback mode, copies the values GL wrote, then cuts them into triangles.
 */
#include "support/gl_feedback.h"

#include <algorithm>
#include <gtest/gtest.h>

Feedback captureFeedback(const std::function<void()>& draw, std::size_t capacity) {
    std::vector<GLfloat> buffer(capacity);
    // GL must be given the buffer before feedback mode is entered.
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);
    EXPECT_GE(used, 0) << "the feedback buffer overflowed";
    Feedback feedback;
    // An overflow makes used negative; clamped to 0, it leaves no values and no triangles.
    feedback.values.assign(buffer.begin(), buffer.begin() + std::max(used, 0));

    // A polygon is its token, its vertex count, then x, y, z, r, g, b, a per vertex.
    constexpr std::size_t VALUES_PER_VERTEX = 7;
    const std::vector<GLfloat>& v = feedback.values;
    for (std::size_t i = 0; i < v.size();) {
        // A triangle takes 2 + 3 * 7 = 23 values; the size test comes before v[i + 1] is read.
        if (v[i] != GLfloat(GL_POLYGON_TOKEN) || i + 2 + 3 * VALUES_PER_VERTEX > v.size() ||
            v[i + 1] != 3) {
            ++feedback.otherTokens;
            break;
        }
        i += 2;
        FeedbackTriangle triangle{};
        for (FeedbackVertex& vertex : triangle) {
            vertex.window = {v[i], v[i + 1], v[i + 2]};
            vertex.colour = {v[i + 3], v[i + 4], v[i + 5], v[i + 6]};
            i += VALUES_PER_VERTEX;
        }
        feedback.triangles.push_back(triangle);
    }
    return feedback;
}
