// A stand-in window manager: one of the tests' own, playing the kinds of manager the program must
// cope with where no packaged manager does it on demand. It reparents each window it takes on into
// a frame window with the room given around it, the server grabbed meanwhile, as managers do; says
// the frame in the window's _NET_FRAME_EXTENTS; and places the frame's corner where the window
// asked to be (north-west gravity).
//
//   stand_in_wm [OPTION]...
//     --frame L,R,T,B    the room the frame takes on each side; 5,5,23,5 by default
//     --border N         makes no frame window and publishes no extents: gives each window an X
//                        border N pixels wide instead, as tiling managers do
//     --answer           offers to tell the frame before the window is shown, and answers at once
//     --answer-late MS   offers it; marks every new window with extents of nothing, and when asked
//                        takes them away first, and answers MS milliseconds later
//     --destroy-asked    offers it, and destroys the window it is asked about instead
//     --mute             offers it and never answers, as a manager that is stuck or busy: maps
//                        the windows that ask to be mapped (without that nothing could ever be
//                        seen) and does nothing else, no frame, no extents, no configure request
//                        carried out; it does not list _NET_FRAME_EXTENTS
//     --created-extents  offers it; writes each window's extents as the window is created, and
//                        again only where they changed, so that the request finds them written
//                        already; makes no frame window, but moves the window by the frame's room
//                        (compiz with its decorator)
//     --hints WHEN       when it reads a window's size hints, by which it turns down a request for
//                        another size of a window of one size: "changed" (whenever they change;
//                        the default), "refused" (as it takes the window on, and again once it has
//                        turned a request down) or "taken" (only as it takes the window on)
//
// Commands, one a line on standard input:
//     frame L,R,T,B      a new frame for every window, as a new theme makes it, and its extents
//     quiet              from now on it writes no extents, though it still lists them as supported
//     hints WHEN         from now on it reads the size hints WHEN, as --hints says
//     restart MS [client]
//                        gives every window up as a manager does that ends (each back on the root
//                        at its frame's corner, or with client where its client area was, as i3
//                        leaves them; the extents left behind), ends its connection, and MS
//                        milliseconds later starts again, a new manager taking them on
//
// On standard output, one line each as it happens: "ready" once it manages the screen,
// "framed WINDOW WIDTHxHEIGHT" as it takes a window on, "request WINDOW WIDTHxHEIGHT" for every
// request to resize a window it manages, followed by "refused" if it turned it down, and "gone"
// when it has given its windows up; with --mute, "frame-extents-asked WINDOW MS" for a
// _NET_REQUEST_FRAME_EXTENTS message about WINDOW and "map-asked WINDOW MS" as WINDOW asks to be
// mapped (and is, at once), MS the steady clock's milliseconds as it read the request. Once
// standard input closes it takes no more commands and manages on until it is ended. Exits 1 with
// a message if another manager runs.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <poll.h>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/x_client.h"

