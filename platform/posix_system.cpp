// What the layer needs of a POSIX system beside the window system: the standard streams and the
// sleep.
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/x11_window.h"

bool openStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // open takes the lowest free descriptor, which is this one, as those below are open.
        if (open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) {
            x11::setError("cannot open /dev/null in place of a closed standard stream (%s)",
                          std::strerror(errno));
            return false;
        }
    }
    return true;
}

void sleepMilliseconds(unsigned milliseconds) {
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal that interrupts it leaves the rest to sleep.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
