// The X11 backend's message queue: the layer's own posted messages first, then the connection's
// events as they come, each turned into a message or handled here (the frame, the manager's
// pings, the keyboard map), and the quit last. Nothing here waits.
#include <X11/Xutil.h>
#include <array>
#include <bitset>

#include "platform/platform.h"
#include "platform/x11_connection.h"
#include "platform/x11_errors.h"
#include "platform/x11_keys.h"
#include "platform/x11_manager.h"
#include "platform/x11_window.h"

namespace {

constexpr int MAX_POSTED = 256;

struct Queue {
    // Messages posted by this layer (MSG_CHAR): a ring of postedCount from postedHead on.
    std::array<Message, MAX_POSTED> posted;
    int postedHead;
    int postedCount;
    bool quitPending; // postQuitMessage was called, and MSG_QUIT not taken yet
    int quitCode;
    std::bitset<256> keysDown; // by key code: a press of a key already down is a repeat
    Message lastKey;           // the key message peekMessage gave last, and its event
    XKeyEvent lastKeyEvent;
};
Queue queue{};

bool post(const Message& message) {
    if (queue.postedCount == MAX_POSTED) {
        return false;
    }
    queue.posted[(queue.postedHead + queue.postedCount) % MAX_POSTED] = message;
    ++queue.postedCount;
    return true;
}

bool sameMessage(const Message& a, const Message& b) {
    return a.window == b.window && a.id == b.id && a.wParam == b.wParam && a.lParam == b.lParam;
}

Message keyMessage(PlatformWindow* window, const XKeyEvent& event) {
    const bool down = event.type == KeyPress;
    const bool alt = (event.state & Mod1Mask) != 0;
    Message message{window, 0, x11::keyCodeOf(event), 0};
    if (down) {
        message.id = alt ? MSG_SYSKEYDOWN : MSG_KEYDOWN;
        message.lParam = queue.keysDown[event.keycode] ? 1 : 0;
    } else {
        message.id = alt ? MSG_SYSKEYUP : MSG_KEYUP;
    }
    queue.keysDown[event.keycode] = down;
    queue.lastKey = message;
    queue.lastKeyEvent = event;
    return message;
}

// The window manager asks whether the window still answers; it does.
void answerPing(Display* display, XEvent event) {
    event.xclient.window = x11::root();
    XSendEvent(display, x11::root(), False, SubstructureNotifyMask | SubstructureRedirectMask,
               &event);
}

// With no manager to give it, a window just shown takes the keyboard focus, as a user expects of
// a window opened in a bare session: only while it is a child of the root and the focus follows
// the pointer or is nowhere. When it goes, the focus goes back to following the pointer, never to
// nowhere.
void takeFocusIfNoOneGives(Display* display, PlatformWindow* window) {
    if (window->fit.frame != 0) {
        return;
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus != PointerRoot && focus != None) {
        return;
    }
    // Unmapped meanwhile, it cannot take the focus; that is all.
    const x11::ErrorTrap mayBeUnmapped;
    XSetInputFocus(display, window->id, RevertToPointerRoot, CurrentTime);
    std::array<char, 64> ignored{};
    mayBeUnmapped.failed(ignored.data(), ignored.size());
}

// Handles one event; true, with the message, where it makes one.
bool takeEvent(Display* display, XEvent& event, Message* message) {
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        return false;
    }
    PlatformWindow* window = x11::windowOf(event.xany.window);
    if (!window || window->lost) {
        return false;
    }
    const bool own = event.xany.window == window->id;
    switch (event.type) {
    case KeyPress:
    case KeyRelease:
        *message = keyMessage(window, event.xkey);
        return true;
    case ClientMessage:
        if (event.xclient.message_type != x11::atom(x11::WM_PROTOCOLS) || !own) {
            return false;
        }
        if (static_cast<Atom>(event.xclient.data.l[0]) == x11::atom(x11::WM_DELETE_WINDOW)) {
            *message = Message{window, MSG_CLOSE, 0, 0};
            return true;
        }
        if (static_cast<Atom>(event.xclient.data.l[0]) == x11::atom(x11::NET_WM_PING)) {
            answerPing(display, event);
        }
        return false;
    case Expose:
        if (!own || event.xexpose.count != 0) {
            return false;
        }
        *message = Message{window, MSG_PAINT, 0, 0};
        return true;
    case DestroyNotify:
        if (event.xdestroywindow.window == window->id) {
            window->lost = true;
        }
        return false;
    case FocusOut:
        // Keys released while the focus is elsewhere are not told: none is down when it comes back.
        if (own) {
            queue.keysDown.reset();
        }
        return false;
    case MapNotify:
        if (own && event.xmap.window == window->id) {
            takeFocusIfNoOneGives(display, window);
        }
        return false;
    default:
        x11::followFrame(display, window->id, x11::planOf(window), &window->fit, event);
        return false;
    }
}