namespace {

enum class Asked { NOT_OFFERED, ANSWER, ANSWER_LATE, DESTROY, MUTE };
enum class Hints { CHANGED, REFUSED, TAKEN };

struct Options {
    std::array<long, 4> frame{5, 5, 23, 5}; // left, right, top, bottom
    Asked asked = Asked::NOT_OFFERED;
    long lateMs = 0;
    Hints hints = Hints::CHANGED;
    bool quiet = false; // writes no extents
    int border = 0;     // the X border it gives windows in place of a frame window; 0: none
    bool createdExtents = false; // writes extents as windows are created; makes no frame window
};

struct Client {
    Window frame;
    int width, height; // the window's own size
    int fixedWidth;    // the one size its hints allow, as last read; 0: any size
    int fixedHeight;
    int ownUnmaps; // unmaps still to come that its reparenting makes, not the window's own
};

struct Manager {
    Display* display = nullptr;
    Window root = 0;
    Window check = 0;
    std::map<Window, Client> clients;
};

Options options;
Manager manager;

void say(const char* format, Window window, int width, int height) {
    std::printf(format, window, width, height);
    std::fflush(stdout);
}

// A request as it is read, with the steady clock's milliseconds.
void sayAsked(const char* what, Window window) {
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    std::printf("%s 0x%lx %lld\n", what, window, now);
    std::fflush(stdout);
}

Atom atom(const char* name) {
    return xclient::atom(manager.display, name);
}

void setExtents(Window window, const std::array<long, 4>& extents) {
    if (options.quiet || options.border > 0) {
        return;
    }
    xclient::setLongs(manager.display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL,
                      {extents.begin(), extents.end()});
}

// Writes the extents only where the window has others, as compiz does.
void setChangedExtents(Window window, const std::array<long, 4>& extents) {
    if (xclient::longs(manager.display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL) !=
        std::vector<long>(extents.begin(), extents.end())) {
        setExtents(window, extents);
    }
}

void readHints(Window window, Client* client) {
    if (!xclient::fixedSize(manager.display, window, &client->fixedWidth, &client->fixedHeight)) {
        client->fixedWidth = client->fixedHeight = 0;
    }
}

// The window's word of where it is, as a manager sends it after it moved or framed it.
void sendPlace(Window window, const Client& client) {
    XWindowAttributes frame{};
    if (!XGetWindowAttributes(manager.display, client.frame != 0 ? client.frame : window, &frame)) {
        return;
    }
    XEvent event{};
    event.xconfigure.type = ConfigureNotify;
    event.xconfigure.event = window;
    event.xconfigure.window = window;
    event.xconfigure.x = frame.x + (client.frame != 0 ? static_cast<int>(options.frame[0]) : 0);
    event.xconfigure.y = frame.y + (client.frame != 0 ? static_cast<int>(options.frame[2]) : 0);
    event.xconfigure.border_width = client.frame != 0 ? 0 : options.border;
    event.xconfigure.width = client.width;
    event.xconfigure.height = client.height;
    XSendEvent(manager.display, window, False, StructureNotifyMask, &event);
}

void placeInFrame(Window window, Client* client) {
    if (client->frame == 0) {
        return;
    }
    const auto& f = options.frame;
    XResizeWindow(manager.display, client->frame,
                  static_cast<unsigned>(client->width + f[0] + f[1]),
                  static_cast<unsigned>(client->height + f[2] + f[3]));
    XMoveWindow(manager.display, window, static_cast<int>(f[0]), static_cast<int>(f[2]));
    setExtents(window, f);
}

void takeOn(Window window) {
    if (manager.clients.count(window) != 0) {
        return;
    }
    Display* display = manager.display;
    XGrabServer(display);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.override_redirect) {
        XUngrabServer(display);
        return;
    }
    Client client{};
    client.width = attributes.width;
    client.height = attributes.height;
    readHints(window, &client);
    if (options.border > 0 || options.createdExtents) {
        XSelectInput(display, window, PropertyChangeMask | StructureNotifyMask);
        if (options.createdExtents) {
            // The frame's corner where the window asked to be, the window inside it.
            setChangedExtents(window, options.frame);
            XMoveWindow(display, window, attributes.x + static_cast<int>(options.frame[0]),
                        attributes.y + static_cast<int>(options.frame[2]));
        } else {
            XSetWindowBorderWidth(display, window, static_cast<unsigned>(options.border));
        }
        XMapWindow(display, window);
        manager.clients[window] = client;
        XUngrabServer(display);
        XSync(display, False);
        say("framed 0x%lx %dx%d\n", window, client.width, client.height);
        return;
    }
    const auto& f = options.frame;
    // With the north-west gravity, the frame's corner goes where the window's was.
    client.frame =
        XCreateSimpleWindow(display, manager.root, attributes.x, attributes.y,
                            static_cast<unsigned>(client.width + f[0] + f[1]),
                            static_cast<unsigned>(client.height + f[2] + f[3]), 0, 0, 0x808080);
    XSelectInput(display, client.frame, SubstructureRedirectMask | SubstructureNotifyMask);
    XSelectInput(display, window, PropertyChangeMask | StructureNotifyMask);
    XAddToSaveSet(display, window);
    XSetWindowBorderWidth(display, window, 0);
    // Reparenting a window that is shown unmaps it first.
    client.ownUnmaps = attributes.map_state != IsUnmapped ? 1 : 0;
    XReparentWindow(display, window, client.frame, static_cast<int>(f[0]), static_cast<int>(f[2]));
    setExtents(window, f);
    XMapWindow(display, window);
    XMapWindow(display, client.frame);
    manager.clients[window] = client;
    sendPlace(window, client);
    XUngrabServer(display);
    XSync(display, False);
    say("framed 0x%lx %dx%d\n", window, client.width, client.height);
}

