/*
 * Calls the camera setup functions and compares the OpenGL state they leave with matrices and
 * values computed separately. The projection tests start from marker matrices to tell replacing
 * from multiplying, and one test draws a square and counts its pixels to confirm the scale on
 * screen. The remaining tests run the whole render setup and read back the view, the light, the
 * switches and the stack depths. No ODE world is needed, so the plain GL fixture serves.
 */
#include <GL/gl.h>
#include <string>
#include <vector>

#include "render/camera.h"
#include "render_support.h"
#include "support/documented.h"

namespace {

// Any matrix that is neither the identity nor anything GLU would build.
constexpr Mat4 MARKER = {1, 2, 3, 0, -4, 5, 6, 0, 7, -8, 9, 0, 10, 11, -12, 1};

// Leaves mode as the current matrix mode. The projection test loads modelview last, so
// setupProjection has to select the projection stack itself.
void loadMatrix(GLenum mode, const Mat4& m) {
    glMatrixMode(mode);
    glLoadMatrixd(m.data());
}

struct Size {
    int width;
    int height;
};

void PrintTo(const Size& s, std::ostream* os) {
    *os << s.width << "x" << s.height;
}

class SetupProjectionTest : public GLTest, public ::testing::WithParamInterface<Size> {};

TEST_P(SetupProjectionTest, SetsViewportAndPerspectiveAndLeavesModelview) {
    const Size size = GetParam();
    loadMatrix(GL_PROJECTION, MARKER); // must be replaced, not multiplied onto
    loadMatrix(GL_MODELVIEW, MARKER);

    setupProjection(size.width, size.height);

    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{0, 0, size.width, size.height}));
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    // The marker's elements are small whole numbers that survive float storage, so any change to
    // the matrix breaks equality.
    EXPECT_EQ(readMatrix(GL_MODELVIEW_MATRIX), MARKER);
    // The cast keeps the division from truncating: 300 x 500 has an aspect of 0.6, which integers
    // would turn into 0.
    expectMatrixNear(
        readMatrix(GL_PROJECTION_MATRIX),
        perspectiveMatrix(FOV_Y_DEGREES, double(size.width) / size.height, NEAR_PLANE, FAR_PLANE));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Aspects above, below and equal to 1, the last at the smallest possible window.
