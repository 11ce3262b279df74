// The program's frame taken apart, for the benchmarks that time or count its parts one by one:
// the frame loop's own calls and those of runFrame (stepScene's parts, drawScene), in their order.
#pragma once

#include <array>
#include <functional>

class BenchWindow;

enum FramePart { POLL, CLEAR, COLLIDE, STEP, EMPTY, DRAW, SWAP, SLEEP, PART_COUNT };
constexpr std::array<const char*, PART_COUNT> PART_NAMES = {"poll",  "clear", "collide", "step",
                                                            "empty", "draw",  "swap",    "sleep"};

// One frame in window, calling before(part) before each part and before(PART_COUNT) after the
// last.
void runFrameByParts(BenchWindow& window, const std::function<void(int part)>& before);
