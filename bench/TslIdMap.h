// The library map IdMap is benchmarked against: tsl::ordered_map (Debian's
// libtsl-ordered-map-dev) in IdMap's shape, so the two differ in their layout only.
#pragma once

#include "database/LargeBlocks.h"

#include <tsl/ordered_map.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace minaura::bench {

// The same Fibonacci hash IdMap applies to ids.
struct IdHash {
    size_t operator()(uint64_t id) const { return size_t(id * 0x9E3779B97F4A7C15ull); }
};

// Entries side by side in one vector from the same large blocks, erase moving the last entry into
// the gap.
template <class Value>
using TslIdMap = tsl::ordered_map<uint64_t, Value, IdHash, std::equal_to<uint64_t>,
                                  LargeAllocator<std::pair<uint64_t, Value>>,
                                  std::vector<std::pair<uint64_t, Value>, LargeAllocator<std::pair<uint64_t, Value>>>>;

} // namespace minaura::bench
