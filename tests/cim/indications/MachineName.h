// The test binary's own uname: the catalogue's server line is chosen by the
// machine name, so each test names the machine (or makes the call fail).
#pragma once

#include <string>

namespace machine_name {

void set(const std::string &machine);
void failNext(bool fail);

// Names the machine for one scope, then back to a general machine.
struct Scope {
    explicit Scope(const std::string &machine) { set(machine); }
    ~Scope() {
        set("x86_64");
        failNext(false);
    }
};

} // namespace machine_name
