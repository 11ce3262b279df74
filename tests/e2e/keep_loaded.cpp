// Preloaded into pelmora by the end-to-end tests of the sanitizer build only. Closing the display
// unloads Mesa's driver, and blocks that only the driver's own data still points at then look
// leaked to the leak check at exit, with no module left to name them by, so no suppression can
// single them out. With every library left mapped until the process ends, the check reads their
// data as usual: nothing is hidden from it, our own code's leaks included.
extern "C" int dlclose(void* /*handle*/) {
    return 0;
}