// Ends the run as a failure where the window system took what it needs away: a window destroyed by
// another client, or a request refused that no one expected.
void endIfBroken() {
    for (PlatformWindow* window : x11::windows()) {
        if (window && window->id != 0 && window->lost && !window->lostTold) {
            window->lostTold = true;
            x11::setError("the window was destroyed by another X client");
            if (!queue.quitPending) {
                postQuitMessage(1);
            }
        }
    }
    std::array<char, 256> refused{};
    if (x11::takeUnexpected(refused.data(), refused.size())) {
        x11::setError("%s", refused.data());
        if (!queue.quitPending) {
            postQuitMessage(1);
        }
    }
}

} // namespace

namespace x11 {

void forgetMessagesOf(const PlatformWindow* window) {
    for (int i = 0; i < queue.postedCount; ++i) {
        Message& message = queue.posted[(queue.postedHead + i) % MAX_POSTED];
        if (message.window == window) {
            message.id = MSG_NONE;
        }
    }
    if (queue.lastKey.window == window) {
        queue.lastKey = Message{};
    }
}

} // namespace x11

bool peekMessage(Message* message) {
    while (queue.postedCount > 0) {
        *message = queue.posted[queue.postedHead];
        queue.postedHead = (queue.postedHead + 1) % MAX_POSTED;
        --queue.postedCount;
        if (message->id != MSG_NONE) {
            return true;
        }
    }
    if (Display* display = x11::connection()) {
        for (PlatformWindow* window : x11::windows()) {
            if (window && window->id == 0) {
                x11::makeWindow(window, nullptr); // one whose device context never got a format
            }
            if (window && window->id != 0 && !window->lost) {
                x11::settleFrame(display, window->id, x11::planOf(window), &window->fit);
            }
        }
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (takeEvent(display, event, message)) {
                return true;
            }
        }
        endIfBroken();
    }
    if (queue.quitPending) {
        queue.quitPending = false;
        *message = Message{nullptr, MSG_QUIT, static_cast<MessageParam>(queue.quitCode), 0};
        return true;
    }
    return false;
}

void translateMessage(const Message* message) {
    if (message->id != MSG_KEYDOWN || !sameMessage(*message, queue.lastKey)) {
        return;
    }
    const MessageParam character = x11::characterOf(queue.lastKeyEvent);
    if (character != 0) {
        post(Message{message->window, MSG_CHAR, character, 0});
    }
}

MessageResult dispatchMessage(const Message* message) {
    if (!message->window) {
        return 0;
    }
    return message->window->windowClass->proc(message->window, message->id, message->wParam,
                                              message->lParam);
}

MessageResult defaultWindowProc(WindowHandle window, std::uint32_t message, MessageParam wParam,
                                MessageParam /*lParam*/) {
    if (message == MSG_SYSKEYDOWN && wParam == KEY_F4 && window) {
        return window->windowClass->proc(window, MSG_CLOSE, 0, 0);
    }
    return 0; // paint needs nothing: X keeps no invalid region that could hold the queue up
}

void postQuitMessage(int exitCode) {
    queue.quitPending = true;
    queue.quitCode = exitCode;
}
