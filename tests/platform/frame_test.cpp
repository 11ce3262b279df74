// The frame machine (platform/x11_frame.h) without an X server: the events the window gets under
// a manager, in the order the managers of the end-to-end tests send them, each with what the
// server shows then, and what the window asks for in answer. A small model of the server stands
// for what a look reads: the window, its manager's frame window and extents, and the requests
// the window made, carried out as a manager carries them out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/x11_frame.h"

namespace {

using x11::FrameAsk;
using x11::FrameFit;
using x11::FrameLook;
using x11::WindowId;

constexpr WindowId WINDOW = 0x400007;
constexpr WindowId FRAME = 0x200010;
constexpr WindowId OTHER_FRAME = 0x800010;
constexpr WindowId ROOT = 0x3c1;

// The program's window: its frame's corner at (200, 200), frame and window 640 x 480 together.
constexpr x11::WindowPlan PLAN{200, 200, 640, 480, true, false, "Kesmor"};

// The room a frame takes on each side.
struct Sides {
    int left, right, top, bottom;
};

// The server as the window's looks read it, and the window's requests, as the log of what it
// asked for ("size 638x454", "corner 300,260 size 640x480").
class FrameMachine : public ::testing::Test {
  protected:
    // Where the window is now: in a frame window (frame != 0) with the sides around it, or on the
    // root with its own border.
    WindowId frame = 0;
    int frameX = PLAN.x, frameY = PLAN.y;
    Sides sides{0, 0, 0, 0};
    int x = PLAN.x, y = PLAN.y;
    int width = PLAN.width, height = PLAN.height;
    int border = 0;
    bool publishes = true;     // the manager lists _NET_FRAME_EXTENTS
    bool extentsThere = false; // the window carries extents
    Sides extents{0, 0, 0, 0};
    bool frameHasAlpha = false;
    bool frameHoldsWindow = true; // the frame window is as large as the window in it, or more
    bool takenOver = false;       // full screen or maximised
    bool managerTakesRequests = true;

    FrameFit fit{};
    long long now = 1000000;
    unsigned long serial = 100;
    std::vector<std::string> asked;

    FrameLook look() const {
        FrameLook seen{};
        seen.windowThere = true;
        seen.width = width;
        seen.height = height;
        seen.border = border;
        seen.cornerKnown = true;
        seen.topLevel = frame != 0 ? frame : WINDOW;
        if (frame != 0) {
            seen.x = sides.left;
            seen.y = sides.top;
            seen.clientX = frameX + sides.left;
            seen.clientY = frameY + sides.top;
            seen.frameThere = true;
            seen.frameX = frameX;
            seen.frameY = frameY;
            seen.frameWidth = frameHoldsWindow ? width + sides.left + sides.right : 1;
            seen.frameHeight = frameHoldsWindow ? height + sides.top + sides.bottom : 1;
            seen.frameHasAlpha = frameHasAlpha;
        } else {
            seen.x = x;
            seen.y = y;
            seen.clientX = x + border;
            seen.clientY = y + border;
        }
        seen.publishes = publishes;
        seen.extentsThere = extentsThere;
        seen.extents = {extents.left, extents.right, extents.top, extents.bottom};
        seen.sizeTakenOver = takenOver;
        return seen;
    }

    // A step's answer: a look where it asks for one, and what it then asks for, carried out.
    void answer(bool looks) {
        if (!looks) {
            return;
        }
        const FrameAsk ask = x11::frameLooked(&fit, PLAN, WINDOW, look(), now);
        if (!ask.resize) {
            return;
        }
        x11::frameAsked(&fit, ++serial);
        std::string what = "size " + std::to_string(ask.width) + "x" + std::to_string(ask.height);
        if (ask.move) {
            what = "corner " + std::to_string(ask.x) + "," + std::to_string(ask.y) + " " + what;
        }
        asked.push_back(what);
        if (managerTakesRequests) {
            width = ask.width;
            height = ask.height;
            if (ask.move) {
                (frame != 0 ? frameX : x) = ask.x;
                (frame != 0 ? frameY : y) = ask.y;
            }
        }
    }

    void later(long long milliseconds) {
        now += milliseconds;
        answer(x11::frameTick(&fit, now));
    }

    // The window shown: described to a manager that runs, with extents on the window as it began
    // to be watched, or its answer to the request for them.
    void begin(bool managerRuns, bool extentsOnWindow, bool answered) {
        answer(x11::frameBegins(&fit, PLAN, managerRuns, extentsOnWindow, answered));
    }

