// A test-only preload for leak checks: dlclose does nothing, so that libraries unloaded before
// the leak report (SDL unloads the GL driver at shutdown) keep their symbols and every frame of a
// leak's stack still has a name. Without it those frames show as "???", and any suppression for
// them would have to be broad enough to hide our own leaks too.
extern "C" int dlclose(void* /*handle*/) {
    return 0;
}
