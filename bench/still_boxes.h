// The still picture of the minimal window programs: twenty boxes standing on the floor in a grid
// around the origin, unrotated, with sides between 0.2 and 0.4 (the program's have 0.1 to 0.6).
#pragma once

#include <array>
#include <ode/ode.h>

constexpr int STILL_BOX_COUNT = 20;

struct StillBox {
    dVector3 position;
    dMatrix3 rotation;
    dVector3 sides;
};

std::array<StillBox, STILL_BOX_COUNT> stillBoxes();

// Draws every box with the program's box renderer, under the camera and light in place.
void drawStillBoxes(const std::array<StillBox, STILL_BOX_COUNT>& boxes);
