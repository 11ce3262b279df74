// X errors, where SDL runs on X11: Xlib would print them and end the process. Errors about our
// own windows once they are gone stay quiet, as do those about the manager's windows while the
// watching connection looks at them (they may go at any moment); errors of requests made under an
// ErrorTrap are kept for the trap to report, and the rest go to the handler that was in place.
#pragma once

#include <cstddef>

struct _XDisplay;

namespace x11 {

// Whether the id names one of our windows that another client destroyed, marking it so; called
// from inside Xlib, so it may make no X request.
using WindowGoneCheck = bool (*)(unsigned long id);

// Takes over X errors on every connection of the process; watching is the watching connection.
void takeErrors(_XDisplay* watching, WindowGoneCheck windowGone);

// Gives X errors back to the handler that was in place.
void giveErrorsBack();

// Tells the traps which connection SDL's windows use, so that they can wait for its answers.
void setSdlConnection(_XDisplay* display);

// While one lives, the watching connection may ask about windows of other clients that may be
// gone by then (the manager's frame, its check window): an error saying the window named nothing
// is the answer, not a fault. Its end waits until every request made meanwhile is answered.
class OthersMayBeGone {
  public:
    OthersMayBeGone();
    ~OthersMayBeGone();
    OthersMayBeGone(const OthersMayBeGone&) = delete;
    OthersMayBeGone& operator=(const OthersMayBeGone&) = delete;
};

// While one is armed, X errors are kept instead of ending the process. Arming waits for every
// earlier request to be answered, so that an older error is not taken for a trapped one. Traps
// nest: an inner one keeps only what comes while it is armed, and the outer one goes on after it.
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
    void keep(_XDisplay* display, int errorCode, int requestCode, int minorCode);

  private:
    ErrorTrap* outer_;
    bool trapped_;
    int errorCode_, requestCode_, minorCode_;
    _XDisplay* errorDisplay_;
};

} // namespace x11
