// Helpers over samples for the tests, fuzz targets and benchmarks: a sample's text form appended
// to a string by the writer that saves data.txt, and maps of samples compared and looked into.
#pragma once

#include "database/Database.h"
#include "database/IdMap.h"
#include "database/SampleText.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace minaura {

// Equal when both hold the same ids with equal values, in any order. In the product's namespace,
// so comparisons of two maps find it.
template <class Value>
bool operator==(const IdMap<Value>& a, const IdMap<Value>& b)
{
    if (a.size() != b.size())
        return false;
    for (const auto& [key, value] : a) {
        const auto other = b.find(key);
        if (other == b.end() || !(other->second == value))
            return false;
    }
    return true;
}

namespace test {

// Appends the sample's text form, without a line feed.
inline void AppendSampleText(std::string& out, const Database::Sample& sample)
{
    const size_t start = out.size();
    out.resize(start + SampleTextBound(sample));
    out.resize(size_t(WriteSampleText(out.data() + start, sample) - out.data()));
}

// The value under `key`; nothing when the map holds none.
template <class Value>
std::optional<Value> Lookup(const IdMap<Value>& map, uint64_t key)
{
    const auto found = map.find(key);
    if (found == map.end())
        return std::nullopt;
    return found->second;
}

} // namespace test
} // namespace minaura
