// Regular-expression checks for the tests, compiled once in the support library: <regex> in a test
// file doubled the time to compile it.
#pragma once

#include <string>

namespace minaura::test {

// Whether the whole of `text` matches the ECMAScript pattern.
bool MatchesWhole(const std::string& text, const std::string& pattern);
// Whether some part of `text` matches the ECMAScript pattern.
bool MatchesPart(const std::string& text, const std::string& pattern);

} // namespace minaura::test
