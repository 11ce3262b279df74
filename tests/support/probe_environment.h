// The environment of a program run under the probe (program_probe.cpp), for the tests that run
// the program.
#pragma once

#include <string>
#include <unistd.h>
#include <vector>

// This process's environment less any preload, probe setting or D-Bus address of its own (SDL
// would look for a session bus that is not there), then settings, each "NAME=value".
inline std::vector<std::string> probeEnvironment(const std::vector<std::string>& settings) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (text.rfind("LD_PRELOAD=", 0) != 0 && text.rfind("PELMORA_PROBE_", 0) != 0 &&
            text.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0) {
            env.push_back(text);
        }
    }
    env.emplace_back("DBUS_SESSION_BUS_ADDRESS=disabled:");
    env.insert(env.end(), settings.begin(), settings.end());
    return env;
}

// The entries as posix_spawn takes them: pointers into strings, then null.
inline std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}
