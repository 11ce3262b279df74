// A small window, message and OpenGL layer in the manner of a desktop window system: classes
// with window procedures, one message queue for the thread that makes the windows, a private
// device context per window, and OpenGL rendering contexts that draw to it. Our own types only. Two
// backends: platform_win32.cpp on Win32 and WGL, where each call is the system's call of the same
// purpose, and the x11_*.cpp files on Xlib and GLX, one connection of their own, which keep the
// same semantics on X11.
#pragma once

#include <cstdint>

struct PlatformWindow;
struct PlatformDeviceContext;
struct PlatformRenderContext;
struct PlatformIcon;
struct PlatformCursor;
struct PlatformBrush;
using WindowHandle = PlatformWindow*;
// A window's device context: its drawing surface, which has the pixel format and whose buffers
// are swapped.
using DeviceContextHandle = PlatformDeviceContext*;
using RenderContextHandle = PlatformRenderContext*; // an OpenGL rendering context
using IconHandle = PlatformIcon*;
using CursorHandle = PlatformCursor*;
using BrushHandle = PlatformBrush*;

using MessageParam = std::uintptr_t;
using MessageResult = std::intptr_t;

enum MessageId : std::uint32_t {
    MSG_NONE = 0,
    MSG_CREATE,     // sent during createWindow
    MSG_DESTROY,    // sent during destroyWindow
    MSG_CLOSE,      // a close request: close button, the window manager's close, Alt+F4
    MSG_PAINT,      // part of the window needs drawing again
    MSG_KEYDOWN,    // wParam: key code; lParam: 1 for an auto-repeat, else 0
    MSG_KEYUP,      // wParam: key code; lParam: 0, as for MSG_SYSKEYUP (a release is no repeat)
    MSG_SYSKEYDOWN, // a key pressed with Alt held; wParam: key code; lParam as for MSG_KEYDOWN
    MSG_SYSKEYUP,
    MSG_CHAR,   // from translateMessage; wParam: the character
    MSG_QUIT,   // from postQuitMessage; wParam: the exit code. Never dispatched
    MSG_SYSTEM, // any other message of the window system, with its own parameters, for
                // defaultWindowProc to handle
};

// Key codes carried by key messages. Character keys carry their unshifted character.
enum Key : MessageParam {
    KEY_RETURN = 0x0D,
    KEY_ESCAPE = 0x1B,
    KEY_SPACE = 0x20,
    KEY_F1 = 0x101, // F1 to F12 follow in order
    KEY_F4 = 0x104,
    KEY_OTHER = 0xFFFF, // a key with no code of its own here
};

struct Message {
    WindowHandle window; // null for messages to the thread, such as MSG_QUIT
    std::uint32_t id;
    MessageParam wParam;
    MessageParam lParam;
};

using WindowProc = MessageResult (*)(WindowHandle window, std::uint32_t message,
                                     MessageParam wParam, MessageParam lParam);

// Window style bits.
enum WindowStyle : std::uint32_t {
    STYLE_SYSMENU = 0x00080000u,  // a close control on the caption
    STYLE_DLGFRAME = 0x00400000u, // a fixed frame
    STYLE_BORDER = 0x00800000u,   // with STYLE_DLGFRAME: a caption showing the title
    STYLE_VISIBLE = 0x10000000u,  // shown from creation
    STYLE_POPUP = 0x80000000u,    // a top-level window with no parent
    STYLE_RESIZABLE = 0x00040000u,
};

// Window class style bits.
enum ClassStyle : std::uint32_t {
    CLASS_OWN_DEVICE_CONTEXT = 0x0020u, // each window keeps one private device context for its life
};

// The stock objects a class may show its windows with.
enum StockIcon : std::uint32_t { ICON_APPLICATION };
enum StockCursor : std::uint32_t { CURSOR_ARROW };
enum StockBrush : std::uint32_t { BRUSH_BLACK };

struct WindowClass {
    std::uint32_t style;
    WindowProc proc;
    const char* name;
    IconHandle icon;        // null: the window system's default
    CursorHandle cursor;    // over the client area; null: the window system's default
    BrushHandle background; // for the client area before anything is drawn; null: none
};

// The pixel format to ask for a device context.
enum PixelFormatFlags : std::uint32_t {
    PF_DRAW_TO_WINDOW = 0x04u,
    PF_SUPPORT_OPENGL = 0x20u,
    PF_DOUBLEBUFFER = 0x01u,
};
enum PixelType : std::uint8_t { PF_TYPE_RGBA = 0 };

struct PixelFormatRequest {
    std::uint32_t flags;
    std::uint8_t pixelType;
    std::uint8_t colorBits; // red, green and blue together, alpha excluded
    std::uint8_t alphaBits;
    std::uint8_t depthBits;
    std::uint8_t stencilBits;
    std::uint8_t accumBits;
};

