// Speed of the sample database: prediction, recording, rebuilding the profiles and reading the text form.
#include "database/Database.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>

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

} // namespace
} // namespace minaura