// The window is gone, or withdrawn: its frame goes, and a withdrawn window goes back on the
// root first.
void giveUp(Window window, bool withdrawn) {
    const auto found = manager.clients.find(window);
    if (found == manager.clients.end()) {
        return;
    }
    if (found->second.frame == 0) {
        manager.clients.erase(found);
        return;
    }
    if (withdrawn) {
        XWindowAttributes frame{};
        XGetWindowAttributes(manager.display, found->second.frame, &frame);
        XReparentWindow(manager.display, window, manager.root, frame.x, frame.y);
        XRemoveFromSaveSet(manager.display, window);
    }
    XDestroyWindow(manager.display, found->second.frame);
    manager.clients.erase(found);
}

void configure(const XConfigureRequestEvent& request) {
    Display* display = manager.display;
    const auto found = manager.clients.find(request.window);
    if (found == manager.clients.end()) {
        // Not shown yet: carried out as asked.
        XWindowChanges changes{};
        changes.x = request.x;
        changes.y = request.y;
        changes.width = request.width;
        changes.height = request.height;
        changes.border_width = request.border_width;
        changes.sibling = request.above;
        changes.stack_mode = request.detail;
        XConfigureWindow(display, request.window, static_cast<unsigned>(request.value_mask),
                         &changes);
        return;
    }
    Client& client = found->second;
    if ((request.value_mask & (CWX | CWY)) != 0) {
        const Window moved = client.frame != 0 ? client.frame : request.window;
        XWindowAttributes frame{};
        XGetWindowAttributes(display, moved, &frame);
        XMoveWindow(display, moved, (request.value_mask & CWX) ? request.x : frame.x,
                    (request.value_mask & CWY) ? request.y : frame.y);
    }
    if ((request.value_mask & (CWWidth | CWHeight)) != 0) {
        const int width = (request.value_mask & CWWidth) ? request.width : client.width;
        const int height = (request.value_mask & CWHeight) ? request.height : client.height;
        say("request 0x%lx %dx%d\n", request.window, width, height);
        if (client.fixedWidth != 0 &&
            (width != client.fixedWidth || height != client.fixedHeight)) {
            say("refused 0x%lx %dx%d\n", request.window, width, height);
            if (options.hints == Hints::REFUSED) {
                readHints(request.window, &client);
            }
        } else {
            client.width = width;
            client.height = height;
            XResizeWindow(display, request.window, static_cast<unsigned>(width),
                          static_cast<unsigned>(height));
            placeInFrame(request.window, &client);
        }
    }
    sendPlace(request.window, client);
}

void answer(Window window) {
    switch (options.asked) {
    case Asked::ANSWER:
        if (options.createdExtents) {
            setChangedExtents(window, options.frame);
        } else {
            setExtents(window, options.frame);
        }
        break;
    case Asked::ANSWER_LATE:
        XDeleteProperty(manager.display, window, atom("_NET_FRAME_EXTENTS"));
        XSync(manager.display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(options.lateMs));
        setExtents(window, options.frame);
        break;
    case Asked::DESTROY:
        XDestroyWindow(manager.display, window);
        break;
    case Asked::MUTE:
        sayAsked("frame-extents-asked", window);
        break;
    case Asked::NOT_OFFERED:
        break;
    }
}

struct FrameRequest {
    Window window;
    Atom type;
};

// Called by Xlib with the connection locked: it may make no request.
Bool isFrameRequestFor(Display* /*display*/, XEvent* event, XPointer wanted) {
    const auto* request = reinterpret_cast<const FrameRequest*>(wanted);
    return event->type == ClientMessage && event->xclient.window == request->window &&
                   event->xclient.message_type == request->type
               ? True
               : False;
}

// Extents of nothing on a window just made, written before it can ask for its frame: with the
// server grabbed, the window's requests so far answered and none taken after. A window that has
// asked already is not marked (extents written after its request would be the answer to it), and
// its request stays to be answered next.
void markUnframed(Window window) {
    Display* display = manager.display;
    XGrabServer(display);
    XSync(display, False);
    FrameRequest request{window, atom("_NET_REQUEST_FRAME_EXTENTS")};
    XEvent asked{};
    const bool already =
        XCheckIfEvent(display, &asked, isFrameRequestFor, reinterpret_cast<XPointer>(&request));
    if (!already) {
        setExtents(window, {0, 0, 0, 0});
    }
    XUngrabServer(display);
    XFlush(display);
    if (already) {
        XPutBackEvent(display, &asked);
    }
}

