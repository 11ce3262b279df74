// The product's twenty-box scene, built from a fixed seed instead of the clock, and the few
// measurements every benchmark shares.
#pragma once

#include <array>

#include <ode/ode.h>

// Seeds of the scenes measured; each figure is the mean over them.
constexpr std::array<unsigned long, 3> SCENE_SEEDS = {1, 2, 3};

// Frames 0 .. FALLING_FRAMES-1: the boxes are still in the air (a handful of contacts at most).
constexpr int FALLING_FRAMES = 60;
// After this many frames the pile has come to rest with some 70 contacts.
constexpr int SETTLE_FRAMES = 1000;

enum class Stepper { Exact, Quick };

// createWorld, then the generator reseeded with seed, then the twenty spawnBox calls of start-up.
void buildScene(unsigned long seed);

// Collide, step with the given stepper, empty: the frame's physics.
void stepWith(Stepper stepper);

// Advances the scene by frames frames with the given stepper.
void advance(int frames, Stepper stepper);

// Contact joints alive now (call between dSpaceCollide and dJointGroupEmpty).
int liveContacts();

// The contacts the next frame would have: collides, counts and empties again; the bodies do not
// move.
int contactsNow();
