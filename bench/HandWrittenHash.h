// The hand-written 64-bit hash the database used before XXH3, kept for the benchmarks to measure
// XXH3 against: the same file hash and sample fingerprint, word by word.
#pragma once

#include "database/Database.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace minaura::bench {

namespace handwritten {

inline constexpr uint64_t hashMultiplier = 0x9E3779B97F4A7C15ull;

inline uint64_t Step(uint64_t h, uint64_t word)
{
    h ^= word;
    h *= hashMultiplier;
    return h ^ (h >> 32);
}

inline uint64_t HashInto(uint64_t h, std::string_view bytes)
{
    size_t i = 0;
    // Four independent lanes, so a whole file hashes at memory speed rather than multiply latency.
    if (bytes.size() >= 32) {
        uint64_t lanes[4] = {h, h ^ 1, h ^ 2, h ^ 3};
        for (; i + 32 <= bytes.size(); i += 32) {
            for (int lane = 0; lane < 4; ++lane) {
                uint64_t word;
                std::memcpy(&word, bytes.data() + i + 8 * lane, 8);
                lanes[lane] = Step(lanes[lane], word);
            }
        }
        h = Step(Step(Step(lanes[0], lanes[1]), lanes[2]), lanes[3]);
    }
    for (; i + 8 <= bytes.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        h = Step(h, word);
    }
    uint64_t tail = 0;
    // An empty view may have no bytes behind it at all.
    if (i < bytes.size())
        std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
    // The length goes in last, so texts that differ only in trailing zero bytes differ.
    return Step(Step(h, tail), bytes.size());
}

} // namespace handwritten

inline uint64_t HandWrittenFileHash(std::string_view bytes)
{
    return handwritten::HashInto(0x6D696E617572615Full, bytes);
}

inline uint64_t HandWrittenFingerprint(const Database::Sample& sample)
{
    const uint64_t numbers = (uint64_t(uint32_t(sample.value)) << 32) | uint64_t(uint32_t(sample.quantity));
    return handwritten::HashInto(handwritten::Step(0x73616D706C657321ull, numbers), sample.material);
}

} // namespace minaura::bench
