/*
 * Draws posed ODE boxes and checks what OpenGL received: the triangles and colours that feedback
 * mode reports, and the matrices and materials left behind. With identity matrices loaded,
 * objectTriangles turns window coordinates back into world positions, and place matches every
 * vertex to a corner of the body. Shape, winding and normals are judged from those placements. The
 * state tests instead load known values, call the renderer and read the values back. Expected lit
 * colours come from litColour, which works them out from the same lights without OpenGL.
 */
#include <GL/gl.h>
#include <algorithm>
#include <bitset>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "render/box.h"
#include "render/box_detail.h"
#include "render_support.h"
#include "support/gl_feedback.h"

namespace {

using Quad = std::array<GLfloat, 4>;

// The box material as documented: the box colour (1, 0.5, 0.5, 1) scaled by 0.3, 0.7 and 0.2.
constexpr Vec4 BOX_AMBIENT = {0.3, 0.15, 0.15, 1};
constexpr Vec4 BOX_DIFFUSE = {0.7, 0.35, 0.35, 1};
constexpr Vec4 BOX_SPECULAR = {0.2, 0.1, 0.1, 1};
// A whole number that a float holds exactly, so the tests compare it with EXPECT_EQ.
constexpr double BOX_SHININESS = 5;

// A box with three different sides, turned about a skew axis and moved off the origin, small
// enough that with identity matrices all of it lies inside the clip volume.
constexpr Vec3 SIDES = {0.2, 0.4, 0.6};
// Half the box's diagonal is sqrt(0.04 + 0.16 + 0.36) / 2 = 0.37, so along z it reaches at most
// 0.25 + 0.37 = 0.62. Nothing is clipped, and clipping would change the count of twelve triangles.
constexpr Vec3 POSITION = {0.15, -0.2, 0.25};
constexpr Vec3 AXIS = {1, 2, 3};
constexpr double ANGLE = 0.7;

// Far below one pixel, which is 2 / 640 = 0.003 in these coordinates. Feedback reports fractional
// window positions, so such a close match is possible.
constexpr double POSITION_TOLERANCE = 1e-5;
constexpr double COLOUR_TOLERANCE = 4e-3;

struct Vertex {
    Vec3 position; // in object coordinates, mapped back from the window
    Vec4 colour;
};
using Triangle = std::array<Vertex, 3>;

// A drawing's triangles in object coordinates: with identity matrices, window coordinates map
// back through the viewport alone.
std::vector<Triangle> objectTriangles(const Feedback& feedback) {
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    std::vector<Triangle> triangles;
    for (const FeedbackTriangle& t : feedback.triangles) {
        Triangle triangle{};
        for (int k = 0; k < 3; ++k) {
            const auto& w = t[k].window;
            // Inverts the viewport mapping: in a viewport 640 wide starting at 0, window x = 480
            // gives 2 * 480 / 640 - 1 = 0.5. Depth runs from 0 to 1 under the default depth range,
            // so 0.625 gives 0.25.
            triangle[k].position = {2.0 * (w[0] - viewport[0]) / viewport[2] - 1,
                                    2.0 * (w[1] - viewport[1]) / viewport[3] - 1, 2.0 * w[2] - 1};
            triangle[k].colour = t[k].colour;
        }
        triangles.push_back(triangle);
    }
    return triangles;
}

// The face must be GL_FRONT or GL_BACK, since OpenGL cannot query both at once. It suits the
// four-component colours; shininess is a single value and is read separately.
Quad getMaterial(GLenum face, GLenum name) {
    Quad q{};
    glGetMaterialfv(face, name, q.data());
    return q;
}

void expectQuadNear(const Quad& actual, const Vec4& expected, const std::string& what) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-6) << what << " component " << i;
    }
}

// ODE stores a rotation as three rows of four, so the rows start at 0, 4 and 8, and elements 3, 7
// and 11 are padding that is left out.
Vec3 rotate(const dReal* r, const Vec3& v) {
    return {r[0] * v[0] + r[1] * v[1] + r[2] * v[2], r[4] * v[0] + r[5] * v[1] + r[6] * v[2],
            r[8] * v[0] + r[9] * v[1] + r[10] * v[2]};
}

