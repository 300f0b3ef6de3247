// The tests' regular-expression checks, the one place that instantiates <regex>.
#include "support/Patterns.h"

#include <regex>

namespace minaura::test {

bool MatchesWhole(const std::string& text, const std::string& pattern)
{
    return std::regex_match(text, std::regex(pattern));
}

bool MatchesPart(const std::string& text, const std::string& pattern)
{
    return std::regex_search(text, std::regex(pattern));
}

} // namespace minaura::test
