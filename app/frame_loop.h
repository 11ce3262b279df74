// The frame loop of the main thread.
#pragma once

#include "app/scene_runner.h"
#include "platform/platform.h"

constexpr unsigned FRAME_SLEEP_MS = 1;

// Clears the colour and depth buffers to black, as each frame begins.
void clearFrame();

// Each pass takes one message and dispatches it, or, when none waits, clears, runs one frame of
// the scene, swaps the buffers of deviceContext and sleeps FRAME_SLEEP_MS. Ends on the quit
// message and returns its code.
int runFrameLoop(DeviceContextHandle deviceContext, SceneRunner& scene);