class BoxRenderTest : public RenderTest {
  protected:
    // The base class goes first because the calls below need its GL context. Modelview is left as
    // the current matrix mode, so a test's glLoadMatrixd replaces that matrix.
    void SetUp() override {
        RenderTest::SetUp();
        glViewport(0, 0, WIDTH, HEIGHT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    // Where a drawn triangle sits on the box: its three corners (bit k set for the + side of
    // axis k) and its face (2 x axis, + 1 for the + side). A vertex must be a corner of the box
    // as ODE places it.
    struct Placement {
        std::array<int, 3> corners{};
        // Stays -1 when the corners repeat or do not share one face, so callers must check it
        // before using it as an index.
        int face = -1;
    };

    // Takes each vertex into the body's frame, picks the nearest corner by the signs of its
    // coordinates, then maps that corner back to the world and compares. A vertex off its corner
    // is reported but still gets a corner number, so the face can be worked out regardless.
    static Placement place(dBodyID body, const Triangle& triangle) {
        Placement placement;
        for (int k = 0; k < 3; ++k) {
            const Vec3& p = triangle[k].position;
            dVector3 local;
            dBodyGetPosRelPoint(body, p[0], p[1], p[2], local);
            int corner = 0;
            Vec3 cornerLocal{};
            for (int axis = 0; axis < 3; ++axis) {
                const bool plus = local[axis] > 0;
                corner |= plus ? 1 << axis : 0;
                cornerLocal[axis] = (plus ? 0.5 : -0.5) * SIDES[axis];
            }
            dVector3 expected;
            dBodyGetRelPointPos(body, cornerLocal[0], cornerLocal[1], cornerLocal[2], expected);
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_NEAR(p[axis], expected[axis], POSITION_TOLERANCE)
                    << "vertex " << k << " is not on corner " << corner;
            }
            placement.corners[k] = corner;
        }
        const auto [a, b, c] = placement.corners;
        // Keeps the bits on which all three corners agree. Corners 1, 3 and 7 differ in bits 1 and
        // 2 and agree in bit 0, so shared is 1, the axis is 0 and the face is 2 * 0 + 1 = 1, the
        // +x side.
        const int shared = ~(a ^ b) & ~(a ^ c) & 7;
        // Three distinct corners agree in at most one bit; if they agree in none, the triangle
        // cuts through the box.
        if (a != b && b != c && a != c && std::bitset<3>(shared).count() == 1) {
            const int axis = shared == 1 ? 0 : shared == 2 ? 1 : 2;
            placement.face = 2 * axis + ((a >> axis) & 1);
        }
        return placement;
    }
};

TEST_F(BoxRenderTest, BoxIsTwelveOutwardTrianglesOnItsPosedCorners) {
    const dGeomID box = makeBox(SIDES, POSITION, AXIS, ANGLE);
    const dBodyID body = dGeomGetBody(box);

    const Feedback feedback = captureFeedback([&] { renderGeom(box); });

    EXPECT_EQ(feedback.otherTokens, 0);
    ASSERT_EQ(feedback.triangles.size(), 12u);
    std::array<std::vector<std::array<int, 3>>, 6> byFace;
    for (const Triangle& t : objectTriangles(feedback)) {
        const Placement placement = place(body, t);
        // Must stop the test here, because a face of -1 would index outside byFace.
        ASSERT_GE(placement.face, 0) << "triangle does not lie on one face";
        byFace[placement.face].push_back(placement.corners);
        // Counter-clockwise seen from outside: the winding's normal points away from the centre.
        const Vec3 normal =
            cross(sub(t[1].position, t[0].position), sub(t[2].position, t[0].position));
        // Measured from the box's centre, so for a triangle on the surface its dot product with an
        // outward normal is positive.
        Vec3 centroid{};
        for (int axis = 0; axis < 3; ++axis) {
            centroid[axis] = (t[0].position[axis] + t[1].position[axis] + t[2].position[axis]) / 3 -
                             POSITION[axis];
        }
        EXPECT_GT(dot(normal, centroid), 0.0) << "face " << placement.face << " wound inwards";
    }
    // Two triangles per face that split it along a diagonal cover the whole face.
    for (int face = 0; face < 6; ++face) {
        ASSERT_EQ(byFace[face].size(), 2u) << "face " << face;
        std::vector<int> shared;
        for (int corner : byFace[face][0]) {
            const auto& other = byFace[face][1];
            if (std::find(other.begin(), other.end(), corner) != other.end()) {
                shared.push_back(corner);
            }
        }
        // Two triangles on one face's four corners share two or three of them. Three would mean
        // the same half was drawn twice and the other half left open.
        ASSERT_EQ(shared.size(), 2u) << "face " << face;
        // On the +x face, corners 1 and 7 differ by 6, two bits, so they are a diagonal. Corners 1
        // and 3 differ by 2, one bit, so they are an edge.
        EXPECT_EQ(std::bitset<3>(shared[0] ^ shared[1]).count(), 2u)
            << "face " << face << " is split along an edge, not a diagonal";
    }
}

TEST_F(BoxRenderTest, RenderGeomRestoresModelviewAndLeavesTheBoxMaterial) {
    const dGeomID box = makeBox(SIDES, POSITION, AXIS, ANGLE);
    // A quarter turn about z with a translation. Every element is exact in a float, so the matrix
    // can be compared for equality after the round trip through OpenGL.
    const Mat4 before = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0.5, -0.25, -3, 1};
    glLoadMatrixd(before.data());

