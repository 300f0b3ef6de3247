// Tests of the id-to-sample map: it must behave as a hash map under any mix of insertions and
// erasures, including the index's wrap-around at its end and the shifting back after an erase.
#include "database/IdMap.h"
#include "support/SampleSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace minaura {
namespace {

using Map = IdMap<std::string>;
using Reference = std::unordered_map<uint64_t, std::string>;

::testing::AssertionResult Same(const Reference& expected, const Map& map)
{
    if (map.size() != expected.size())
        return ::testing::AssertionFailure() << "expected " << expected.size() << " entries, the map holds "
                                             << map.size();
    for (const auto& [key, value] : expected) {
        const auto found = map.find(key);
        if (found == map.end())
            return ::testing::AssertionFailure() << "key " << key << " is missing";
        if (found->first != key || found->second != value)
            return ::testing::AssertionFailure() << "key " << key << ": expected \"" << value << "\", found key "
                                                 << found->first << " with \"" << found->second << "\"";
    }
    size_t walked = 0;
    for (const auto& [key, value] : map) {
        const auto found = expected.find(key);
        if (found == expected.end() || found->second != value)
            return ::testing::AssertionFailure() << "iteration gives key " << key << " with \"" << value
                                                 << "\", which the map should not hold";
        ++walked;
    }
    if (walked != expected.size())
        return ::testing::AssertionFailure() << "iteration gives " << walked << " entries, expected "
                                             << expected.size();
    return ::testing::AssertionSuccess();
}

// Random insertions, replacements and erasures, checked against std::unordered_map after every
// step. Keys are drawn from a small pool so they repeat, and sizes stay small so the index is
// crowded and its clusters wrap around its end.
TEST(IdMap, MatchesAStandardHashMapUnderRandomChanges)
{
    std::mt19937_64 rng(20261216);
    for (int round = 0; round < 200; ++round) {
        const size_t poolSize = 1 + rng() % 64;
        std::vector<uint64_t> pool(poolSize);
        for (uint64_t& key : pool) {
            // Extremes, small sequential ids and random ones.
            switch (rng() % 4) {
            case 0: key = rng() % 4 == 0 ? UINT64_MAX : 0; break;
            case 1: key = rng() % 100; break;
            default: key = rng(); break;
            }
        }
        Map map;
        Reference expected;
        for (int step = 0; step < 300; ++step) {
            const uint64_t key = pool[rng() % poolSize];
            const std::string value = std::to_string(rng() % 1000);
            switch (rng() % 5) {
            case 0:
            case 1: {
                const auto [at, added] = map.try_emplace(key, value);
                const bool expectedAdded = expected.try_emplace(key, value).second;
                ASSERT_EQ(added, expectedAdded) << "try_emplace of key " << key;
                ASSERT_EQ(at->first, key);
                break;
            }
            case 2:
                map[key] = value;
                expected[key] = value;
                break;
            case 3:
                ASSERT_EQ(map.erase(key), expected.erase(key)) << "erase of key " << key;
                break;
            default:
                if (!map.empty()) {
                    const auto at = map.begin() + std::ptrdiff_t(rng() % map.size());
                    expected.erase(at->first);
                    map.erase(at);
                }
                break;
            }
            ASSERT_TRUE(Same(expected, map)) << "round " << round << ", step " << step;
        }
        map.clear();
        ASSERT_TRUE(Same({}, map));
        map.try_emplace(pool[0], "again");
        ASSERT_TRUE(Same({{pool[0], "again"}}, map)) << "the map must be usable after clear";
    }
}

// Loading's bulk way in: entries appended unindexed and indexed at once are found as inserted
// ones are, whatever the size (one group of slots, many) and whether room was reserved; a
// repeated key is reported, asked twice too, and the entries taken out are the ones appended, in
// order.
TEST(IdMap, IndexesAppendedEntriesAtOnceAndReportsARepeatedKey)
{
    std::mt19937_64 random(30);
    for (const size_t count : {size_t(0), size_t(1), size_t(100), size_t(150000)}) {
        for (const auto& [repeat, reserve] : {std::pair{false, true}, {true, true}, {false, false}}) {
            if (repeat && count < 2)
                continue;
            SCOPED_TRACE(std::to_string(count) + (repeat ? " entries, one key twice" : " entries") +
                         (reserve ? "" : ", no room reserved"));
            Map map;
            if (reserve)
                map.reserve(count);
            std::vector<uint64_t> keys;
            for (size_t i = 0; i < count; ++i)
                keys.push_back(repeat && i == count - 1 ? keys[count / 2] : random());
            for (size_t i = 0; i < count; ++i)
                map.AppendUnindexed(keys[i], std::to_string(i));
            if (repeat) {
                ASSERT_FALSE(map.IndexAppended()) << "the repeated key went unnoticed";
                ASSERT_FALSE(map.IndexAppended()) << "the repeated key went unnoticed when asked again";
                const auto taken = map.TakeAll();
                ASSERT_EQ(taken.size(), count);
                for (size_t i = 0; i < count; ++i)
                    ASSERT_EQ(taken[i].first, keys[i]) << "entry " << i;
                EXPECT_TRUE(map.empty());
                EXPECT_FALSE(map.contains(keys[0]));
                continue;
            }
            ASSERT_TRUE(map.IndexAppended());
            for (size_t i = 0; i < count; ++i) {
                const auto found = map.find(keys[i]);
                ASSERT_NE(found, map.end()) << "key " << keys[i] << " not found";
                ASSERT_EQ(found->second, std::to_string(i));
                ASSERT_EQ(size_t(found - map.begin()), i) << "entries out of their order";
            }
            EXPECT_FALSE(map.contains(random()));
            // Changes after it work as on any map.
            const uint64_t added = random();
            map[added] = "added";
            if (count > 0)
                map.erase(keys[0]);
            EXPECT_EQ(map.find(added)->second, "added");
            EXPECT_EQ(map.size(), count == 0 ? 1u : count);
        }
    }
}

// Keys made to share a home slot, so their run of full slots crosses the end of a group of slots
// (which the bulk way in fills one after another) or wraps at the end of the index. They are made
// from the map's hash, a multiplication by 0x9E3779B97F4A7C15 whose top bits give the home slot: a
// key is the wanted hash times the multiplier's inverse.
TEST(IdMap, IndexesAppendedRunsThatCrossGroupsAndWrap)
{
    constexpr uint64_t multiplier = 0x9E3779B97F4A7C15ull;
    uint64_t inverse = multiplier;
    for (int step = 0; step < 6; ++step)
        inverse *= 2 - multiplier * inverse;
    ASSERT_EQ(multiplier * inverse, 1u);
    // 150000 entries and a few hundred more: an index of 2^19 slots, in 8 groups of 2^16.
    constexpr int slotBits = 19;
    const auto keyAt = [&](uint64_t home, uint64_t n) { return ((home << (64 - slotBits)) | (n * 0x10001u)) * inverse; };
    std::mt19937_64 random(31);
    std::vector<uint64_t> keys;
    for (size_t i = 0; i < 150000; ++i)
        keys.push_back(random());
    struct Crowd {
        const char* name;
        uint64_t home;
        uint64_t size;
    };
    const Crowd crowds[] = {
        {"past the end of the first group", (uint64_t(1) << 16) - 3, 40},
        {"far past the end of a group", (uint64_t(3) << 16) - 1, 300},
        {"around the end of the index", (uint64_t(1) << slotBits) - 5, 60},
    };
    for (const Crowd& crowd : crowds)
        for (uint64_t n = 0; n < crowd.size; ++n)
            keys.push_back(keyAt(crowd.home, n + 1));
    for (const bool reserve : {true, false}) {
        SCOPED_TRACE(reserve ? "room reserved" : "no room reserved");
        Map map;
        if (reserve)
            map.reserve(keys.size());
        for (size_t i = 0; i < keys.size(); ++i)
            map.AppendUnindexed(keys[i], std::to_string(i));
        ASSERT_TRUE(map.IndexAppended());
        for (size_t i = 0; i < keys.size(); ++i) {
            const auto found = map.find(keys[i]);
            ASSERT_NE(found, map.end()) << "key " << i << " not found";
            ASSERT_EQ(found->second, std::to_string(i));
        }
        for (const Crowd& crowd : crowds)
            EXPECT_FALSE(map.contains(keyAt(crowd.home, crowd.size + 1))) << crowd.name << ": a key never added was found";
        // Erasing from a run shifts the rest back, which reads every slot of it.
        map.erase(keyAt(crowds[1].home, 1));
        for (uint64_t n = 2; n <= crowds[1].size; ++n)
            ASSERT_TRUE(map.contains(keyAt(crowds[1].home, n))) << "key " << n << " of the long run lost by an erase";
    }
}

// A large map grows its index many times, and its entries past the size from which blocks come
// straight from the system; reserve keeps later insertions from moving entries.
TEST(IdMap, GrowsAndReserves)
{
    Map map;
    Reference expected;
    for (uint64_t i = 0; i < 200000; ++i) {
        const uint64_t key = i * 0x100000000ull;  // ids that differ only in their upper half
        map.try_emplace(key, std::to_string(i));
        expected.emplace(key, std::to_string(i));
    }
    EXPECT_TRUE(Same(expected, map));

    Map reserved;
    reserved.reserve(1000);
    const auto first = reserved.try_emplace(7, "seven").first;
    const std::string* const address = &first->second;
    for (uint64_t key = 100; key < 1099; ++key)
        reserved.try_emplace(key, "x");
    EXPECT_EQ(&reserved.find(7)->second, address) << "a reserved map moved its entries";
}

TEST(IdMap, ComparesRegardlessOfOrderAndReportsMissingKeys)
{
    Map a, b;
    a.try_emplace(1, "one");
    a.try_emplace(2, "two");
    b.try_emplace(2, "two");
    b.try_emplace(1, "one");
    EXPECT_TRUE(a == b) << "the same entries in another order must compare equal";
    b[1] = "uno";
    EXPECT_FALSE(a == b) << "a different value must compare unequal";
    EXPECT_FALSE(a.contains(3));
    EXPECT_EQ(a.count(2), 1u);
    const Map none;
    EXPECT_EQ(none.find(0), none.end()) << "an empty map must find nothing";
}

} // namespace
} // namespace minaura