// Makes sure standard input, output and error are open, each on the null device where it was
// closed, so that nothing opened later takes its place; called first of all. False if one could
// not be opened, with lastPlatformError() saying why.
bool openStandardStreams();

// The window system's own application icon, arrow cursor and black brush; null if there is none.
// Stock objects are never freed.
IconHandle loadStockIcon(StockIcon icon);
CursorHandle loadStockCursor(StockCursor cursor);
BrushHandle getStockBrush(StockBrush brush);

// Registers a window class under its name; false if the name is taken or the table is full.
bool registerWindowClass(const WindowClass& windowClass);

// Makes a window of a registered class with its outer top-left corner at (x, y) and outer size
// width x height (frame included, where the window system has one). MSG_CREATE reaches the class's
// procedure during the call. On Win32 the window is shown in this call with STYLE_VISIBLE; X11
// shows every window, once its device context has a format (setPixelFormat) or at the next poll.
// Null on failure, with lastPlatformError() saying why.
WindowHandle createWindow(const char* className, const char* title, std::uint32_t style, int x,
                          int y, int width, int height);

// Sends MSG_DESTROY to the window's procedure, then destroys the window.
void destroyWindow(WindowHandle window);

// Takes at most one message out of the queue without waiting: posted messages first, then those
// of the window system, and MSG_QUIT only once nothing else is waiting. False if none waited.
// Messages the window system sends rather than posts may reach their procedures during the call.
// A window destroyed by another program ends the run: MSG_QUIT comes with exit code 1 (unless a
// quit was already asked for), and lastPlatformError() says what happened.
bool peekMessage(Message* message);

// translateMessage and dispatchMessage take the message peekMessage gave last, as it gave it; on
// Win32 any other message is none of the system's, and left alone.

// For a key-down of a character key, posts the matching MSG_CHAR: the character the keyboard
// layout gives, Shift and the other modifiers counted.
void translateMessage(const Message* message);

// Hands a message to its window's procedure and gives its result; 0 for a message to no window.
MessageResult dispatchMessage(const Message* message);

// Default handling of a message, to be given exactly as the procedure received it: Alt+F4 and
// the window's other close commands become MSG_CLOSE, and paint requests are settled so that the
// queue can run empty. On Win32 the system's default procedure gets the message as the system
// sent it; on X11, MSG_SYSKEYDOWN of KEY_F4 sends MSG_CLOSE and everything else is answered 0.
MessageResult defaultWindowProc(WindowHandle window, std::uint32_t message, MessageParam wParam,
                                MessageParam lParam);

// Asks for MSG_QUIT with exitCode, to be taken when nothing else is waiting.
void postQuitMessage(int exitCode);

// The window's private device context.
DeviceContextHandle getDeviceContext(WindowHandle window);

// The index of the format closest to the request; 0 if there is none.
int choosePixelFormat(DeviceContextHandle deviceContext, const PixelFormatRequest* request);

// Gives the device context its format, once. X11 fixes the format (the visual) when the window is
// made, so that backend makes it here, visible, in the place createWindow asked for; on Win32 the
// window exists already.
bool setPixelFormat(DeviceContextHandle deviceContext, int formatIndex,
                    const PixelFormatRequest* request);

// A new OpenGL rendering context for the device context's format; null on failure.
RenderContextHandle createRenderContext(DeviceContextHandle deviceContext);

// Makes the rendering context current on this thread, drawing to the device context; null and
// null release the current one. X11 also asks for a swap interval of 1 where the driver allows
// it; on Win32 the driver's own setting stands.
bool makeRenderContextCurrent(DeviceContextHandle deviceContext, RenderContextHandle renderContext);

// Deletes the rendering context and all OpenGL state in it.
void deleteRenderContext(RenderContextHandle renderContext);

// Gives the window's device context back (on X11 it goes with the window, and this does nothing).
void releaseDeviceContext(WindowHandle window, DeviceContextHandle deviceContext);

// Shows the frame just drawn to the device context.
void swapBuffers(DeviceContextHandle deviceContext);

// Gives up the processor for about that many milliseconds.
void sleepMilliseconds(unsigned milliseconds);

// Why the latest failed call of this layer failed, in the window system's words.
const char* lastPlatformError();

// What the program says when the window system takes away for good what its run needs, so that
// nothing can be drawn, taken or released any more: on X11, the connection (its server ends or
// the connection breaks), or the window OpenGL draws in (another client destroys it, and the
// driver would draw on into buffers of no size). The layer calls the handler with why, flushes
// the standard streams and ends the process with exit code 1; where the run knew of the loss
// already (peekMessage said so), it ends it the same without calling the handler again. Win32
// takes none of this away from a process, and never calls it.
using LostHandler = void (*)(const char* why);
void setLostHandler(LostHandler handler);
