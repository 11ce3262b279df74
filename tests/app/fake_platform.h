// A stand-in for the platform layer (the tests' own, in place of the real one) with no window
// system: a scripted message queue and an event log of what the shell asked of it, in order. Also
// the log behind the OpenGL and scene seams.
#pragma once

#include <array>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fake {

// The step that the stand-in makes fail: the window's creation, or one of createGLContext.
enum class Fail { NONE, WINDOW, DEVICE_CONTEXT, CHOOSE, SET, CREATE, CURRENT };

struct State {
    // "peek KEYDOWN:97", "peek none", "translate ...", "dispatch ...", "post-quit 7",
    // "default PAINT:3:4", "clear-color 0 0 0 0", "clear color+depth", "frame", "swap dc",
    // "sleep 1", "icon application", "cursor arrow", "brush black", "register Kesmor",
    // "create-window Kesmor Pelmora 0x90c80000 200 200 640 480", "get-dc window", "choose dc",
    // "set dc 3", "create-context dc", "make-current dc context", "delete context",
    // "release window dc", ...
    std::vector<std::string> log;

    // What the window system has for each poll, in order; nullopt: nothing at that poll.
    std::deque<std::optional<Message>> script;
    std::deque<Message> posted; // from translateMessage, taken before the window system's
    bool quitPending = false;
    int quitCode = 0;
    int idlePolls = 0; // polls in a row that found nothing, to stop a loop that never ends

    MessageResult defaultResult = 0;
    WindowHandle defaultWindow = nullptr; // the window the latest defaultWindowProc call got

    Fail failAt = Fail::NONE;
    std::vector<PixelFormatRequest> requests; // as choosePixelFormat and setPixelFormat got them
    std::vector<WindowClass> classes;         // as registerWindowClass took them
};

// What loadStockIcon, loadStockCursor and getStockBrush hand out.
IconHandle stockIcon();
CursorHandle stockCursor();
BrushHandle stockBrush();

// Polls in a row with nothing to take after which the stand-in gives up and hands out a quit with
// RUNAWAY_CODE, so that a loop that would never end fails its test instead.
constexpr int RUNAWAY_POLLS = 1000;
constexpr int RUNAWAY_CODE = -99;

constexpr int FORMAT_INDEX = 3; // what choosePixelFormat answers: not 1, so passing it on shows

State& state();

// Forgets every class, window, message and logged event.
void reset();

// Registers a class with the procedure and makes one window of it.
WindowHandle makeWindow(WindowProc proc);

// "KEYDOWN:97"
std::string describe(const Message& message);

} // namespace fake
