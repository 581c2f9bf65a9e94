/*
 * Looks up a context entry by name, treating a context that lacks a usable function table like a
 * null one.
 */
#include "CmpiInternal.h"

namespace CmpiCpp {

using namespace detail;

CmpiData CmpiContext::getEntry(const CmpiName &name) const {
    const CMPIContext *c = _context;
    if (c != nullptr && (c->ft == nullptr || c->ft->getEntry == nullptr))
        c = nullptr;
    return namedEntry(c, c != nullptr ? c->ft->getEntry : nullptr, name, CMPI_RC_ERR_NOT_FOUND,
                      "context entry");
}

} // namespace CmpiCpp