// As a manager that is stuck: what asks to be mapped is, and nothing else is done.
void handleMute(const XEvent& event) {
    if (event.type == MapRequest) {
        sayAsked("map-asked", event.xmaprequest.window);
        XMapWindow(manager.display, event.xmaprequest.window);
        XFlush(manager.display);
    } else if (event.type == ClientMessage &&
               event.xclient.message_type == atom("_NET_REQUEST_FRAME_EXTENTS")) {
        answer(event.xclient.window);
    }
}

void handle(const XEvent& event) {
    if (options.asked == Asked::MUTE) {
        handleMute(event);
        return;
    }
    switch (event.type) {
    case MapRequest:
        takeOn(event.xmaprequest.window);
        break;
    case ConfigureRequest:
        configure(event.xconfigurerequest);
        break;
    case CreateNotify:
        if (event.xcreatewindow.parent != manager.root || event.xcreatewindow.override_redirect ||
            event.xcreatewindow.window == manager.check) {
            break;
        }
        if (options.asked == Asked::ANSWER_LATE) {
            markUnframed(event.xcreatewindow.window);
        } else if (options.createdExtents) {
            setChangedExtents(event.xcreatewindow.window, options.frame);
        }
        break;
    case UnmapNotify: {
        const auto found = manager.clients.find(event.xunmap.window);
        if (event.xunmap.event != event.xunmap.window || event.xunmap.send_event ||
            found == manager.clients.end()) {
            break;
        }
        if (found->second.ownUnmaps > 0) {
            --found->second.ownUnmaps;
        } else {
            giveUp(event.xunmap.window, true);
        }
        break;
    }
    case DestroyNotify:
        giveUp(event.xdestroywindow.window, false);
        break;
    case PropertyNotify:
        if (event.xproperty.atom == XA_WM_NORMAL_HINTS && options.hints == Hints::CHANGED) {
            const auto found = manager.clients.find(event.xproperty.window);
            if (found != manager.clients.end()) {
                readHints(event.xproperty.window, &found->second);
            }
        }
        break;
    case ClientMessage:
        if (event.xclient.message_type == atom("_NET_REQUEST_FRAME_EXTENTS")) {
            answer(event.xclient.window);
        }
        break;
    default:
        break;
    }
}

// Takes the screen on, on a connection of its own, or on the one given, already open.
bool start(Display* opened = nullptr) {
    manager.display = opened ? opened : xclient::open("stand_in_wm");
    if (!manager.display) {
        std::fprintf(stderr, "stand_in_wm: cannot open the display\n");
        return false;
    }
    Display* display = manager.display;
    manager.root = DefaultRootWindow(display);
    // Only one client may take the redirection: the server refuses a second manager.
    XSelectInput(display, manager.root,
                 SubstructureRedirectMask | SubstructureNotifyMask | PropertyChangeMask);
    if (!xclient::sync(display)) {
        std::fprintf(stderr, "stand_in_wm: another window manager runs\n");
        return false;
    }
    manager.check = XCreateSimpleWindow(display, manager.root, -10, -10, 1, 1, 0, 0, 0);
    const long check = static_cast<long>(manager.check);
    xclient::setLongs(display, manager.check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {check});
    xclient::setLongs(display, manager.root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {check});
    std::vector<long> supported{static_cast<long>(atom("_NET_SUPPORTING_WM_CHECK"))};
    if (options.border == 0 && options.asked != Asked::MUTE) {
        supported.push_back(static_cast<long>(atom("_NET_FRAME_EXTENTS")));
    }
    if (options.asked != Asked::NOT_OFFERED) {
        supported.push_back(static_cast<long>(atom("_NET_REQUEST_FRAME_EXTENTS")));
    }
    xclient::setLongs(display, manager.root, "_NET_SUPPORTED", XA_ATOM, supported);
    // The windows shown before it started.
    xclient::Tree top{};
    if (options.asked != Asked::MUTE && xclient::tree(display, manager.root, &top)) {
        for (const Window window : top.children) {
            XWindowAttributes attributes{};
            if (window != manager.check && XGetWindowAttributes(display, window, &attributes) &&
                attributes.map_state == IsViewable && !attributes.override_redirect) {
                takeOn(window);
            }
        }
    }
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);
    return true;
}

