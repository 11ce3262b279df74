/*
 * Computes a fixed grid of boxes from their indices alone and draws it.
 */
#include "bench/still_boxes.h"

#include "render/box_detail.h"

namespace {
constexpr int GRID_COLUMNS = 5;
constexpr double GRID_SPACING = 0.55;
} // namespace

std::array<StillBox, STILL_BOX_COUNT> stillBoxes() {
    std::array<StillBox, STILL_BOX_COUNT> boxes{};
    for (int i = 0; i < STILL_BOX_COUNT; ++i) {
        StillBox& box = boxes[i];
        // Sides depend on i % 5, so each column shares one size: i = 1 and i = 6 both give 0.35,
        // 0.3, 0.25.
        box.sides[0] = 0.2 + 0.05 * ((i * 3) % 5);
        box.sides[1] = 0.2 + 0.05 * ((i * 7) % 5);
        box.sides[2] = 0.2 + 0.05 * ((i * 11) % 5);
        box.position[0] = (i % GRID_COLUMNS - 2) * GRID_SPACING;
        box.position[1] = box.sides[1] / 2;
        // Integer division gives rows 0 to 3, so z runs from -0.825 to 0.825.
        box.position[2] = (i / GRID_COLUMNS - 1.5) * GRID_SPACING;
        // The diagonal of ODE's 3x4 matrix; boxes{} zeroed the rest.
        box.rotation[0] = box.rotation[5] = box.rotation[10] = 1;
    }
    return boxes;
}

void drawStillBoxes(const std::array<StillBox, STILL_BOX_COUNT>& boxes) {
    for (const StillBox& box : boxes) {
        renderBox(box.position, box.rotation, box.sides);
    }
}
