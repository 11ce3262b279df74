// The program's twenty-box scene for tests and benchmarks, built with the product's own calls as
// start-up builds it, but from a fixed seed of ODE's generator instead of the clock.
#pragma once

// createWorld, then the generator reseeded, so that the spawner's draws are known.
void createSeededWorld(unsigned long seed);

// The twenty spawnBox calls of start-up, on the empty table.
void fillTable();

// createSeededWorld, then fillTable: the scene as start-up leaves it.
void buildScene(unsigned long seed);

// stepScene, frames times.
void stepFrames(int frames);

// A seeded world for one scope, empty until fillTable; destroyWorld at scope end.
class ScopedScene {
  public:
    explicit ScopedScene(unsigned long seed = 1) { createSeededWorld(seed); }
    ~ScopedScene();
    ScopedScene(const ScopedScene&) = delete;
    ScopedScene& operator=(const ScopedScene&) = delete;
};
