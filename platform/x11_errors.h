// X errors on the backend's connection: Xlib would print them and end the process. Errors about
// our own windows once another client destroyed them mark those windows lost and stay quiet, as do
// those about the manager's windows while the frame is looked at (they may go at any moment);
// errors of requests made under an ErrorTrap are kept for the trap to report; any other is kept
// as the run's fault, for the message poll to end the run with.
#pragma once

#include <cstddef>

// Xlib's display; the tests include this header beside names Xlib's macros would take.
struct _XDisplay;

namespace x11 {

// Whether the id names one of our windows, marking it lost; called from inside Xlib, so it may
// make no X request.
using WindowGoneCheck = bool (*)(unsigned long id);

// Takes over X errors; once, as the connection opens.
void takeErrors(_XDisplay* display, WindowGoneCheck windowGone);

// Gives X errors back to the handler that was in place; as the connection closes.
void giveErrorsBack();

// The first X error since the last call that no one expected, described in text; false if there
// was none.
bool takeUnexpected(char* text, std::size_t size);

// While one lives, the connection may ask about windows of other clients that may be gone by then
// (the manager's frame, its check window): an error saying the window names nothing is the
// answer, not a fault. Its end waits until every request made meanwhile is answered.
class OthersMayBeGone {
  public:
    OthersMayBeGone();
    ~OthersMayBeGone();
    OthersMayBeGone(const OthersMayBeGone&) = delete;
    OthersMayBeGone& operator=(const OthersMayBeGone&) = delete;
};

// While one is armed, X errors are kept instead of ending the run. Arming waits for every earlier
// request to be answered, so that an older error is not taken for a trapped one. Traps nest: an
// inner one keeps only what comes while it is armed, and the outer one goes on after it.
class ErrorTrap {
  public:
    ErrorTrap();
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits until the server has answered every request so far; true if one of those made since
    // arming was refused, with the first refusal described in text.
    bool failed(char* text, std::size_t size) const;

    // For the handler: keeps an error, the first only.
    void keep(int errorCode, int requestCode, int minorCode);

  private:
    ErrorTrap* outer_;
    bool trapped_;
    int errorCode_, requestCode_, minorCode_;
};

} // namespace x11
