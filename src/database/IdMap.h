// A hash map from 64-bit id to value that keeps its entries side by side in one array and finds
// them through a small open-addressed index: a million samples cost one block, not a million
// nodes, and walking them reads memory in order. Iteration follows insertion, except that erasing
// moves the last entry into the gap. Inserting may move entries, so iterators, pointers and
// references to entries last only until the next insertion or erase.
#pragma once

#include "database/LargeBlocks.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

namespace minaura {

template <class Value>
class IdMap {
public:
    // The key is not const, so entries can move inside the array; changing it through an
    // iterator would lose the entry.
    using value_type = std::pair<uint64_t, Value>;
    using iterator = typename std::vector<value_type, LargeAllocator<value_type>>::iterator;
    using const_iterator = typename std::vector<value_type, LargeAllocator<value_type>>::const_iterator;

    iterator begin() { return entries.begin(); }
    iterator end() { return entries.end(); }
    const_iterator begin() const { return entries.begin(); }
    const_iterator end() const { return entries.end(); }
    size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }

    void clear()
    {
        entries.clear();
        HashList().swap(appended);
        slots.assign(slots.size(), vacant);
    }

    // Room for `count` entries without moving them or growing the index.
    void reserve(size_t count)
    {
        if (count > maxEntries)
            throw std::length_error("IdMap: too many entries");
        entries.reserve(count);
        if (SlotsFor(count) > slots.size())
            Rehash(SlotsFor(count));
    }

    iterator find(uint64_t key)
    {
        if (slots.empty())
            return entries.end();
        const size_t slot = FindSlot(key);
        return slots[slot] == vacant ? entries.end() : entries.begin() + Index(slot);
    }

    // A hint that `key` is about to be looked up: starts fetching its home slot, so a caller that
    // reads keys in batches overlaps the cache misses of the batch.
    void Prefetch(uint64_t key) const
    {
        if (!slots.empty())
            __builtin_prefetch(&slots[Home(Hash(key))]);
    }

    const_iterator find(uint64_t key) const { return const_cast<IdMap*>(this)->find(key); }
    bool contains(uint64_t key) const { return find(key) != end(); }
    size_t count(uint64_t key) const { return contains(key) ? 1 : 0; }

    Value& operator[](uint64_t key) { return try_emplace(key).first->second; }

