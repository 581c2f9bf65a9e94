// What a test process can tell the sample stack plug-ins. A test binary
// that defines zkl_stack_control() (exported) is found by the plug-ins with
// dlsym; under the broker's command line there is none and the plug-ins run
// plainly.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

struct StackControl {
    std::atomic<int> factoryCalls{0}; // calls of the concrete factory
    std::atomic<int> built{0};        // concrete providers built
    std::atomic<bool> nullFactory{false};

    // While `latched`, the concrete factory waits for release().
    std::mutex lock;
    std::condition_variable wake;
    bool latched = false, entered = false, released = false;

    void enterFactory() {
        ++factoryCalls;
        std::unique_lock<std::mutex> g(lock);
        if (!latched)
            return;
        entered = true;
        wake.notify_all();
        wake.wait(g, [this] { return released; });
    }
    void waitEntered() {
        std::unique_lock<std::mutex> g(lock);
        wake.wait(g, [this] { return entered; });
    }
    void release() {
        std::lock_guard<std::mutex> g(lock);
        released = true;
        wake.notify_all();
    }
};

extern "C" StackControl *zkl_stack_control();
