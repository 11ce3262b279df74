// Fills the next record of the object table with a box of random size, place and orientation.
#pragma once

// Adds one resting box (its body and geometry) to the scene; does nothing on a full table.
void spawnBox();