    // Adds a value made from `args` under `key` unless the key is present; the bool says whether
    // it was added.
    template <class... Args>
    std::pair<iterator, bool> try_emplace(uint64_t key, Args&&... args)
    {
        if (SlotsFor(entries.size() + 1) > slots.size())
            Rehash(SlotsFor(entries.size() + 1));
        const size_t slot = FindSlot(key);
        if (slots[slot] != vacant)
            return {entries.begin() + Index(slot), false};
        if (entries.size() >= maxEntries)
            throw std::length_error("IdMap: too many entries");
        entries.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                             std::forward_as_tuple(std::forward<Args>(args)...));
        slots[slot] = Tag(Hash(key)) | uint32_t(entries.size());
        return {entries.end() - 1, true};
    }

    template <class V>
    std::pair<iterator, bool> emplace(uint64_t key, V&& value)
    {
        return try_emplace(key, std::forward<V>(value));
    }

    // Loading's way in, for many entries at once into an empty map: AppendUnindexed adds entries
    // without looking their keys up (nothing may be looked up or added otherwise until the index
    // is made), and IndexAppended then makes the index in one pass ordered by where each key's
    // slot lies, instead of a cache miss on a random slot per entry. It returns false, leaving the
    // entries unindexed, when a key repeats: TakeAll then takes them out, for adding one by one.
    void AppendUnindexed(uint64_t key, Value&& value)
    {
        if (entries.size() >= maxEntries)
            throw std::length_error("IdMap: too many entries");
        if (appended.size() == appended.capacity() && appended.capacity() < entries.capacity())
            appended.reserve(entries.capacity());
        appended.push_back(Hash(key));
        entries.emplace_back(key, std::move(value));
    }

    bool IndexAppended()
    {
        const size_t count = std::max(slots.size(), SlotsFor(entries.size()));
        // An empty map's slots are all vacant already (reserve made them so).
        if (count != slots.size())
            slots.assign(count, vacant);
        // The appended keys' hashes, taken while the keys were at hand: ordering reads them, 8 bytes
        // an entry, instead of every entry twice.
        HashList hashes;
        hashes.swap(appended);
        if (entries.empty())
            return true;
        if (hashes.size() != entries.size()) {
            hashes.clear();
            for (const value_type& entry : entries)
                hashes.push_back(Hash(entry.first));
        }
        bits = std::countr_zero(count);
        const size_t mask = count - 1;
        // Entries in groups of 2^16 neighbouring home slots (256 KiB of index, which stays in the
        // second-level cache while its group goes in, and few enough groups at millions of entries
        // for the scattering to write to), in their order within each group: one counting pass and
        // one scattering pass over the keys, each in order. The scattered list holds what the
        // insertion needs (the hash's top half, which gives home slot and tag, and the entry's
        // index), so it reads no entry except to compare keys whose tags agree.
        const int groupBits = std::max(0, bits - 16);
        const auto group = [&](uint64_t hash) { return groupBits == 0 ? size_t(0) : size_t(hash >> (64 - groupBits)); };
        std::vector<uint32_t> starts((size_t(1) << groupBits) + 1, 0);
        for (const uint64_t hash : hashes)
            ++starts[group(hash) + 1];
        for (size_t g = 1; g < starts.size(); ++g)
            starts[g] += starts[g - 1];
        constexpr uint64_t topHalf = ~uint64_t(0) << 32;
        Scratch<uint64_t> order(entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
            order[starts[group(hashes[i])]++] = (hashes[i] & topHalf) | i;
        HashList().swap(hashes);
        const uint32_t tagMask = ~IndexMask();
        // A group's slots were last touched when the map was made, long out of the cache in a
        // large load: each home slot is fetched a few entries ahead of its turn.
        constexpr size_t ahead = 16;
        for (size_t k = 0; k < entries.size(); ++k) {
            if (k + ahead < entries.size())
                __builtin_prefetch(&slots[Home(order[k + ahead])]);
            const uint64_t hash = order[k] & topHalf;
            const uint32_t i = uint32_t(order[k]);
            const uint32_t tag = Tag(hash);
            size_t slot = Home(hash);
            for (;; slot = (slot + 1) & mask) {
                const uint32_t held = slots[slot];
                if (held == vacant)
                    break;
                if ((held & tagMask) == tag && entries[Index(slot)].first == entries[i].first) {
                    slots.assign(count, vacant);
                    return false;
                }
            }
            slots[slot] = tag | (i + 1);
        }
        return true;
    }

    std::vector<value_type, LargeAllocator<value_type>> TakeAll()
    {
        std::vector<value_type, LargeAllocator<value_type>> taken;
        taken.swap(entries);
        HashList().swap(appended);
        slots.assign(slots.size(), vacant);
        // Room for as many again, so adding them back one by one moves nothing.
        entries.reserve(taken.size());
        return taken;
    }

    // Removes the entry; the last entry takes its place in the array.
    void erase(const_iterator position)
    {
        const size_t index = size_t(position - entries.cbegin());
        const size_t last = entries.size() - 1;
        RemoveSlot(FindSlot(entries[index].first));
        if (index != last) {
            uint32_t& moved = slots[FindSlot(entries[last].first)];
            moved = (moved & ~IndexMask()) | uint32_t(index + 1);
            entries[index] = std::move(entries[last]);
        }
        entries.pop_back();
    }

    size_t erase(uint64_t key)
    {
        const iterator found = find(key);
        if (found == end())
            return 0;
        erase(found);
        return 1;
    }

private:
    // An array of `count` values left unset, for a pass that writes each before reading it.
    template <class T>
    class Scratch {
    public:
        explicit Scratch(size_t count) : count(count), values(static_cast<T*>(AllocateBlock(count * sizeof(T))))
        {
            if (!values)
                throw std::bad_alloc();
        }
        Scratch(const Scratch&) = delete;
        Scratch& operator=(const Scratch&) = delete;
        ~Scratch() { FreeBlock(values, count * sizeof(T)); }
        T& operator[](size_t i) { return values[i]; }

    private:
        size_t count;
        T* values;
    };

    // A slot holds its entry's index + 1 in its low `bits` bits and, above them, the hash bits
    // that follow the home slot's: most probes past other keys are settled in the index alone,
    // without a cache miss on the entry.
    static constexpr uint32_t vacant = 0;
    // Leaves at least one tag bit in a slot of an index at most half full.
    static constexpr size_t maxEntries = size_t(1) << 30;

    std::vector<value_type, LargeAllocator<value_type>> entries;
    std::vector<uint32_t, LargeAllocator<uint32_t>> slots;  // a power of two in size, at most half full
    using HashList = std::vector<uint64_t, LargeAllocator<uint64_t>>;
    HashList appended; // hashes of the keys appended unindexed
    int bits = 0;                 // log2 of the number of slots

    static size_t SlotsFor(size_t count) { return count == 0 ? 0 : std::max<size_t>(16, std::bit_ceil(count * 2)); }

    // Fibonacci hashing: the top bits of the product depend on every bit of the id, so ids that
    // differ only in their upper half (the second they were made) spread over the whole index.
    static uint64_t Hash(uint64_t key) { return key * 0x9E3779B97F4A7C15ull; }
    size_t Home(uint64_t hash) const { return size_t(hash >> (64 - bits)); }
    uint32_t Tag(uint64_t hash) const { return uint32_t(hash >> 32) << bits; }
    uint32_t IndexMask() const { return (uint32_t(1) << bits) - 1; }
    size_t Index(size_t slot) const { return (slots[slot] & IndexMask()) - 1; }

    // The slot holding `key`, or the vacant slot where it would go; the index must not be empty.
    size_t FindSlot(uint64_t key) const
    {
        const uint64_t hash = Hash(key);
        const uint32_t tag = Tag(hash);
        const uint32_t tagMask = ~IndexMask();
        const size_t mask = slots.size() - 1;
        for (size_t slot = Home(hash);; slot = (slot + 1) & mask) {
            const uint32_t held = slots[slot];
            if (held == vacant || ((held & tagMask) == tag && entries[Index(slot)].first == key))
                return slot;
        }
    }

    // Empties the slot and shifts back the entries after it that probed past it, so every key
    // stays reachable from its home slot without tombstones.
    void RemoveSlot(size_t hole)
    {
        const size_t mask = slots.size() - 1;
        for (size_t slot = (hole + 1) & mask; slots[slot] != vacant; slot = (slot + 1) & mask) {
            const size_t home = Home(Hash(entries[Index(slot)].first));
            // Movable into the hole when its home does not lie cyclically in (hole, slot].
            if (((slot - home) & mask) >= ((slot - hole) & mask)) {
                slots[hole] = slots[slot];
                hole = slot;
            }
        }
        slots[hole] = vacant;
    }

    void Rehash(size_t count)
    {
        slots.assign(count, vacant);
        bits = std::countr_zero(count);
        const size_t mask = count - 1;
        for (size_t i = 0; i < entries.size(); ++i) {
            const uint64_t hash = Hash(entries[i].first);
            size_t slot = Home(hash);
            while (slots[slot] != vacant)
                slot = (slot + 1) & mask;
            slots[slot] = Tag(hash) | uint32_t(i + 1);
        }
    }
};

} // namespace minaura
