// Libraries stay loaded for the life of the test process: SDL unloads the GL driver when its last
// window goes, and the leak checker then no longer sees the driver's own globals, so what they
// still point to would be reported as leaked, from frames that have lost their names.
extern "C" int dlclose(void* /*handle*/) {
    return 0;
}
