/*
 * Runs one frame as a fixed sequence of calls and marks each boundary through before, so a part's
 * cost lies between two successive calls.
 */
#include "bench/frame_parts.h"

#include "app/frame_loop.h"
#include "bench/bench_window.h"
#include "physics/frame.h"

void runFrameByParts(BenchWindow& window, const std::function<void(int part)>& before) {
    before(POLL);
    window.pumpMessages();
    before(CLEAR);
    clearFrame();
    // stepScene's three parts, then drawScene: runFrame.
    before(COLLIDE);
    collideScene();
    before(STEP);
    advanceScene();
    before(EMPTY);
    emptyContacts();
    before(DRAW);
    drawScene();
    before(SWAP);
    swapBuffers(window.deviceContext());
    before(SLEEP);
    sleepMilliseconds(FRAME_SLEEP_MS);
    // Closes SLEEP: eight parts need nine marks.
    before(PART_COUNT);
}
