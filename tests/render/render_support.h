// What the render tests share: 4 x 4 matrices in OpenGL's column-major order, the matrices GLU
// documents for gluPerspective and gluLookAt, and a GL test fixture with an ODE world to pose
// boxes in.
#pragma once

#include <GL/gl.h>
#include <array>
#include <cmath>
#include <ode/ode.h>

#include "support/gl_test.h"

using Vec3 = std::array<double, 3>;
using Vec4 = std::array<double, 4>;
// Element (row r, column c) at index 4c + r, as glLoadMatrix and glGet take them.
using Mat4 = std::array<double, 16>;

constexpr double PI = 3.14159265358979323846;

inline Mat4 readMatrix(GLenum which) {
    Mat4 m{};
    glGetDoublev(which, m.data());
    return m;
}

inline Mat4 multiply(const Mat4& a, const Mat4& b) {
    Mat4 m{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            for (int k = 0; k < 4; ++k) {
                m[4 * c + r] += a[4 * k + r] * b[4 * c + k];
            }
        }
    }
    return m;
}

inline Vec4 transform(const Mat4& m, const Vec4& v) {
    Vec4 out{};
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 4; ++k) {
            out[r] += m[4 * k + r] * v[k];
        }
    }
    return out;
}

inline Vec3 sub(const Vec3& a, const Vec3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline double dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline Vec3 normalized(const Vec3& v) {
    const double length = std::sqrt(dot(v, v));
    return {v[0] / length, v[1] / length, v[2] / length};
}

// gluPerspective(3G): f = cot(fovy / 2) and
//   ( f/aspect 0  0                  0                 )
//   ( 0        f  0                  0                 )
//   ( 0        0  (far+near)/(near-far) 2 far near/(near-far) )
//   ( 0        0  -1                 0                 )
inline Mat4 perspectiveMatrix(double fovyDegrees, double aspect, double zNear, double zFar) {
    const double f = 1.0 / std::tan(fovyDegrees * PI / 360.0);
    Mat4 m{};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (zFar + zNear) / (zNear - zFar);
    m[11] = -1;
    m[14] = 2 * zFar * zNear / (zNear - zFar);
    return m;
}

// gluLookAt(3G): f = (centre - eye) normalised, s = f x up', u = s x f, rows s, u, -f, then a
// translation by -eye. s is normalised too, as GLU does: the page's s has length sin(angle between
// f and up'), and the matrix is meant to be a rigid view.
inline Mat4 lookAtMatrix(const Vec3& eye, const Vec3& centre, const Vec3& up) {
    const Vec3 f = normalized(sub(centre, eye));
    const Vec3 s = normalized(cross(f, normalized(up)));
    const Vec3 u = cross(s, f);
    Mat4 m{};
    for (int c = 0; c < 3; ++c) {
        m[4 * c + 0] = s[c];
        m[4 * c + 1] = u[c];
        m[4 * c + 2] = -f[c];
    }
    m[12] = -dot(s, eye);
    m[13] = -dot(u, eye);
    m[14] = dot(f, eye);
    m[15] = 1;
    return m;
}

// GL keeps matrices in 32-bit floats: a few ulps of the larger of the element and 1.
inline void expectMatrixNear(const Mat4& actual, const Mat4& expected, double ulps = 8) {
    for (int i = 0; i < 16; ++i) {
        const double tolerance = ulps * 0x1p-24 * std::fmax(1.0, std::fabs(expected[i]));
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
    }
}

// A GL context plus an ODE world and space whose boxes the tests draw.
class RenderTest : public GLTest {
  protected:
    void SetUp() override {
        GLTest::SetUp();
        dInitODE2(0);
        world_ = dWorldCreate();
        space_ = dSimpleSpaceCreate(nullptr);
    }

    void TearDown() override {
        dSpaceDestroy(space_);
        dWorldDestroy(world_);
        dCloseODE();
        GLTest::TearDown();
    }

    // A box of the given full sides on a body at position, turned by angle about axis.
    dGeomID makeBox(const Vec3& sides, const Vec3& position, const Vec3& axis = {0, 0, 1},
                    double angle = 0) {
        const dBodyID body = dBodyCreate(world_);
        dBodySetPosition(body, position[0], position[1], position[2]);
        dMatrix3 rotation;
        dRFromAxisAndAngle(rotation, axis[0], axis[1], axis[2], angle);
        dBodySetRotation(body, rotation);
        const dGeomID box = dCreateBox(space_, sides[0], sides[1], sides[2]);
        dGeomSetBody(box, body);
        return box;
    }

    dWorldID world_ = nullptr;
    dSpaceID space_ = nullptr;
};