    renderGeom(box);

    EXPECT_EQ(readMatrix(GL_MODELVIEW_MATRIX), before);
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    // One entry is the stack's starting depth, so each push was matched by a pop.
    EXPECT_EQ(depth, 1);
    for (const GLenum face : {GL_FRONT, GL_BACK}) {
        const std::string side = face == GL_FRONT ? "front " : "back ";
        expectQuadNear(getMaterial(face, GL_AMBIENT), BOX_AMBIENT, side + "ambient");
        expectQuadNear(getMaterial(face, GL_DIFFUSE), BOX_DIFFUSE, side + "diffuse");
        expectQuadNear(getMaterial(face, GL_SPECULAR), BOX_SPECULAR, side + "specular");
        // Black with alpha 1 is OpenGL's default emission, so the box must not glow.
        expectQuadNear(getMaterial(face, GL_EMISSION), {0, 0, 0, 1}, side + "emission");
        GLfloat shininess = 0;
        glGetMaterialfv(face, GL_SHININESS, &shininess);
        EXPECT_EQ(shininess, BOX_SHININESS) << side;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

struct NotABox {
    const char* name;
    // Creates the geom inside the running test. Parameters are built before the fixture has a
    // space, so they cannot hold a finished geom.
    std::function<dGeomID(dSpaceID)> make;
};

// GoogleTest finds this by argument lookup and prints the name in place of the object's raw bytes.
void PrintTo(const NotABox& c, std::ostream* os) {
    *os << c.name;
}

class NotABoxTest : public BoxRenderTest, public ::testing::WithParamInterface<NotABox> {};

TEST_P(NotABoxTest, DrawsNothingAndLeavesTheStateAlone) {
    const dGeomID geom = GetParam().make(space_);
    const Mat4 before = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1};
    glLoadMatrixd(before.data());
    // Front and back differ from each other and from OpenGL's defaults, so a material call for
    // either side or for both would show.
    constexpr Quad front = {0.1f, 0.2f, 0.3f, 0.4f};
    constexpr Quad back = {0.9f, 0.8f, 0.7f, 0.6f};
    glMaterialfv(GL_FRONT, GL_DIFFUSE, front.data());
    glMaterialfv(GL_BACK, GL_DIFFUSE, back.data());
    // A unit vector other than the default (0, 0, 1), so a normal sent by the renderer would be
    // noticed.
    glNormal3f(0.6f, 0, 0.8f);

    const Feedback feedback = captureFeedback([&] { renderGeom(geom); });

    // Checks the raw values, so points and lines count as drawing too, not just triangles.
    EXPECT_TRUE(feedback.values.empty());
    EXPECT_EQ(readMatrix(GL_MODELVIEW_MATRIX), before);
    EXPECT_EQ(getMaterial(GL_FRONT, GL_DIFFUSE), front);
    EXPECT_EQ(getMaterial(GL_BACK, GL_DIFFUSE), back);
    EXPECT_EQ(getMaterial(GL_FRONT, GL_AMBIENT), (Quad{0.2f, 0.2f, 0.2f, 1})); // GL's default
    std::array<GLfloat, 3> normal{};
    glGetFloatv(GL_CURRENT_NORMAL, normal.data());
    EXPECT_EQ(normal, (std::array<GLfloat, 3>{0.6f, 0, 0.8f}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Covers a null handle and three shapes that are not boxes. A plane is not placeable in ODE, so it
// has no position or rotation to read, and its type must be checked first.
INSTANTIATE_TEST_SUITE_P(
    Geometries, NotABoxTest,
    ::testing::Values(NotABox{"Null", [](dSpaceID) { return dGeomID{}; }},
                      NotABox{"Sphere", [](dSpaceID s) { return dCreateSphere(s, 0.5); }},
                      NotABox{"Capsule", [](dSpaceID s) { return dCreateCapsule(s, 0.2, 0.5); }},
                      NotABox{"Plane", [](dSpaceID s) { return dCreatePlane(s, 0, 1, 0, 0); }}),
    [](const ::testing::TestParamInfo<NotABox>& info) { return std::string(info.param.name); });

class RotationPaddingTest : public BoxRenderTest, public ::testing::WithParamInterface<double> {};

TEST_P(RotationPaddingTest, FourthElementOfEachRowChangesNothing) {
    const dGeomID box = makeBox(SIDES, POSITION, AXIS, ANGLE);
    const dBodyID body = dGeomGetBody(box);
    const dReal* position = dBodyGetPosition(body);
    dMatrix3 padded;
    // Copies all twelve elements because ODE returns a pointer into the body, whose own rotation
    // must stay unchanged for the comparison.
    std::copy_n(dBodyGetRotation(body), 12, padded);
    for (const int i : {3, 7, 11}) {
        padded[i] = GetParam();
    }

    // Multiplied onto what is there: a point of the box's frame goes where ODE puts it, then
    // through the matrix that was current.
    const Mat4 current = {1, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 2, 0, -1, 0.5, 0.25, 1};
    glLoadMatrixd(current.data());
    applyBodyTransform(position, padded);
    const Mat4 withPadding = readMatrix(GL_MODELVIEW_MATRIX);
    // The origin and the three unit points fix an affine transform completely; the last point
    // checks them in combination.
    for (const Vec3& local :
         {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}, Vec3{0.3, -0.7, 1.1}}) {
        dVector3 world;
        dBodyGetRelPointPos(body, local[0], local[1], local[2], world);
        const Vec4 expected = transform(current, {world[0], world[1], world[2], 1});
        const Vec4 actual = transform(withPadding, {local[0], local[1], local[2], 1});
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(actual[i], expected[i], POSITION_TOLERANCE) << "component " << i;
        }
    }
    // Starts again from the same matrix, because applyBodyTransform multiplies onto the current
    // one.
    glLoadMatrixd(current.data());
    applyBodyTransform(position, dBodyGetRotation(body));
    // Exact equality holds since both runs do the same arithmetic. A NaN that leaked in would fail
    // too, as it never equals itself.
    EXPECT_EQ(readMatrix(GL_MODELVIEW_MATRIX), withPadding);

    // Drops the test matrix so that the box lies inside the clip volume again for both captures.
    glLoadIdentity();
    dVector3 sides;
    dGeomBoxGetLengths(box, sides);
    const Feedback padding = captureFeedback([&] { renderBox(position, padded, sides); });
    const Feedback plain = captureFeedback([&] { renderGeom(box); });
    // Without this count, two empty captures would compare equal below.
    EXPECT_EQ(padding.triangles.size(), 12u);
    EXPECT_EQ(padding.values, plain.values);
}

// NaN and infinity spread through any sum they enter, while the finite values catch use of the
// padding that leaves ordinary numbers.
INSTANTIATE_TEST_SUITE_P(Garbage, RotationPaddingTest,
                         ::testing::Values(std::numeric_limits<double>::quiet_NaN(),
                                           std::numeric_limits<double>::infinity(), 1e6, -3.0));

TEST_F(BoxRenderTest, MaterialAlphaGoesUnscaledIntoAllThreeColours) {
    // Alpha is 0.5 throughout, so scaling it by mistake would show as 0.15, 0.35 or 0.1. The
    // second colour has three different channels and reveals a swap; the black one shows that
    // alpha does not depend on the colour.
    constexpr Vec4 colours[] = {{1, 0.5, 0.5, 0.5}, {0.2, 0.4, 0.6, 0.5}, {0, 0, 0, 0.5}};
    for (const Vec4& c : colours) {
        applyMaterialColor(float(c[0]), float(c[1]), float(c[2]), float(c[3]));
        for (const GLenum face : {GL_FRONT, GL_BACK}) {
            const auto scaled = [&](double k) { return Vec4{k * c[0], k * c[1], k * c[2], 0.5}; };
            const std::string what = std::string(face == GL_FRONT ? "front " : "back ") + "(" +
                                     std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " +
                                     std::to_string(c[2]) + ") ";
            expectQuadNear(getMaterial(face, GL_AMBIENT), scaled(0.3), what + "ambient");
            expectQuadNear(getMaterial(face, GL_DIFFUSE), scaled(0.7), what + "diffuse");
            expectQuadNear(getMaterial(face, GL_SPECULAR), scaled(0.2), what + "specular");
            GLfloat shininess = 0;
            glGetMaterialfv(face, GL_SHININESS, &shininess);
            EXPECT_EQ(shininess, BOX_SHININESS) << what;
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A white directional light (GL's lighting equation with an infinite viewer, no attenuation,
// no light ambient).
struct DirectionalLight {
    Vec3 direction; // towards the light, unit
    // One level used for red, green and blue alike, as is specular.
    double diffuse;
    double specular;
};

// Both n and the light directions must be unit vectors in eye coordinates, which equal world
// coordinates under the identity modelview. With n and one light of strength 1, 1 along +z, red is
// 0.2 * 0.3 + 0.7 + 0.2 = 0.96 and green is 0.03 + 0.35 + 0.1 = 0.48.
Vec4 litColour(const Vec3& n, const std::vector<DirectionalLight>& lights) {
    constexpr double SCENE_AMBIENT = 0.2;
    Vec4 c{};
    for (int i = 0; i < 3; ++i) {
        c[i] = SCENE_AMBIENT * BOX_AMBIENT[i];
    }
    for (const DirectionalLight& light : lights) {
        const double diffuse = dot(n, light.direction);
        // A light behind the surface gives no highlight either, so both terms are skipped
        // together.
        if (diffuse <= 0) {
            continue;
        }
        // With an infinite viewer the direction to the eye is (0, 0, 1), so the half vector is the
        // light's direction plus 1 in z, normalised.
        const Vec3 half =
            normalized({light.direction[0], light.direction[1], light.direction[2] + 1});
        const double specular = std::pow(std::max(dot(n, half), 0.0), BOX_SHININESS);
        for (int i = 0; i < 3; ++i) {
            c[i] += diffuse * light.diffuse * BOX_DIFFUSE[i] +
                    specular * light.specular * BOX_SPECULAR[i];
        }
    }
    for (int i = 0; i < 3; ++i) {
        c[i] = std::clamp(c[i], 0.0, 1.0);
    }
    // OpenGL takes a lit vertex's alpha from the diffuse material alone.
    c[3] = BOX_DIFFUSE[3];
    return c;
}

// Returns a result instead of reporting a failure, so a colour can be tried against several faces.
bool colourNear(const Vec4& a, const Vec4& b) {
    for (int i = 0; i < 4; ++i) {
        if (std::fabs(a[i] - b[i]) > COLOUR_TOLERANCE) {
            return false;
        }
    }
    return true;
}

TEST_F(BoxRenderTest, NormalsAreTheOutwardFaceNormals) {
    const dGeomID box = makeBox(SIDES, POSITION, AXIS, ANGLE);
    const dBodyID body = dGeomGetBody(box);
    const dReal* rotation = dBodyGetRotation(body);
    // Two opposite lights of different strength, set so that each of the six faces, lit with its
    // own normal, gets a colour of its own.
    const Vec3 towards = rotate(rotation, normalized({0.3, 0.5, 0.81}));
    const std::vector<DirectionalLight> lights = {
        {towards, 1, 1}, {{-towards[0], -towards[1], -towards[2]}, 0.4, 0}};
    glEnable(GL_LIGHTING);
    for (std::size_t i = 0; i < lights.size(); ++i) {
        const GLenum id = GLenum(GL_LIGHT0 + i);
        const DirectionalLight& l = lights[i];
        // The zero in w makes the light directional. OpenGL transforms it by the current
        // modelview, so this relies on the identity loaded in SetUp.
        const Quad position = {GLfloat(l.direction[0]), GLfloat(l.direction[1]),
                               GLfloat(l.direction[2]), 0};
        const Quad diffuse = {GLfloat(l.diffuse), GLfloat(l.diffuse), GLfloat(l.diffuse), 1};
        const Quad specular = {GLfloat(l.specular), GLfloat(l.specular), GLfloat(l.specular), 1};
        glEnable(id);
        glLightfv(id, GL_POSITION, position.data());
        glLightfv(id, GL_DIFFUSE, diffuse.data());
        glLightfv(id, GL_SPECULAR, specular.data());
    }
    // Face f's outward normal in the world and its lit colour.
    std::array<Vec4, 6> faceColour{};
    for (int face = 0; face < 6; ++face) {
        Vec3 local{};
        // Decodes the face number as place encodes it: face 3 is axis 1 with an odd number, so the
        // normal is +y.
        local[face / 2] = face % 2 ? 1 : -1;
        faceColour[face] = litColour(rotate(rotation, local), lights);
    }

    const Feedback feedback = captureFeedback([&] { renderGeom(box); });

    ASSERT_EQ(feedback.triangles.size(), 12u);
    for (const Triangle& t : objectTriangles(feedback)) {
        const Placement placement = place(body, t);
        ASSERT_GE(placement.face, 0);
        for (int k = 0; k < 3; ++k) {
            const Vec4& colour = t[k].colour;
            // The faces x = -hx, z = -hz and z = +hz are lit with their own normal throughout;
            // on the others a vertex may carry the normal of a face beside it.
            const bool ownNormal = placement.face == 0 || placement.face >= 4;
            bool matched = false;
            for (int axis = 0; axis < 3; ++axis) {
                // Finds the face this corner touches on each axis. Corner 6 is binary 110 and
                // touches faces 0, 3 and 5, which are -x, +y and +z.
                const int face = 2 * axis + ((placement.corners[k] >> axis) & 1);
                if (!ownNormal || face == placement.face) {
                    matched = matched || colourNear(colour, faceColour[face]);
                }
            }
            EXPECT_TRUE(matched) << "face " << placement.face << " corner " << placement.corners[k]
                                 << " colour (" << colour[0] << ", " << colour[1] << ", "
                                 << colour[2] << ", " << colour[3] << ")";
        }
    }
}

} // namespace