INSTANTIATE_TEST_SUITE_P(Sizes, SetupProjectionTest,
                         ::testing::Values(Size{640, 480}, Size{300, 500}, Size{1, 1}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

using CameraTest = GLTest;

// Counts the lit pixels of row y and of column x of the back buffer.
std::pair<int, int> litExtent(int x, int y, int width, int height) {
    // Four bytes per pixel keep each row a multiple of four, so OpenGL's default pack alignment
    // adds no padding, even for the column that is one pixel wide.
    std::vector<GLubyte> row(4 * width);
    std::vector<GLubyte> column(4 * height);
    // The frame is never swapped, so the drawing is still in the back buffer.
    glReadBuffer(GL_BACK);
    glReadPixels(0, y, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    glReadPixels(x, 0, 1, height, GL_RGBA, GL_UNSIGNED_BYTE, column.data());
    const auto lit = [](const std::vector<GLubyte>& pixels) {
        int count = 0;
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            // Looks at the red byte only, which is enough for a white shape on a dark background.
            count += pixels[i] > 128 ? 1 : 0;
        }
        return count;
    };
    return {lit(row), lit(column)};
}

TEST_F(CameraTest, SquareSeenFaceOnStaysSquare) {
    setupProjection(WIDTH, HEIGHT);
    constexpr double half = 0.5;
    constexpr double distance = 5;
    glClear(GL_COLOR_BUFFER_BIT);
    // Relies on setupProjection having left modelview as the current matrix mode; otherwise this
    // would alter the projection.
    glTranslated(0, 0, -distance);
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS); // the near face of a cube centred 5 units ahead
    glVertex3d(-half, -half, half);
    glVertex3d(half, -half, half);
    glVertex3d(half, half, half);
    glVertex3d(-half, half, half);
    glEnd();
    glFinish();

    // The face's height on screen as gluPerspective's f and the viewport give it.
    const double f = 1.0 / std::tan(FOV_Y_DEGREES * PI / 360.0);
    // The face is 4.5 units away, so its height is 1 / 4.5 * f * 240 = 53.3 * f pixels. The width
    // is the same, because the division by the aspect cancels against the wider viewport.
    const double expected = 2 * half / (distance - half) * f * HEIGHT / 2;
    const auto [across, down] = litExtent(WIDTH / 2, HEIGHT / 2, WIDTH, HEIGHT);
    // An edge may fall between pixel centres, so the count can differ from the exact size by a
    // fraction of a pixel.
    EXPECT_NEAR(down, expected, 1.0);
    EXPECT_NEAR(across, expected, 1.0);
}

TEST_F(CameraTest, RenderStateLooksAtTheOriginFromTheEye) {
    setupRenderState(WIDTH, HEIGHT);

    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    const Mat4 view = readMatrix(GL_MODELVIEW_MATRIX);
    expectMatrixNear(view, lookAtMatrix(EYE, CENTRE, UP));
    const Mat4 projection = readMatrix(GL_PROJECTION_MATRIX);
    expectMatrixNear(projection, perspectiveMatrix(FOV_Y_DEGREES, double(WIDTH) / HEIGHT,
                                                   NEAR_PLANE, FAR_PLANE));

    // The origin through both matrices and the viewport lands on the centre pixel.
    const Vec4 clip = transform(multiply(projection, view), {0, 0, 0, 1});
    EXPECT_NEAR((clip[0] / clip[3] + 1) * WIDTH / 2, 320.0, 1e-3);
    EXPECT_NEAR((clip[1] / clip[3] + 1) * HEIGHT / 2, 240.0, 1e-3);
    // The eye sits at the view's origin and +Y stays up.
    const Vec4 eye = transform(view, {EYE[0], EYE[1], EYE[2], 1});
    EXPECT_NEAR(std::hypot(eye[0], eye[1], eye[2]), 0.0, 1e-5);
    // With w = 0 this is a direction, so the view's translation does not affect it.
    EXPECT_GT(transform(view, {0, 1, 0, 0})[1], 0.0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CameraTest, RenderStateFixesTheLightInEyeSpace) {
    setupRenderState(WIDTH, HEIGHT);

    // GL keeps a light's position in eye coordinates: unchanged only if given before the camera.
    std::array<GLfloat, 4> light{};
    glGetLightfv(GL_LIGHT0, GL_POSITION, light.data());
    // The 1 in w makes this a light at a point, not a direction.
    EXPECT_EQ(light, (std::array<GLfloat, 4>{0, 20, 20, 1}));
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, light.data());
    EXPECT_EQ(light, (std::array<GLfloat, 4>{0.8f, 0.8f, 0.8f, 1}));
    // The rest of light 0 keeps GL's defaults.
    glGetLightfv(GL_LIGHT0, GL_AMBIENT, light.data());
    EXPECT_EQ(light, (std::array<GLfloat, 4>{0, 0, 0, 1}));
    glGetLightfv(GL_LIGHT0, GL_SPECULAR, light.data());
    // White specular is the default for light 0 alone; the other lights default to black.
    EXPECT_EQ(light, (std::array<GLfloat, 4>{1, 1, 1, 1}));
}

TEST_F(CameraTest, RenderStateSwitchesOnlyDepthTestAndLighting) {
    setupRenderState(WIDTH, HEIGHT);

    struct Switch {
        GLenum cap;
        const char* name;
        bool on;
    };
    // Lists switches that must stay off beside those that must be on. With GL_COLOR_MATERIAL off,
    // glColor cannot change the material, and with GL_NORMALIZE off, normals must arrive at unit
    // length.
    constexpr Switch switches[] = {
        {GL_DEPTH_TEST, "GL_DEPTH_TEST", true},
        {GL_LIGHTING, "GL_LIGHTING", true},
        {GL_LIGHT0, "GL_LIGHT0", true},
        {GL_LIGHT1, "GL_LIGHT1", false},
        {GL_NORMALIZE, "GL_NORMALIZE", false},
        {GL_CULL_FACE, "GL_CULL_FACE", false},
        {GL_COLOR_MATERIAL, "GL_COLOR_MATERIAL", false},
        {GL_BLEND, "GL_BLEND", false},
    };
    for (const Switch& s : switches) {
        EXPECT_EQ(glIsEnabled(s.cap) == GL_TRUE, s.on) << s.name;
    }

    struct Setting {
        GLenum name;
        const char* label;
        GLint value;
    };
    constexpr Setting settings[] = {
        {GL_DEPTH_FUNC, "GL_DEPTH_FUNC", GL_LESS},
        {GL_SHADE_MODEL, "GL_SHADE_MODEL", GL_SMOOTH},
        {GL_LIGHT_MODEL_TWO_SIDE, "GL_LIGHT_MODEL_TWO_SIDE", GL_FALSE},
        {GL_LIGHT_MODEL_LOCAL_VIEWER, "GL_LIGHT_MODEL_LOCAL_VIEWER", GL_FALSE},
        {GL_MODELVIEW_STACK_DEPTH, "GL_MODELVIEW_STACK_DEPTH", 1},
        {GL_PROJECTION_STACK_DEPTH, "GL_PROJECTION_STACK_DEPTH", 1},
    };
    for (const Setting& s : settings) {
        // No expected value is -1, so a query that writes nothing cannot pass.
        GLint value = -1;
        glGetIntegerv(s.name, &value);
        EXPECT_EQ(value, s.value) << s.label;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
