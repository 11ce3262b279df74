#include <GL/gl.h>
#include <cstdlib>
#include <vector>

#include "render/box.h"
#include "render/camera.h"
#include "render_support.h"
#include "support/documented.h"

namespace {

// A 16-bit depth buffer has steps of 1/65535; allow a few, and the slope across one pixel.
constexpr double DEPTH_TOLERANCE = 1e-4;

class PictureTest : public RenderTest {
  protected:
    // One frame as the program draws it: camera and light, clear, the boxes, finished.
    static void drawFrame(const std::vector<dGeomID>& geoms) {
        setupRenderState(WIDTH, HEIGHT);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (const dGeomID geom : geoms) {
            renderGeom(geom);
        }
        glFinish();
    }

    // The window depth of world point p seen from the eye through the perspective.
    static double windowDepth(const Vec3& p) {
        const Mat4 camera = multiply(
            perspectiveMatrix(FOV_Y_DEGREES, double(WIDTH) / HEIGHT, NEAR_PLANE, FAR_PLANE),
            lookAtMatrix(EYE, CENTRE, UP));
        const Vec4 clip = transform(camera, {p[0], p[1], p[2], 1});
        return (clip[2] / clip[3] + 1) / 2;
    }

    // Box colour: some light on it, red twice green and green equal to blue, as every term of
    // the material (1, 0.5, 0.5) times white light is.
    static void expectBoxHue(const std::array<unsigned char, 4>& p) {
        EXPECT_GT(p[0], 10) << "black";
        EXPECT_LE(std::abs(p[1] - p[2]), 1) << int(p[1]) << " vs " << int(p[2]);
        EXPECT_LE(std::abs(p[0] - 2 * p[1]), 2) << int(p[0]) << " vs " << int(p[1]);
    }
};

constexpr int CENTRE_X = 320;
constexpr int CENTRE_Y = 240;

TEST_F(PictureTest, BoxAtTheOriginFillsTheCentreOnBlack) {
    const dGeomID box = makeBox({1, 1, 1}, {0, 0, 0});

    drawFrame({box});

    expectBoxHue(backPixel(CENTRE_X, CENTRE_Y));
    // The line of sight meets the cube at its corner nearest the eye.
    EXPECT_NEAR(backDepth(CENTRE_X, CENTRE_Y), windowDepth({0.5, 0.5, 0.5}), DEPTH_TOLERANCE);
    for (const auto& [x, y] :
         {std::pair{0, 0}, {WIDTH - 1, 0}, {0, HEIGHT - 1}, {WIDTH - 1, HEIGHT - 1}}) {
        const auto pixel = backPixel(x, y);
        EXPECT_EQ(pixel[0] + pixel[1] + pixel[2], 0) << x << ", " << y;
        EXPECT_EQ(backDepth(x, y), 1.0f) << x << ", " << y;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

class NearerBoxTest : public PictureTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NearerBoxTest, NearerBoxHidesTheFartherOneInEitherOrder) {
    const bool nearFirst = GetParam();
    // Both on the line of sight: a small cube at (2, 2, 2) in front of a big one at the origin.
    const dGeomID nearBox = makeBox({0.4, 0.4, 0.4}, {2, 2, 2});
    const dGeomID farBox = makeBox({1, 1, 1}, {0, 0, 0});

    drawFrame(nearFirst ? std::vector{nearBox, farBox} : std::vector{farBox, nearBox});

    expectBoxHue(backPixel(CENTRE_X, CENTRE_Y));
    const double nearDepth = windowDepth({2.2, 2.2, 2.2});
    ASSERT_GT(windowDepth({0.5, 0.5, 0.5}) - nearDepth, 10 * DEPTH_TOLERANCE);
    EXPECT_NEAR(backDepth(CENTRE_X, CENTRE_Y), nearDepth, DEPTH_TOLERANCE);
}

INSTANTIATE_TEST_SUITE_P(DrawingOrder, NearerBoxTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "NearFirst" : "FarFirst";
                         });

} // namespace
