// Linked with -Wl,--wrap=execv into the test programs of a build for another machine, whose death
// tests start a fresh copy of the program (GoogleTest's "threadsafe" style calls execv on its own
// argv[0]): the copy is started through the emulator, as the program itself was. It runs in the
// child that GoogleTest clones, on a stack of one page, so it allocates nothing.
#include <cerrno>
#include <cstddef>
#include <unistd.h>

#include "emulator.h"

extern "C" int __real_execv(const char* path, char* const argv[]);

extern "C" int __wrap_execv(const char* path, char* const argv[]) {
    static const char* const EMULATOR[] = {PELMORA_EMULATOR_WORDS nullptr};
    if (!EMULATOR[0]) {
        return __real_execv(path, argv);
    }
    constexpr std::size_t MOST = 64;
    const char* words[MOST];
    std::size_t count = 0;
    for (const char* const* word = EMULATOR; *word; ++word) {
        words[count++] = *word;
    }
    words[count++] = path;
    for (char* const* argument = argv + 1; *argument; ++argument) {
        if (count + 1 == MOST) {
            errno = E2BIG;
            return -1;
        }
        words[count++] = *argument;
    }
    words[count] = nullptr;
    return __real_execv(EMULATOR[0], const_cast<char* const*>(words));
}
