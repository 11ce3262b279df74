// Mesa's software rasteriser keeps the stage it builds for feedback mode past the context's end
// and never frees it; that is Mesa's leak, not ours, so LeakSanitizer is told to pass over it.
// Newer Mesa builds the driver into libgallium. Without LeakSanitizer nothing calls this.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\nleak:libgallium\n";
}
