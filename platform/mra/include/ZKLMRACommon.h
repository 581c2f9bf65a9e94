// Shared declarations of the data-access libraries (SmBios, computer system,
// blade, fan, system firmware, management processor, physical location).
#pragma once

#include <string>

class Logger;

namespace zkl_mra {
template <typename Interface, typename Data> class WalkingSource;
}

#define ZKL_MRA_EXPORT __attribute__((visibility("default")))

// Which record a data object was loaded with. A data object keeps only this
// binding, never a snapshot, so its getters (and those of every copy) read
// the record's current state from the host's profile at each call.
struct MRARecordBinding {
    std::string file;   // data file name inside the profile directory
    std::string type;   // record kind: the section type in that file
    std::string id;     // the record's own id within its kind
    bool bound = false; // false until a source loaded a record into it
};

// Results of getFirstData / getNextData.
enum { MRA_OK = 0, MRA_UNAVAILABLE = 1, MRA_NO_MORE_DATA = 2 };
