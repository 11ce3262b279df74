// What the benchmarks measure of the scene (built with tests/support/scene_builder.h): the seeds,
// the two phases of a run, and its contacts.
#pragma once

#include <array>

// Seeds of the scenes measured; each figure is the mean over them.
constexpr std::array<unsigned long, 3> SCENE_SEEDS = {1, 2, 3};

// Frames 0 .. FALLING_FRAMES-1: the boxes are still in the air (a handful of contacts at most).
constexpr int FALLING_FRAMES = 60;
// After this many frames the pile has come to rest with some 70 contacts.
constexpr int SETTLE_FRAMES = 1000;

// Contact joints alive now (call between collideScene and emptyContacts).
int liveContacts();

// The contacts the next frame would have: collides, counts and empties again; the bodies do not
// move.
int contactsNow();
