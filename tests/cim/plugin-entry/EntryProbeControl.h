// Shared between the entry-unit test and its probe plug-in: what the probe's
// creator is told to do and what it saw. The test exports
// zkl_entry_probe_control(); the probe finds it with dlsym.
#pragma once

#include <atomic>

struct EntryProbeControl {
    enum Throw { NONE, STATUS, STD, OTHER };
    std::atomic<int> throwNext{NONE}; // thrown once by the next creation
    std::atomic<int> creations{0};    // accepted creations (objects built)
    std::atomic<int> calls{0};        // creator calls, any name
    void *provider = nullptr;         // the CmpiProvider* last built
};
