// Starts a Windows program with the swap probe (wine_probe.dll) loaded into it before its own
// code runs, and ends with the program's exit code. The program inherits this process's
// standard streams; the probe reports on standard error.
//
//   wine_launch PROBE_DLL PROGRAM
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: wine_launch PROBE_DLL PROGRAM\n");
        return 2;
    }
    const char* probe = argv[1];
    std::string commandLine = std::string("\"") + argv[2] + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(argv[2], commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                        nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "wine_launch: cannot start %s (error %lu)\n", argv[2], GetLastError());
        return 2;
    }
    // The probe's name in the program's memory, and LoadLibraryA of it queued to the main thread,
    // which runs it as it starts, before the program's own code.
    const SIZE_T size = std::strlen(probe) + 1;
    void* name =
        VirtualAllocEx(process.hProcess, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    const auto load = reinterpret_cast<PAPCFUNC>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "LoadLibraryA")));
    if (!name || !WriteProcessMemory(process.hProcess, name, probe, size, nullptr) || !load ||
        !QueueUserAPC(load, process.hThread, reinterpret_cast<ULONG_PTR>(name))) {
        std::fprintf(stderr, "wine_launch: cannot load the probe (error %lu)\n", GetLastError());
        TerminateProcess(process.hProcess, 2);
        return 2;
    }
    ResumeThread(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 2;
    GetExitCodeProcess(process.hProcess, &code);
    return static_cast<int>(code);
}
