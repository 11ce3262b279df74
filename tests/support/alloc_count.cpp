/*
 * Puts counting in front of glibc's allocator: the replacements pass the requested size to record,
 * then forward to the __libc_ functions, while free forwards uncounted. start points the calling
 * thread's counting and the process-wide active at one tally. record walks the stack to find an
 * owner on the counting thread, and on other threads only bumps a shared counter. stop clears both
 * pointers, so it must run on the thread that called start, and the tally must live until then.
 */
#include "support/alloc_count.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <malloc.h>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace allocs {
namespace {

constexpr int STACK_DEPTH = 12;

// Initial-exec: read straight from the thread's block, never through __tls_get_addr, which may
// allocate, in a preloaded copy too.
__attribute__((tls_model("initial-exec"))) thread_local Tally* counting =
    nullptr;                                                                 // counting thread
__attribute__((tls_model("initial-exec"))) thread_local bool inside = false; // while recording one
std::atomic<Tally*> active{nullptr}; // for allocations on every other thread

const link_map* mainProgram = nullptr; // our own code

bool contains(const char* text, const char* part) {
    return std::strstr(text, part) != nullptr;
}

// Searches the whole path, directories included, and the first match wins, so the order of the
// tests matters: libGLX goes to GL.
Owner ownerOf(const char* object) {
    if (contains(object, "libode")) {
        return ODE;
    }
    if (contains(object, "libGL") || contains(object, "libglapi") || contains(object, "dri") ||
        contains(object, "libgallium") || contains(object, "libLLVM") ||
        contains(object, "libOpenGL")) {
        return GL;
    }
    if (contains(object, "libSDL2")) {
        return SDL;
    }
    if (contains(object, "libX") || contains(object, "libxcb")) {
        return X11;
    }
    return OTHER;
}

// The runtimes pass allocations on for their callers (operator new, strdup, fopen...).
bool isRuntime(const char* object) {
    return contains(object, "libc.so") || contains(object, "libstdc++") ||
           contains(object, "libgcc_s") || contains(object, "ld-linux");
}

// Kept out of line so that it stays frame 0, which the loop's start at frame 2 relies on.
__attribute__((noinline)) void record(std::size_t size) {
    Tally* tally = counting;
    if (!tally) {
        if (Tally* shared = active.load(std::memory_order_relaxed)) {
            // Atomic because several threads may add at once; relaxed is enough for a bare count.
            __atomic_fetch_add(&shared->otherThreads, 1, __ATOMIC_RELAXED);
        }
        return;
    }
    // Looking up the stack may itself allocate and come back here; this ends the recursion and
    // leaves such blocks uncounted.
    if (inside) {
        return;
    }
    inside = true;
    void* stack[STACK_DEPTH];
    const int depth = backtrace(stack, STACK_DEPTH);
    Owner owner = OTHER;
    // Frame 0 is here, frame 1 the replaced allocation function.
    for (int i = 2; i < depth; ++i) {
        Dl_info info{};
        link_map* object = nullptr;
        if (!dladdr1(stack[i], &info, reinterpret_cast<void**>(&object), RTLD_DL_LINKMAP) ||
            !info.dli_fname) {
            continue;
        }
        // Compared by link map, so the name the program was started under does not matter.
        if (object == mainProgram) {
            owner = OURS;
            break;
        }
        if (!isRuntime(info.dli_fname)) {
            owner = ownerOf(info.dli_fname);
            break;
        }
    }
    // Still OTHER if no frame within STACK_DEPTH settled it.
    ++tally->count[owner];
    tally->bytes[owner] += static_cast<long>(size);
    inside = false;
}

} // namespace

void start(Tally& tally) {
    // Done once, before counting is set, so the warm-up's own allocations are not charged to the
    // tally.
    if (!mainProgram) {
        // The first object of the process's list is the program itself, with or without this
        // file linked into it.
        mainProgram = _r_debug.r_map;
        void* warm[2];
        backtrace(warm, 2); // loads the unwinder now, not while counting
    }
    counting = &tally;
    active.store(&tally, std::memory_order_relaxed);
}

void stop() {
    active.store(nullptr, std::memory_order_relaxed);
    counting = nullptr;
}

// Ends with stop, which would end a count already running, so call it before start. The volatile
// pointers keep the compiler from dropping the unused allocations.
bool selfCheck() {
    Tally tally;
    start(tally);
    void* volatile block = std::malloc(24);
    std::free(block);
    int* volatile number = new int(1);
    delete number;
    stop();
    long counted = 0;
    for (long count : tally.count) {
        counted += count;
    }
    return counted >= 2;
}

} // namespace allocs

extern "C" {

void* malloc(std::size_t size) noexcept {
    allocs::record(size);
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    // Charged as one block: 10 items of 8 bytes add 80.
    allocs::record(count * size);
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size) noexcept {
    // Size 0 asks for no new block. Otherwise the full new size is charged: growing 100 bytes to
    // 150 adds 150.
    if (size) {
        allocs::record(size);
    }
    return __libc_realloc(pointer, size);
}

void free(void* pointer) noexcept {
    __libc_free(pointer);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    allocs::record(size);
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    allocs::record(size);
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept {
    allocs::record(size);
    void* block = __libc_memalign(alignment, size);
    if (!block) {
        // Failure is told by the return value, and *result is left untouched.
        return ENOMEM;
    }
    *result = block;
    return 0;
}
}
