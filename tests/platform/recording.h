// What the platform suites share, on either backend: a window class whose procedure records every
// message it receives, a test with one window of it, and taking messages from the queue as the
// frame loop does.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

struct Received {
    WindowHandle window;
    std::uint32_t id;
    MessageParam wParam;
    MessageParam lParam;
    std::string during; // the layer call the test was in when the procedure ran
};

// Every message the recording procedure has received, in order.
extern std::vector<Received> received;
// The layer call the test is in, as the test sets it; empty outside one.
extern std::string during;
// Answer MSG_PAINT without the default procedure.
extern bool paintHandledHere;

constexpr const char* RECORDING_CLASS = "PlatformTest";

// Records every message and hands what a program would not handle to the default procedure;
// close requests are only recorded, as the program's procedure does.
MessageResult recordingProc(WindowHandle window, std::uint32_t message, MessageParam wParam,
                            MessageParam lParam);

// RECORDING_CLASS, with the stock icon, cursor and brush, registered once for the whole process
// (the table of classes only grows); false if the layer refused it.
bool registerRecordingClass();

// Polls, with a short sleep after each empty one, before a message that should come is given up.
constexpr int MAX_POLLS = 5000;

// Takes messages, neither translated nor dispatched, until one satisfies done: all taken, in
// order, with that one last. A failure of the test if it never comes.
std::vector<Message> takeUntil(const std::function<bool(const Message&)>& done);

// Takes, translates and dispatches messages, as the frame loop does, until the procedure has
// received one that satisfies done; false if none came.
bool pumpUntil(const std::function<bool(const Received&)>& done);

// Takes, translates and dispatches messages until the queue is empty; false if it never ran empty.
bool drain();

inline std::function<bool(const Received&)> receivedIs(std::uint32_t id, MessageParam wParam) {
    return [=](const Received& r) { return r.id == id && r.wParam == wParam; };
}

// A title of the running test's own, unique on a display that tests of other processes share.
std::string testTitle();

// A test with one window of RECORDING_CLASS at the program's place, size and style, closed with
// its OpenGL context, if it has one, whatever the test left.
class RecordingWindowTest : public ::testing::Test {
  protected:
    void TearDown() override;

    // The window titled so, then, unless bare, its OpenGL context, which shows it on either
    // backend; a fatal failure of the test if either is refused.
    void createRecordingWindow(const std::string& title, bool bare = false);

    // The window and its context destroyed, and forgotten.
    void closeWindow();

    WindowHandle window_ = nullptr;
    DeviceContextHandle deviceContext_ = nullptr;
    RenderContextHandle renderContext_ = nullptr;
};
