// Speed of the sample database: prediction, recording, rebuilding the profiles and reading the text
// form; and its hand-written id map against tsl::ordered_map, its XXH3 hashes against the
// hand-written ones they replaced.
#include "HandWrittenHash.h"
#include "TslIdMap.h"

#include "database/Database.h"
#include "database/IdMap.h"
#include "database/LargeBlocks.h"
#include "database/SampleText.h"
#include "support/SampleSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iostream>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace minaura {
namespace {

// Swallows everything, so the "Added new sample" lines cost their formatting but no terminal time.
class NullBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Points std::cerr at a NullBuffer for the lifetime of the object.
class SilencedCerr {
public:
    SilencedCerr() : saved(std::cerr.rdbuf(&null)) {}
    ~SilencedCerr() { std::cerr.rdbuf(saved); }
    SilencedCerr(const SilencedCerr&) = delete;
    SilencedCerr& operator=(const SilencedCerr&) = delete;

private:
    NullBuffer null;
    std::streambuf* saved;
};

std::string MaterialName(int64_t i)
{
    return "Material " + std::to_string(i);
}

// One sample per material, units spread from 3000 upwards.
Database WithProfiles(int64_t count)
{
    SilencedCerr silence;
    Database database;
    for (int64_t i = 0; i < count; ++i)
        database.AddSample({uint64_t(i) + 1, int32_t(3 * (3000 + 7 * i)), 3, MaterialName(i)});
    return database;
}

void BM_Predict(benchmark::State& state)
{
    const Database database = WithProfiles(state.range(0));
    int32_t value = 123457;
    for (auto _ : state) {
        Prediction prediction = database.Predict(value);
        benchmark::DoNotOptimize(prediction);
        value = value < 2000000 ? value + 13 : 123457;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Predict)->Arg(10)->Arg(1000);

void BM_AddSample(benchmark::State& state)
{
    SilencedCerr silence;
    Database database = WithProfiles(20);
    uint64_t id = 1000;
    for (auto _ : state) {
        database.AddSample({id, 9000 + int32_t(id % 97), 3, MaterialName(int64_t(id % 20))});
        ++id;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddSample);

void BM_RecalculateProfiles(benchmark::State& state)
{
    SilencedCerr silence;
    Database database;
    for (int64_t i = 0; i < state.range(0); ++i)
        database.AddSample({uint64_t(i) + 1, int32_t(9000 + i), int32_t(1 + i % 5), MaterialName(i % 100)});
    for (auto _ : state) {
        database.RecalculateProfiles();
        benchmark::DoNotOptimize(database.unitValueSum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RecalculateProfiles)->Arg(10000);

void BM_ReadTextForm(benchmark::State& state)
{
    std::ostringstream text;
    for (int64_t i = 0; i < state.range(0); ++i)
        text << Database::Sample{0x65f1a2b300000000ull + uint64_t(i), int32_t(9000 + i), 3, MaterialName(i % 100)}
             << '\n';
    const std::string lines = text.str();
    for (auto _ : state) {
        std::istringstream in(lines);
        Database::Sample sample;
        int64_t read = 0;
        while (in >> sample)
            ++read;
        if (read != state.range(0))
            state.SkipWithError("not every line was read");
        benchmark::DoNotOptimize(sample);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * int64_t(lines.size()));
}
BENCHMARK(BM_ReadTextForm)->Arg(10000);

// --- Hand-written or library -------------------------------------------------------------------

using bench::TslIdMap;

// Ids made like GenerateID's: seconds in the upper half, random bits in the lower.
std::vector<uint64_t> MakeIds(size_t count)
{
    std::mt19937_64 rng(7);
    std::vector<uint64_t> ids(count);
    uint64_t seconds = 1765000000;
    for (uint64_t& id : ids) {
        seconds += rng() % 8 == 0;
        id = (seconds << 32) | (rng() & 0xffffffffu);
    }
    return ids;
}

Database::Sample SampleFor(uint64_t id)
{
    return {id, int32_t(3000 + id % 60000), int32_t(1 + id % 60), MaterialName(int64_t(id % 20))};
}

// Bytes the map holds beyond its entries' strings: the entry array and the index.
size_t Footprint(const IdMap<Database::Sample>& map)
{
    // IdMap keeps both private; its index is the next power of two at least twice the entries.
    const size_t slots = map.empty() ? 0 : std::max<size_t>(16, std::bit_ceil(map.size() * 2));
    return map.size() * sizeof(std::pair<uint64_t, Database::Sample>) + slots * sizeof(uint32_t);
}

size_t Footprint(const TslIdMap<Database::Sample>& map)
{
    // A bucket holds a 32-bit index and a 32-bit truncated hash.
    return map.size() * sizeof(std::pair<uint64_t, Database::Sample>) + map.bucket_count() * 8;
}

template <class Map>
void SetFootprint(benchmark::State& state, const Map& map)
{
    state.counters["bytes/entry"] = double(Footprint(map)) / double(map.size());
}

// Loading: every id inserted into a map reserved for the file's line count.
template <class Map>
void BM_MapLoad(benchmark::State& state)
{
    const std::vector<uint64_t> ids = MakeIds(size_t(state.range(0)));
    std::vector<Database::Sample> samples;
    samples.reserve(ids.size());
    for (const uint64_t id : ids)
        samples.push_back(SampleFor(id));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Database::Sample> copies = samples;
        Map map;
        state.ResumeTiming();
        map.reserve(copies.size());
        for (Database::Sample& sample : copies)
            map.try_emplace(sample.id, std::move(sample));
        benchmark::DoNotOptimize(map.size());
        state.PauseTiming();
        SetFootprint(state, map);
        map = Map();
        copies = {};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_TEMPLATE(BM_MapLoad, IdMap<Database::Sample>)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_MapLoad, TslIdMap<Database::Sample>)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

template <class Map>
Map Filled(const std::vector<uint64_t>& ids)
{
    Map map;
    map.reserve(ids.size());
    for (const uint64_t id : ids)
        map.try_emplace(id, SampleFor(id));
    return map;
}

// The merge and the loader's replacements: one lookup per id, half of them present.
template <class Map>
void BM_MapFind(benchmark::State& state)
{
    const std::vector<uint64_t> ids = MakeIds(size_t(state.range(0)));
    const Map map = Filled<Map>(std::vector<uint64_t>(ids.begin(), ids.begin() + ptrdiff_t(ids.size() / 2)));
    for (auto _ : state) {
        size_t found = 0;
        for (const uint64_t id : ids)
            found += map.find(id) != map.end();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_TEMPLATE(BM_MapFind, IdMap<Database::Sample>)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_MapFind, TslIdMap<Database::Sample>)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A save: every sample visited in order.
template <class Map>
void BM_MapWalk(benchmark::State& state)
{
    const Map map = Filled<Map>(MakeIds(size_t(state.range(0))));
    for (auto _ : state) {
        int64_t sum = 0;
        for (const auto& [id, sample] : map)
            sum += sample.value + int64_t(sample.material.size());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_TEMPLATE(BM_MapWalk, IdMap<Database::Sample>)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_MapWalk, TslIdMap<Database::Sample>)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Delete and undo: removals with the last entry moved into the gap, then the ids added back.
template <class Map>
void BM_MapEraseAndAdd(benchmark::State& state)
{
    const std::vector<uint64_t> ids = MakeIds(size_t(state.range(0)));
    Map map = Filled<Map>(ids);
    size_t next = 0;
    for (auto _ : state) {
        const uint64_t id = ids[next];
        next = (next + 7919) % ids.size();
        if constexpr (requires { map.unordered_erase(id); })
            map.unordered_erase(id);
        else
            map.erase(id);
        map.try_emplace(id, SampleFor(id));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_TEMPLATE(BM_MapEraseAndAdd, IdMap<Database::Sample>)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_MapEraseAndAdd, TslIdMap<Database::Sample>)->Arg(1000000);

// The hash of a whole data.txt, as a load and each save take it.
std::string FileText(size_t lines)
{
    std::string text;
    for (const uint64_t id : MakeIds(lines)) {
        test::AppendSampleText(text, SampleFor(id));
        text += '\n';
    }
    return text;
}

void BM_HashFileHandWritten(benchmark::State& state)
{
    const std::string text = FileText(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::HandWrittenFileHash(text));
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_HashFileHandWritten)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_HashFileXxh3(benchmark::State& state)
{
    const std::string text = FileText(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(HashBytes(text));
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_HashFileXxh3)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// One fingerprint per sample, as a load and each save take them.
std::vector<Database::Sample> SomeSamples()
{
    std::vector<Database::Sample> samples;
    for (const uint64_t id : MakeIds(100000))
        samples.push_back(SampleFor(id));
    return samples;
}

void BM_FingerprintHandWritten(benchmark::State& state)
{
    const std::vector<Database::Sample> samples = SomeSamples();
    for (auto _ : state) {
        uint64_t x = 0;
        for (const Database::Sample& sample : samples)
            x ^= bench::HandWrittenFingerprint(sample);
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(samples.size()));
}
BENCHMARK(BM_FingerprintHandWritten);

void BM_FingerprintXxh3(benchmark::State& state)
{
    const std::vector<Database::Sample> samples = SomeSamples();
    for (auto _ : state) {
        uint64_t x = 0;
        for (const Database::Sample& sample : samples)
            x ^= ContentFingerprint(sample);
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(samples.size()));
}
BENCHMARK(BM_FingerprintXxh3);

} // namespace
} // namespace minaura
