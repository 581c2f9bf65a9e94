/*
 * Compares names without regard to letter case; equal tests the lengths first, so names of
 * different length skip strcasecmp.
 */
#include "CmpiInternal.h"

#include <strings.h>

namespace CmpiCpp {

using namespace detail;

bool CmpiName::equal(const std::string &a, const std::string &b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

int CmpiName::compare(const std::string &a, const std::string &b) {
    return strcasecmp(a.c_str(), b.c_str());
}

} // namespace CmpiCpp
