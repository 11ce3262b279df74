// The swap probe for Windows programs, loaded into them by wine_launch before their own code
// runs: it takes the program's import of SwapBuffers and reports on standard error, as the Linux
// probe does, the first swap, and after PELMORA_PROBE_SECONDS from it the count of swaps and the
// last one (nanoseconds of the performance counter), then asks the window to close (WM_CLOSE, as
// its close button ends up doing), so that the program shuts down by its own path. At the first
// swap it reports the view that frame was drawn with, as the Linux probe does: the viewport
// ("view.viewport.N": x, y, width, height) and the projection matrix ("view.projection.N",
// column-major, in billionths). With
// PELMORA_PROBE_EXIT_AT_FIRST_SWAP the process ends as soon as the first swap returns. As the
// process ends it reports the peak working set. Lines are "key value". The program itself is not
// changed.
#include <windows.h>

#include <GL/gl.h>
#include <psapi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using SwapFunction = BOOL(WINAPI*)(HDC);
SwapFunction realSwap = nullptr;

void report(const char* text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written,
              nullptr);
}

void report(const char* key, long long value) {
    char line[96];
    std::snprintf(line, sizeof line, "%s %lld\n", key, value);
    report(line);
}

long long nowNs() {
    LARGE_INTEGER counter{};
    LARGE_INTEGER frequency{};
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<long long>(static_cast<double>(counter.QuadPart) * 1e9 /
                                  static_cast<double>(frequency.QuadPart));
}

// The current context's viewport and projection matrix.
void reportView() {
    GLint viewport[4] = {};
    GLdouble projection[16] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    char key[64];
    for (int i = 0; i < 4; ++i) {
        std::snprintf(key, sizeof key, "view.viewport.%d", i);
        report(key, viewport[i]);
    }
    for (int i = 0; i < 16; ++i) {
        std::snprintf(key, sizeof key, "view.projection.%d", i);
        report(key, std::llround(projection[i] * 1e9));
    }
}

BOOL WINAPI probeSwap(HDC surface) {
    static const long long runFor = [] {
        const char* text = std::getenv("PELMORA_PROBE_SECONDS");
        return text ? static_cast<long long>(std::atof(text) * 1e9) : 0LL;
    }();
    static long long first = 0;
    static long long swaps = 0;
    static bool closing = false;

    const BOOL result = realSwap(surface);
    const long long now = nowNs();
    if (++swaps == 1) {
        first = now;
        report("first_swap_ns", now);
        reportView();
        if (std::getenv("PELMORA_PROBE_EXIT_AT_FIRST_SWAP")) {
            ExitProcess(0);
        }
    }
    if (!closing && runFor > 0 && now - first >= runFor) {
        closing = true;
        report("swaps", swaps);
        report("last_swap_ns", now);
        PostMessageA(WindowFromDC(surface), WM_CLOSE, 0, 0);
    }
    return result;
}

// Points the program's import of GDI32's SwapBuffers at probeSwap.
bool takeSwapImport() {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         library->Name; ++library) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + library->Name), "gdi32.dll") != 0) {
            continue;
        }
        auto* name = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
        auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        for (; name->u1.AddressOfData; ++name, ++slot) {
            if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) {
                continue;
            }
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "SwapBuffers") != 0) {
                continue;
            }
            DWORD protection = 0;
            VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE,
                           &protection);
            realSwap = reinterpret_cast<SwapFunction>(slot->u1.Function);
            slot->u1.Function = reinterpret_cast<ULONG_PTR>(&probeSwap);
            VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, protection, &protection);
            return true;
        }
    }
    return false;
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH && !takeSwapImport()) {
        report("probe_error 1\n");
    }
    if (reason == DLL_PROCESS_DETACH) {
        PROCESS_MEMORY_COUNTERS counters{};
        counters.cb = sizeof counters;
        if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
            report("peak_rss_kb", static_cast<long long>(counters.PeakWorkingSetSize / 1024));
        }
    }
    return TRUE;
}
