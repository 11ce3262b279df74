// For leak checks only, linked into a test or preloaded into the program: dlclose does nothing,
// so libraries unloaded before the leak report (GLX unloads the GL driver as the X connection
// closes) keep their data and symbols. Without it, blocks that only the driver still points to
// look leaked, from frames shown as "???", and any suppression for them would be broad enough to
// hide ours too.
extern "C" int dlclose(void* /*handle*/) {
    return 0;
}