    // The manager takes the window into its frame window, the frame's corner where the window
    // was asked to be.
    void framedBy(WindowId frameWindow, Sides around, int atX, int atY) {
        frame = frameWindow;
        sides = around;
        frameX = atX;
        frameY = atY;
        answer(x11::frameReparented(&fit, frameWindow, false, now));
    }

    // The manager gives the window up to the root where its client area was, as it ends; the
    // news of it still on its way, only a look sees it.
    void givenUpUnheard() {
        x = frameX + sides.left;
        y = frameY + sides.top;
        frame = 0;
    }

    // The same, and the news of it come.
    void givenUp() {
        givenUpUnheard();
        answer(x11::frameReparented(&fit, ROOT, true, now));
    }

    void extentsWritten(Sides written) {
        extentsThere = true;
        extents = written;
        answer(x11::frameExtentsWritten(&fit, now));
    }

    // The frame window's place and size now, as its ConfigureNotify tells them.
    void frameConfigured() {
        const FrameLook seen = look();
        answer(x11::frameWindowConfigured(&fit, seen.frameX, seen.frameY, seen.frameWidth,
                                          seen.frameHeight, now));
    }

    // The window's own ConfigureNotify, from the server after the request numbered serial.
    void configured(unsigned long after) {
        answer(x11::frameConfigured(&fit, width, height, border, false, after, now));
    }
};

using Asked = std::vector<std::string>;

// openbox, icewm, xfwm4, metacity: asked for their frame before the window is shown, they answer
// with their extents; the window fits them before anyone sees it, and asks nothing more as the
// manager frames it with them.
TEST_F(FrameMachine, AManagerThatTellsItsFrameBeforehandIsFittedBeforeTheWindowIsShown) {
    extentsThere = true;
    extents = Sides{1, 1, 22, 4};
    begin(true, false, true);
    EXPECT_EQ(asked, (Asked{"size 638x454"}));
    framedBy(FRAME, Sides{1, 1, 22, 4}, 200, 200);
    frameConfigured();
    extentsWritten(Sides{1, 1, 22, 4});
    later(x11::FRAME_SETTLE_MS + 1);
    EXPECT_EQ(asked, (Asked{"size 638x454"}));
}

// i3 and twm publish no extents: the frame window they reparent the window into, as soon as it
// is seen, tells the frame; a frame that then only moves asks for nothing.
TEST_F(FrameMachine, TheFrameWindowTellsTheFrameWhereNoExtentsArePublished) {
    publishes = false;
    begin(true, false, false);
    EXPECT_TRUE(asked.empty());
    framedBy(FRAME, Sides{2, 2, 20, 2}, 200, 200);
    EXPECT_EQ(asked, (Asked{"size 636x458"}));
    frameConfigured();
    frameX = 260;
    frameConfigured();
    later(x11::FRAME_SETTLE_MS + 1);
    EXPECT_EQ(asked, (Asked{"size 636x458"}));
}

// KWin's frame window starts at 1 x 1 and mutter sizes its frame window after it reparents the
// window into it: a frame window that does not hold the window tells nothing; the extents that
// come while the first frame is made are fitted at once.
TEST_F(FrameMachine, AFrameWindowNotYetHoldingTheWindowWaitsForTheExtents) {
    begin(true, false, false);
    frameHoldsWindow = false;
    framedBy(FRAME, Sides{10, 10, 37, 10}, 200, 200);
    EXPECT_TRUE(asked.empty()) << "fitted to a frame window of 1 x 1";
    now += 20;
    extentsWritten(Sides{10, 10, 37, 10});
    EXPECT_EQ(asked, (Asked{"size 620x433"}));
    frameHoldsWindow = true;
    frameConfigured();
    EXPECT_EQ(asked, (Asked{"size 620x433"}));
}

// awesome writes extents of nothing first and its own a moment later: both belong to the first
// frame, and each is fitted at once.
TEST_F(FrameMachine, WhatTheManagerSaysWhileItMakesTheFirstFrameIsFittedAtOnce) {
    begin(true, false, false);
    framedBy(FRAME, Sides{0, 0, 0, 0}, 200, 200);
    extentsWritten(Sides{0, 0, 0, 0});
    now += 40;
    sides = Sides{2, 2, 18, 2};
    extentsWritten(Sides{2, 2, 18, 2});
    EXPECT_EQ(asked, (Asked{"size 636x460"}));
}

// A manager replaced: the old one gives the window up to the root where its client area was,
// and the new one frames it a moment later with the same corner. The frameless size of the moment
// between is never asked for (a new manager may keep the size it finds); the new frame is fitted
// once it has stayed so FRAME_SETTLE_MS, and its corner stays where the user left the old one's.
TEST_F(FrameMachine, AReplacedManagersNewFrameIsFittedOnceItHasStayedSo) {
    begin(true, false, false);
    framedBy(FRAME, Sides{1, 1, 22, 4}, 300, 260);
    extentsWritten(Sides{1, 1, 22, 4});
    later(x11::FRAME_SETTLE_MS + 1);
    ASSERT_EQ(asked, (Asked{"size 638x454"}));
    givenUp();
    now += 50;
    extentsThere = false;
    framedBy(OTHER_FRAME, Sides{3, 3, 25, 3}, 300, 260);
    extentsWritten(Sides{3, 3, 25, 3});
    EXPECT_EQ(asked, (Asked{"size 638x454"})) << "fitted before the new frame had settled";
    later(x11::FRAME_SETTLE_MS + 1);
    EXPECT_EQ(asked, (Asked{"size 638x454", "size 634x452"}));
}

// A manager that ends with none after it: once the window has stayed on the root a moment, it
// takes the whole outer size where the frame's corner was, where the user had moved it.
TEST_F(FrameMachine, AWindowItsManagerGaveUpTakesTheWholeSizeAtTheFramesCorner) {
    publishes = false;
    begin(true, false, false);
    framedBy(FRAME, Sides{2, 2, 20, 2}, 200, 200);
    frameX = 300;
    frameY = 260;
    frameConfigured();
    later(x11::FRAME_SETTLE_MS + 1);
    givenUp();
    later(x11::FRAME_SETTLE_MS / 2);
    EXPECT_EQ(asked, (Asked{"size 636x458"})) << "moved before the frame had settled";
    later(x11::FRAME_SETTLE_MS);
    EXPECT_EQ(asked, (Asked{"size 636x458", "corner 300,260 size 640x480"}));
}

// The same where a fit looks at the server before the news of the reparent comes: the window,
// seen on the root already, leaves its frame there and then, as the news would have it, takes the
// frame's corner once it has stayed there FRAME_SETTLE_MS, and asks nothing more when the news
// comes.
TEST_F(FrameMachine, AWindowSeenOnTheRootBeforeTheNewsLeavesItsFrameOnce) {
    publishes = false;
    begin(true, false, false);
    framedBy(FRAME, Sides{2, 2, 20, 2}, 300, 260);
    later(x11::FRAME_SETTLE_MS + 1);
    answer(x11::frameStateChanged(&fit, now));
    givenUpUnheard();
    later(x11::FRAME_SETTLE_MS + 1);
    EXPECT_EQ(asked, (Asked{"size 636x458"})) << "moved the moment it was seen on the root";
    later(x11::FRAME_SETTLE_MS + 1);
    EXPECT_EQ(asked, (Asked{"size 636x458", "corner 300,260 size 640x480"}));
    answer(x11::frameReparented(&fit, ROOT, true, now));
    later(x11::FRAME_SETTLE_MS + 1);
    EXPECT_EQ(asked, (Asked{"size 636x458", "corner 300,260 size 640x480"}));
}

// A manager replaced, and the new one replaced in turn just before its frame was to be fitted:
// that fit finds the window on the root before the news of it. The next manager frames it a
// moment later; the frameless size of the moment between is never asked for.
TEST_F(FrameMachine, AManagerReplacedAsItsFrameSettlesHandsTheNextOneTheFittedSize) {
    publishes = false;
    begin(true, false, false);
    framedBy(FRAME, Sides{2, 2, 20, 2}, 300, 260);
    later(x11::FRAME_SETTLE_MS + 1);
    ASSERT_EQ(asked, (Asked{"size 636x458"}));
    givenUp();
    now += 50;
    framedBy(OTHER_FRAME, Sides{2, 2, 20, 2}, 300, 260);
    now += x11::FRAME_SETTLE_MS - 4;
    givenUpUnheard();
    later(5);
    answer(x11::frameReparented(&fit, ROOT, true, now));
    now += 50;
    framedBy(FRAME, Sides{2, 2, 20, 2}, 300, 260);
    later(x11::FRAME_SETTLE_MS + 1);
    EXPECT_EQ(asked, (Asked{"size 636x458"})) << "the frameless size asked for between managers";
}

// openbox replaced by another openbox while it still makes the first frame: the old frame window
// shrinks as it goes and the old manager writes extents of nothing, the window on the root before
// the news of it, while no manager runs. The first frame is over once the window has left it: none
// of that is fitted at once, and the new manager's frame is fitted once it has stayed so.
TEST_F(FrameMachine, AManagerReplacedWhileItMakesTheFirstFrameHandsTheNextOneTheFittedSize) {
    begin(true, false, false);
    framedBy(FRAME, Sides{1, 1, 22, 4}, 200, 200);
    extentsWritten(Sides{1, 1, 22, 4});
    ASSERT_EQ(asked, (Asked{"size 638x454"}));
    now += x11::FRAME_SETTLE_MS / 2;
    givenUpUnheard();
    publishes = false;
    answer(x11::frameWindowConfigured(&fit, 200, 200, 638, 454, now));
    extentsWritten(Sides{0, 0, 0, 0});
    answer(x11::frameReparented(&fit, ROOT, true, now));
    now += 100;
    publishes = true;
    extentsThere = false;
    framedBy(OTHER_FRAME, Sides{1, 1, 22, 4}, 200, 200);
    extentsWritten(Sides{1, 1, 22, 4});
    later(x11::FRAME_SETTLE_MS + 1);
    EXPECT_EQ(asked, (Asked{"size 638x454"})) << "the frameless size asked for between managers";
}

// A manager that took the window on with the old size hints turns the new size down, putting the
// window back to the old one: the window asks again, three times at the most; the manager's word
// from before the request is no answer to it.
TEST_F(FrameMachine, ARefusedSizeIsAskedForAgainThreeTimesAtTheMost) {
    publishes = false;
    begin(true, false, false);
    managerTakesRequests = false;
    framedBy(FRAME, Sides{2, 2, 20, 2}, 200, 200);
    ASSERT_EQ(asked, (Asked{"size 636x458"}));
    configured(serial - 1);
    EXPECT_EQ(asked.size(), 1u) << "asked again on an answer to nothing asked";
    for (int round = 0; round < 5; ++round) {
        configured(serial);
    }
    EXPECT_EQ(asked, (Asked{"size 636x458", "size 636x458", "size 636x458", "size 636x458"}));
}

// A size the manager gives for full screen or maximised is not fought, whatever the frame does.
TEST_F(FrameMachine, ASizeTakenOverIsNotFought) {
    begin(true, false, false);
    framedBy(FRAME, Sides{1, 1, 22, 4}, 200, 200);
    extentsWritten(Sides{1, 1, 22, 4});
    later(x11::FRAME_SETTLE_MS + 1);
    takenOver = true;
    width = 1278;
    height = 998;
    answer(x11::frameStateChanged(&fit, now));
    extentsWritten(Sides{4, 6, 29, 13});
    later(x11::FRAME_SETTLE_MS + 1);
    configured(serial);
    EXPECT_EQ(asked, (Asked{"size 638x454"}));
}

// Tiling managers make no frame window: the X border they give the window is its frame.
TEST_F(FrameMachine, ABorderTheManagerGivesTheWindowIsItsFrame) {
    publishes = false;
    begin(true, false, false);
    border = 2;
    configured(serial);
    EXPECT_EQ(asked, (Asked{"size 636x476"}));
}

// Extents count only from a manager that publishes them: with none, or from a client that is no
// manager, they change nothing.
TEST_F(FrameMachine, ExtentsNoManagerPublishesCountForNothing) {
    begin(false, false, false);
    publishes = false;
    extentsWritten(Sides{4, 6, 30, 8});
    later(x11::FRAME_SETTLE_MS + 1);
    EXPECT_TRUE(asked.empty());
}

// A compositor's frame window with an alpha channel holds a shadow, not a frame: the window keeps
// the whole size (weston's Xwayland).
TEST_F(FrameMachine, AFrameWindowWithAlphaIsNoFrame) {
    publishes = false;
    begin(true, false, false);
    frameHasAlpha = true;
    framedBy(FRAME, Sides{32, 32, 32, 32}, 200, 200);
    later(x11::FRAME_SETTLE_MS + 1);
    EXPECT_TRUE(asked.empty());
}

// The manager's windows around ours are the frame's: the frame window now and before, the
// window's parent now and before.
TEST_F(FrameMachine, TheManagersWindowsAroundTheWindowAreKnown) {
    begin(true, false, false);
    framedBy(FRAME, Sides{1, 1, 22, 4}, 200, 200);
    EXPECT_TRUE(x11::isAround(fit, FRAME));
    givenUp();
    framedBy(OTHER_FRAME, Sides{1, 1, 22, 4}, 200, 200);
    later(x11::FRAME_SETTLE_MS + 1);
    EXPECT_TRUE(x11::isAround(fit, OTHER_FRAME));
    EXPECT_TRUE(x11::isAround(fit, FRAME));
    EXPECT_FALSE(x11::isAround(fit, WINDOW + 1));
    EXPECT_FALSE(x11::isAround(fit, 0));
}

} // namespace
