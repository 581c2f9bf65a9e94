// Text input helpers of the test broker (command line and configuration).
#ifndef ZKL_SIM_BROKERTEXT_H
#define ZKL_SIM_BROKERTEXT_H

#include "TestBroker.h"

#include <string>
#include <vector>

namespace simbroker {

// Words split at blanks outside double quotes and angle brackets; quotes
// stay in the words (paths need them).
std::vector<std::string> splitWords(const std::string &line);
// "a \"b\"" -> a "b"; other texts unchanged.
std::string unquote(const std::string &text);
// Name=type:value words from `from` on.
bool parseNamedValues(TestBroker &broker, const std::vector<std::string> &words, size_t from,
                      NamedValues &out, std::string &error);

} // namespace simbroker

#endif
