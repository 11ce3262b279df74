// The frame machine's steps: what each event means for the frame, and the fit.
#include "platform/x11_frame.h"

namespace x11 {
namespace {

// How far what the server shows tells the frame.
enum class Told {
    NOTHING, // the window or its frame window is going
    FOR_NOW, // by the frame window, while the extents of a manager that publishes them are to come
    ALL,
};

// FrameFit::firstUntil once the window has left a frame: a moment before any other.
constexpr long long FIRST_FRAME_LEFT = -1;

// The room the frame takes on each side of the window.
struct Frame {
    long left, right, top, bottom;
};

// The window is back on the root, its frame gone with the manager, whatever extents it left
// behind: the window keeps the frame's corner. The first frame is over, made or not: what comes
// next (the old manager's last word, a new one's frame) is fitted once it has stayed so.
void leftFrame(FrameFit* fit) {
    if (fit->frame != 0) {
        fit->formerFrame = fit->frame;
        fit->toCorner = true;
        fit->cornerX = fit->frameX + fit->insetX;
        fit->cornerY = fit->frameY + fit->insetY;
        fit->firstUntil = FIRST_FRAME_LEFT;
    }
    fit->frame = 0;
    fit->extentsCurrent = false;
}

// Follows the window's frame window as the look shows it: which it is now (a new one into
// *follow), its place and size. False if there is a frame window and it is going.
bool followFrameWindow(FrameFit* fit, WindowId window, const FrameLook& look, WindowId* follow) {
    const WindowId top = look.topLevel;
    const WindowId frame = top == window ? 0 : top;
    if (frame != fit->frame && frame != 0) {
        *follow = frame;
    }
    if (frame != fit->frame && fit->frame != 0) {
        fit->formerFrame = fit->frame;
    }
    fit->frame = frame;
    if (frame == 0) {
        return true;
    }
    if (!look.frameThere) {
        return false;
    }
    fit->frameX = look.frameX;
    fit->frameY = look.frameY;
    fit->frameWidth = look.frameWidth;
    fit->frameHeight = look.frameHeight;
    return true;
}

// The frame around the window now, and where its corner is seen. The manager's extents where it
// wrote them for this window; else the frame window around it, unless it has an alpha channel (a
// compositor's, which may hold a shadow and is not the frame seen: the window then keeps the whole
// size); else the window's own border. Where the manager publishes extents, they are the authority
// (its frame window may be larger than what it shows, or not sized yet): until they come, the
// frame window tells the frame for now only.
Told measureFrame(FrameFit* fit, WindowId window, const FrameLook& look, Frame* frame,
                  WindowId* follow) {
    if (!look.windowThere) {
        return Told::NOTHING;
    }
    if (!followFrameWindow(fit, window, look, follow)) {
        return Told::NOTHING; // the frame is going; what comes next will say what follows
    }
    if (!look.cornerKnown) {
        return Told::NOTHING;
    }
    fit->border = look.border;
    const long border = look.border;
    *frame = Frame{border, border, border, border};
    int cornerX = look.x, cornerY = look.y;
    if (fit->frame != 0) {
        cornerX = fit->frameX;
        cornerY = fit->frameY;
        if (look.frameHasAlpha) {
            *frame = Frame{0, 0, 0, 0};
        } else {
            *frame = Frame{look.clientX - fit->frameX,
                           fit->frameX + fit->frameWidth - look.clientX - look.width,
                           look.clientY - fit->frameY,
                           fit->frameY + fit->frameHeight - look.clientY - look.height};
        }
    }
    // A frame window the manager has not yet made to hold the window tells nothing of the frame.
    const bool holds =
        frame->left >= 0 && frame->right >= 0 && frame->top >= 0 && frame->bottom >= 0;
    Told told = look.publishes ? Told::FOR_NOW : Told::ALL;
    if (fit->extentsCurrent && look.publishes && look.extentsThere) {
        *frame = Frame{look.extents[0], look.extents[1], look.extents[2], look.extents[3]};
        cornerX = look.clientX - static_cast<int>(look.extents[0]);
        cornerY = look.clientY - static_cast<int>(look.extents[2]);
        told = Told::ALL;
    } else if (!holds) {
        return Told::NOTHING;
    }
    fit->insetX = fit->frame != 0 ? cornerX - fit->frameX : 0;
    fit->insetY = fit->frame != 0 ? cornerY - fit->frameY : 0;
    return told;
}

// The size asked for, at the corner the frame had too, for a window its manager gave up.
void request(const FrameFit& fit, bool toCorner, FrameAsk* ask) {
    ask->resize = true;
    ask->move = toCorner;
    ask->x = fit.cornerX;
    ask->y = fit.cornerY;
    ask->width = fit.width;
    ask->height = fit.height;
}

// The window gives up the frame's room, so that the two together have the plan's outer size.
// Only the size changes: with the north-west gravity the frame's corner stays where it is, where
// the plan put it or where the user dragged it. A window whose frame went takes that corner.
// How far the frame was told.
Told fitToFrame(FrameFit* fit, const WindowPlan& plan, WindowId window, const FrameLook& look,
                FrameAsk* ask) {
    if (!plan.framed || look.sizeTakenOver) {
        return Told::ALL;
    }
    Frame frame{};
    const Told told = measureFrame(fit, window, look, &frame, &ask->follow);
    if (told == Told::NOTHING) {
        return told;
    }
    const long width = plan.width - frame.left - frame.right;
    const long height = plan.height - frame.top - frame.bottom;
    const int clientWidth = width > 0 ? static_cast<int>(width) : 1;
    const int clientHeight = height > 0 ? static_cast<int>(height) : 1;
    // A window its manager gave up keeps the corner its frame had: with no frame it goes there
    // itself, and a manager that framed it meanwhile where the one before left it (where its
    // client area was) is asked to put the new frame there.
    const bool toCorner =
        fit->toCorner && (fit->frame == 0 || fit->frameX + fit->insetX != fit->cornerX ||
                          fit->frameY + fit->insetY != fit->cornerY);
    fit->toCorner = false;
    if (clientWidth == fit->width && clientHeight == fit->height && !toCorner) {
        return told;
    }
    if (clientWidth != fit->width || clientHeight != fit->height) {
        fit->oldWidth = fit->width;
        fit->oldHeight = fit->height;
        fit->askedAgain = 0;
        fit->width = clientWidth;
        fit->height = clientHeight;
    }
    request(*fit, toCorner, ask);
    return told;
}

// The frame changed. The first frame the window is in has nothing before it to be taken for: it
// is fitted at once, and so is what the manager says of it while it makes it (its extents, its
// frame window's size); a frame that changes later, once it has stayed so a moment.
bool frameChanged(FrameFit* fit, long long now) {
    if (fit->firstUntil == 0) {
        fit->firstUntil = now + FRAME_SETTLE_MS;
    }
    fit->fitAt = now + FRAME_SETTLE_MS;
    if (now < fit->firstUntil) {
        fit->fitPending = true;
        fit->fitsFirst = true;
        return true;
    }
    return false;
}

} // namespace

bool isAround(const FrameFit& fit, WindowId id) {
    return id != 0 &&
           (id == fit.frame || id == fit.formerFrame || id == fit.parent || id == fit.formerParent);
}

bool frameBegins(FrameFit* fit, const WindowPlan& plan, bool managerRuns, bool extentsOnWindow,
                 bool answered) {
    *fit = FrameFit{};
    fit->width = fit->oldWidth = plan.width;
    fit->height = fit->oldHeight = plan.height;
    fit->cornerX = plan.x;
    fit->cornerY = plan.y;
    if (!plan.framed || !managerRuns) {
        return false;
    }
    // Extents already on the window as it begins to be watched are the running manager's, written
    // as the window was made (no other client knows it yet): compiz writes them then, and not
    // again when asked, as they have not changed.
    fit->extentsCurrent = extentsOnWindow || answered;
    fit->fitPending = fit->extentsCurrent;
    return fit->fitPending;
}

bool frameReparented(FrameFit* fit, WindowId parent, bool toRoot, long long now) {
    fit->formerParent = fit->parent;
    fit->parent = 0;
    if (toRoot) {
        leftFrame(fit);
        fit->fitAt = now + FRAME_SETTLE_MS;
        return false;
    }
    fit->parent = parent;
    fit->followPending = true;
    frameChanged(fit, now);
    return true;
}

bool frameExtentsWritten(FrameFit* fit, long long now) {
    fit->extentsCurrent = true;
    return frameChanged(fit, now);
}

bool frameStateChanged(FrameFit* fit, long long now) {
    fit->fitAt = now + FRAME_SETTLE_MS;
    return false;
}

bool frameConfigured(FrameFit* fit, int width, int height, int border, bool sent,
                     unsigned long serial, long long now) {
    // A border the manager gave the window, where it makes no frame window of its own.
    if (!sent && fit->frame == 0 && border != fit->border) {
        fit->border = border;
        return frameChanged(fit, now);
    }
    // The old size, after the new one was asked for: the manager applied, or refused the request
    // by, the old hints it read as it took the window on (its word that nothing changed comes as
    // a synthetic event). Only what the server did after the request can answer it.
    if (serial >= fit->askedAt && width == fit->oldWidth && height == fit->oldHeight &&
        (width != fit->width || height != fit->height) && fit->askedAgain < MOST_ASKED_AGAIN) {
        fit->askAgainPending = true;
        return true;
    }
    return false;
}

bool frameWindowConfigured(FrameFit* fit, int x, int y, int width, int height, long long now) {
    fit->frameX = x;
    fit->frameY = y;
    if (width == fit->frameWidth && height == fit->frameHeight) {
        return false;
    }
    fit->frameWidth = width;
    fit->frameHeight = height;
    return frameChanged(fit, now);
}

bool frameTick(FrameFit* fit, long long now) {
    if (fit->fitAt == 0 || now < fit->fitAt) {
        return false;
    }
    fit->fitAt = 0;
    fit->fitPending = true;
    fit->fitsFirst = false;
    return true;
}

FrameAsk frameLooked(FrameFit* fit, const WindowPlan& plan, WindowId window, const FrameLook& look,
                     long long now) {
    FrameAsk ask{};
    // The window on the root while it had a frame: its manager gave it up, and the news is on its
    // way. It counts as the news: what follows is fitted once it has stayed so, as a manager
    // replaced gives its frame up moments before the new one frames the window.
    if (look.windowThere && look.topLevel == window && fit->frame != 0) {
        leftFrame(fit);
        fit->fitAt = now + FRAME_SETTLE_MS;
        fit->fitPending = false;
        fit->fitsFirst = false;
    }
    if (fit->followPending) {
        fit->followPending = false;
        followFrameWindow(fit, window, look, &ask.follow);
    }
    if (fit->fitPending) {
        fit->fitPending = false;
        const Told told = fitToFrame(fit, plan, window, look, &ask);
        if (fit->fitsFirst && told == Told::ALL) {
            fit->fitAt = 0;
        }
        fit->fitsFirst = false;
    }
    if (fit->askAgainPending) {
        fit->askAgainPending = false;
        if (!look.sizeTakenOver) {
            ++fit->askedAgain;
            request(*fit, false, &ask);
        }
    }
    return ask;
}

void frameAsked(FrameFit* fit, unsigned long serial) {
    fit->askedAt = serial;
}

} // namespace x11
