// runFrame's drawing, caught with GL feedback under an orthographic view wide enough that
// nothing is clipped: every box once, at its pose after the step, in table order; never the
// ground plane.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <array>
#include <cmath>
#include <vector>

#include "physics/frame.h"
#include "physics/scene.h"
#include "scene_fixture.h"
#include "support/documented.h"
#include "support/gl_feedback.h"
#include "support/gl_test.h"

namespace {

constexpr GLdouble VIEW_HALF = 25; // the ortho box [-25, 25]^3 holds the whole scene
// Six faces of two triangles each. The test indexes by this number, so record i owns triangles 12i
// to 12i + 11; for record 2 that is 24 to 35.
constexpr int TRIANGLES_PER_BOX = 12;
// Feedback returns window coordinates as single-precision floats, so a corner mapped back to world
// units matches the one computed from the pose only approximately.
constexpr double CORNER_TOLERANCE = 1e-3;

using Triangle = std::array<std::array<double, 3>, 3>;

class FrameDrawing : public GLTest {
  protected:
    // A fatal failure in the base SetUp only returns from that function, so it is checked here
    // before the first GL call.
    void SetUp() override {
        GLTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        glViewport(0, 0, WIDTH, HEIGHT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // drawnTriangles inverts exactly this projection, with an identity modelview and a WIDTH
        // by HEIGHT viewport. Changing any of the three means changing the inverse too.
        glOrtho(-VIEW_HALF, VIEW_HALF, -VIEW_HALF, VIEW_HALF, -VIEW_HALF, VIEW_HALF);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    // One runFrame in feedback mode; its triangles mapped back from window to world
    // coordinates (glOrtho's map inverted: x and y scaled, z negated).
    static std::vector<Triangle> drawnTriangles() {
        // runFrame also steps the world, so poses to compare with the result must be read after
        // this call, not before.
        const Feedback feedback = captureFeedback(&runFrame);
        // EXPECT and not ASSERT, since a function that returns a value cannot hold a fatal
        // assertion.
        EXPECT_EQ(feedback.otherTokens, 0) << "something other than a triangle was drawn";
        // Window x of 0, WIDTH / 2 and WIDTH gives -25, 0 and 25. Depth 0 is the near plane and
        // gives z = 25, depth 0.5 gives 0, and depth 1 gives -25.
        const auto world = [](const std::array<double, 3>& w) {
            return std::array<double, 3>{(2.0 * w[0] / WIDTH - 1) * VIEW_HALF,
                                         (2.0 * w[1] / HEIGHT - 1) * VIEW_HALF,
                                         -(2.0 * w[2] - 1) * VIEW_HALF};
        };
        std::vector<Triangle> triangles;
        for (const FeedbackTriangle& t : feedback.triangles) {
            triangles.push_back({world(t[0].window), world(t[1].window), world(t[2].window)});
        }
        return triangles;
    }
};

// Compares each axis on its own, so a point matches within a small cube around a corner. An empty
// list matches nothing.
bool isCornerOf(const std::array<double, 3>& point,
                const std::vector<std::array<dReal, 3>>& corners) {
    for (const auto& corner : corners) {
        if (std::abs(point[0] - corner[0]) < CORNER_TOLERANCE &&
            std::abs(point[1] - corner[1]) < CORNER_TOLERANCE &&
            std::abs(point[2] - corner[2]) < CORNER_TOLERANCE) {
            return true;
        }
    }
    return false;
}

// Half the length of the cross product of the two edges leaving the first vertex; perpendicular
// edges of 2 and 1 give an area of 1.
double area(const Triangle& t) {
    const double u[3] = {t[1][0] - t[0][0], t[1][1] - t[0][1], t[1][2] - t[0][2]};
    const double v[3] = {t[2][0] - t[0][0], t[2][1] - t[0][1], t[2][2] - t[0][2]};
    const double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                         u[0] * v[1] - u[1] * v[0]};
    return 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

// Right after spawning, and once the boxes lie on the ground.
TEST_F(FrameDrawing, EveryBoxOnceAtItsPoseAndNeverThePlane) {
    for (int settleFrames : {0, 1500}) {
        SCOPED_TRACE(testing::Message() << "after " << settleFrames << " frames");
        ScopedScene scene(3);
        fillTable();
        stepFrames(settleFrames);
        const std::vector<Triangle> triangles = drawnTriangles();
        EXPECT_EQ(takeCensus(sceneWorld).joints, 0) << "contact joints left after the frame";
        // Fatal, because the loops below index triangles by record and would run past the end of a
        // shorter list.
        ASSERT_EQ(triangles.size(), std::size_t{TRIANGLES_PER_BOX * SCENE_BOXES});

        for (int i = 0; i < SCENE_BOXES; ++i) {
            SCOPED_TRACE(testing::Message() << "record " << i);
            const auto corners = boxCorners(sceneObjects[i].geoms[0]);
            std::array<bool, 8> seen{};
            for (int t = TRIANGLES_PER_BOX * i; t < TRIANGLES_PER_BOX * (i + 1); ++t) {
                for (const auto& vertex : triangles[t]) {
                    ASSERT_TRUE(isCornerOf(vertex, corners))
                        << "triangle " << t << " vertex " << vertex[0] << ", " << vertex[1] << ", "
                        << vertex[2] << " is no corner of this box";
                    // Vertices that all lie on corners could still leave part of the box undrawn,
                    // so every corner must also turn up at least once. The one-element list reuses
                    // isCornerOf to tell which corner this vertex is.
                    for (int c = 0; c < 8; ++c) {
                        seen[c] = seen[c] || isCornerOf(vertex, {corners[c]});
                    }
                }
            }
            for (int c = 0; c < 8; ++c) {
                EXPECT_TRUE(seen[c]) << "corner " << c << " never drawn";
            }
        }
        for (const Triangle& t : triangles) {
            // A settled box has its own bottom face near y = 0, so flatness alone proves nothing;
            // the area limit lets those small triangles pass.
            const bool flatOnGround =
                std::abs(t[0][1]) < 1e-3 && std::abs(t[1][1]) < 1e-3 && std::abs(t[2][1]) < 1e-3;
            EXPECT_FALSE(flatOnGround && area(t) > 1) << "a large triangle in the plane y = 0";
        }
    }
}

TEST_F(FrameDrawing, EmptyTableDrawsNothing) {
    ScopedScene scene;
    EXPECT_TRUE(drawnTriangles().empty());
    // The ground plane is still in the space, so the empty drawing is not for want of a plane to
    // draw.
    EXPECT_EQ(dSpaceGetNumGeoms(sceneSpace), 1);
}

} // namespace
