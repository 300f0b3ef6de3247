// Helpers over samples for the tests, fuzz targets and benchmarks: a sample's text form appended
// to a string by the writer that saves data.txt, maps of samples compared and looked into, and an
// instance as a load leaves it.
#pragma once

#include "database/Database.h"
#include "database/IdMap.h"
#include "database/SampleText.h"
#include "support/TestSupport.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Adds the samples to `database`, their log lines kept off stderr.
inline void Seed(Database& database, const std::vector<Database::Sample>& samples)
{
    StderrCapture quiet;
    for (const Database::Sample& s : samples)
        database.AddSample(s);
}

// A database holding the samples.
inline Database Recorded(const std::vector<Database::Sample>& samples)
{
    Database database;
    Seed(database, samples);
    return database;
}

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

// One running instance as a load of a text leaves it: its samples, lines with id 0 under fresh
// ids, and the text as the base a later save merges against.
struct Instance {
    Database::StoredFile base;
    Database database;
};

inline Instance Loaded(std::string_view text)
{
    Instance instance;
    ReadSamples(text, [&](Database::Sample& sample) {
        const uint64_t fingerprint = ContentFingerprint(sample);
        if (sample.id == 0) {
            do
                sample.id = Database::GenerateID();
            while (instance.database.samples.contains(sample.id));
            instance.base.unnumbered.emplace_back(sample.id, fingerprint);
        } else {
            instance.base.samples.emplace_back(sample.id, fingerprint);
        }
        instance.database.samples[sample.id] = sample;
    });
    instance.database.RecalculateProfiles();
    return instance;
}

} // namespace test
} // namespace minaura
