// The compiled-in alert rows of the indication catalogue, per server line
// and indication class. Internal to the library.
#pragma once

#include <cstddef>

namespace ZKL {
namespace catalog {

// One alert row; the indication class is the catalogue's own class name.
struct Row {
    int id;
    const char *providerName;
    const char *eventID;
    int perceivedSeverity;
    const char *description;
    const char *summary;
    unsigned int eventCategory;
    unsigned int auxCode;
    const char *auxText;
    unsigned short alertType;
    const char *auxText2;
    const char *auxText3;
    unsigned short probableCause;
    const char *probableCauseDescription;
    const char *recommendedActions;
};

struct ClassRows {
    const char *className;
    const Row *rows;
    size_t count;
};

// The classes of one server line, in the order their names are tested.
struct Variant {
    const ClassRows *classes;
    size_t count;
};

// The general server line and the Quellmark ("ia64") line.
const Variant &generalVariant();
const Variant &quellmarkVariant();

} // namespace catalog
} // namespace ZKL