// As a manager that ends: every window back on the root where its frame's corner was (or, with
// atClient, where its client area was), its frame gone; the windows' extents stay as they were.
void stop(bool atClient) {
    Display* display = manager.display;
    for (const auto& [window, client] : manager.clients) {
        if (client.frame == 0) {
            continue;
        }
        XWindowAttributes frame{};
        XGetWindowAttributes(display, client.frame, &frame);
        xclient::Geometry at{frame.x, frame.y, 0, 0, false};
        if (atClient) {
            xclient::geometry(display, window, &at);
        }
        XReparentWindow(display, window, manager.root, at.x, at.y);
        XRemoveFromSaveSet(display, window);
        XDestroyWindow(display, client.frame);
    }
    XSync(display, False);
    xclient::close(display);
    manager = Manager{};
    std::printf("gone\n");
    std::fflush(stdout);
}

bool parseHints(std::string_view when, Hints* hints) {
    if (when == "changed") {
        *hints = Hints::CHANGED;
    } else if (when == "refused") {
        *hints = Hints::REFUSED;
    } else if (when == "taken") {
        *hints = Hints::TAKEN;
    } else {
        return false;
    }
    return true;
}

bool parseFrame(const char* text, std::array<long, 4>* frame) {
    return std::sscanf(text, "%ld,%ld,%ld,%ld", &(*frame)[0], &(*frame)[1], &(*frame)[2],
                       &(*frame)[3]) == 4;
}

bool command(const std::string& line) {
    if (line.rfind("frame ", 0) == 0) {
        if (!parseFrame(line.c_str() + 6, &options.frame)) {
            return false;
        }
        for (auto& [window, client] : manager.clients) {
            placeInFrame(window, &client);
            sendPlace(window, client);
        }
        XSync(manager.display, False);
        return true;
    }
    if (line == "quiet") {
        options.quiet = true;
        return true;
    }
    if (line.rfind("hints ", 0) == 0) {
        return parseHints(line.c_str() + 6, &options.hints);
    }
    if (line.rfind("restart ", 0) == 0) {
        char* rest = nullptr;
        const long gap = std::strtol(line.c_str() + 8, &rest, 10);
        const std::string_view where = rest;
        if (where != "" && where != " client") {
            return false;
        }
        // The new connection is opened first, so that the gap is the one asked for, not the time
        // a loaded machine takes to connect.
        Display* next = xclient::open("stand_in_wm");
        stop(where == " client");
        std::this_thread::sleep_for(std::chrono::milliseconds(gap));
        return start(next);
    }
    return false;
}

bool parseOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (option == "--frame" && value && parseFrame(value, &options.frame)) {
            ++i;
        } else if (option == "--border" && value) {
            options.border = static_cast<int>(std::strtol(value, nullptr, 10));
            ++i;
        } else if (option == "--answer") {
            options.asked = Asked::ANSWER;
        } else if (option == "--answer-late" && value) {
            options.asked = Asked::ANSWER_LATE;
            options.lateMs = std::strtol(value, nullptr, 10);
            ++i;
        } else if (option == "--destroy-asked") {
            options.asked = Asked::DESTROY;
        } else if (option == "--mute") {
            options.asked = Asked::MUTE;
        } else if (option == "--created-extents") {
            options.asked = Asked::ANSWER;
            options.createdExtents = true;
        } else if (option == "--hints" && value && parseHints(value, &options.hints)) {
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (!parseOptions(argc, argv)) {
        std::fprintf(stderr, "stand_in_wm: bad option; see its source for the options\n");
        return 1;
    }
    // Windows come and go under a manager: an error about one that is gone is no fault here.
    const xclient::IgnoreVanishedWindows ignored;
    if (!start()) {
        return 1;
    }
    std::string pending;
    bool listening = true; // standard input still open
    for (;;) {
        while (XPending(manager.display) > 0) {
            XEvent event;
            XNextEvent(manager.display, &event);
            handle(event);
        }
        std::array<pollfd, 2> wake{pollfd{ConnectionNumber(manager.display), POLLIN, 0},
                                   pollfd{listening ? STDIN_FILENO : -1, POLLIN, 0}};
        if (poll(wake.data(), wake.size(), -1) < 0) {
            return 1;
        }
        if ((wake[1].revents & (POLLIN | POLLHUP)) != 0) {
            std::array<char, 256> buffer{};
            const ssize_t got = read(STDIN_FILENO, buffer.data(), buffer.size());
            if (got <= 0) {
                listening = false; // no more commands; it goes on managing until it is ended
                continue;
            }
            pending.append(buffer.data(), static_cast<std::size_t>(got));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (!command(line)) {
                    std::fprintf(stderr, "stand_in_wm: cannot do '%s'\n", line.c_str());
                    return 1;
                }
            }
        }
    }
}
