/*
 * Turns an ODE box into fixed-function OpenGL calls. The pose and edge lengths are read from ODE,
 * the pose is multiplied onto the matrix stack, and the faces are then emitted in body coordinates
 * around the origin. The edge lengths go into the vertices rather than into a scaling matrix, so
 * the body transform leaves the unit normals at the length lighting needs.
 */
#include "render/box.h"

#include <GL/gl.h>

#include "render/box_detail.h"

namespace {
constexpr GLfloat BOX_COLOR[4] = {1.0f, 0.5f, 0.5f, 1.0f};
constexpr GLfloat MATERIAL_FACTORS[3] = {0.3f, 0.7f, 0.2f}; // ambient, diffuse, specular
constexpr GLfloat MATERIAL_SHININESS = 5.0f;
} // namespace

void renderGeom(dGeomID geom) {
    if (!geom) {
        return;
    }
    // dGeomBoxGetLengths is defined for boxes alone, so the class is settled before it is called.
    if (dGeomGetClass(geom) != dBoxClass) {
        return;
    }
    // Both pointers lead into ODE's own storage, so they are used at once and not kept.
    const dReal* position = dGeomGetPosition(geom);
    const dReal* rotation = dGeomGetRotation(geom);
    dVector3 sides;
    dGeomBoxGetLengths(geom, sides);
    renderBox(position, rotation, sides);
}

void renderBox(const dReal* position, const dReal* rotation, const dReal* sides) {
    glPushMatrix();
    applyBodyTransform(position, rotation);
    drawBoxFaces(sides);
    glPopMatrix();
}

void applyBodyTransform(const dReal* position, const dReal* rotation) {
    // ODE stores R row-major with a padding real per row; GL wants column-major.
    const GLfloat m[16] = {
        GLfloat(rotation[0]), GLfloat(rotation[4]), GLfloat(rotation[8]),  0,
        GLfloat(rotation[1]), GLfloat(rotation[5]), GLfloat(rotation[9]),  0,
        GLfloat(rotation[2]), GLfloat(rotation[6]), GLfloat(rotation[10]), 0,
        GLfloat(position[0]), GLfloat(position[1]), GLfloat(position[2]),  1,
    };
    // Multiplied on the right of the current matrix, so a vertex gets the body pose first and the
    // camera after it.
    glMultMatrixf(m);
}

void applyMaterialColor(float r, float g, float b, float a) {
    // For the box colour, red 1.0 and green 0.5 become 0.3 and 0.15 here.
    const GLfloat ambient[4] = {MATERIAL_FACTORS[0] * r, MATERIAL_FACTORS[0] * g,
                                MATERIAL_FACTORS[0] * b, a};
    const GLfloat diffuse[4] = {MATERIAL_FACTORS[1] * r, MATERIAL_FACTORS[1] * g,
                                MATERIAL_FACTORS[1] * b, a};
    const GLfloat specular[4] = {MATERIAL_FACTORS[2] * r, MATERIAL_FACTORS[2] * g,
                                 MATERIAL_FACTORS[2] * b, a};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, MATERIAL_SHININESS);
}

void drawBoxFaces(const dReal* sides) {
    // ODE gives full edge lengths: sides of 2, 4 and 6 put the corners at ±1, ±2 and ±3.
    const GLfloat hx = GLfloat(0.5 * sides[0]);
    const GLfloat hy = GLfloat(0.5 * sides[1]);
    const GLfloat hz = GLfloat(0.5 * sides[2]);
    applyMaterialColor(BOX_COLOR[0], BOX_COLOR[1], BOX_COLOR[2], BOX_COLOR[3]);

    // The four sides as one strip in a ring around z; a normal holds until the next one, so
    // three of the sides blend between two normals under smooth shading.
    glBegin(GL_TRIANGLE_STRIP);
    glNormal3f(-1, 0, 0);
    glVertex3f(-hx, -hy, -hz);
    glVertex3f(-hx, -hy, hz);
    glVertex3f(-hx, hy, -hz);
    glVertex3f(-hx, hy, hz);
    glNormal3f(0, 1, 0);
    glVertex3f(hx, hy, -hz);
    glVertex3f(hx, hy, hz);
    glNormal3f(1, 0, 0);
    glVertex3f(hx, -hy, -hz);
    glVertex3f(hx, -hy, hz);
    glNormal3f(0, -1, 0);
    // The first two corners again, to close the ring: ten vertices make eight triangles, two to a
    // side.
    glVertex3f(-hx, -hy, -hz);
    glVertex3f(-hx, -hy, hz);
    glEnd();

    glBegin(GL_TRIANGLE_FAN);
    glNormal3f(0, 0, 1);
    glVertex3f(-hx, -hy, hz);
    glVertex3f(hx, -hy, hz);
    glVertex3f(hx, hy, hz);
    glVertex3f(-hx, hy, hz);
    glEnd();

    // The corners run the other way round from the fan above, so that this face too winds
    // counter-clockwise seen from outside.
    glBegin(GL_TRIANGLE_FAN);
    glNormal3f(0, 0, -1);
    glVertex3f(-hx, -hy, -hz);
    glVertex3f(-hx, hy, -hz);
    glVertex3f(hx, hy, -hz);
    glVertex3f(hx, -hy, -hz);
    glEnd();
}
