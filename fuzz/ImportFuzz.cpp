// Fuzzes Import: any text merged into a database that already holds samples. Unreadable lines are
// skipped and counted as the loader skips them; every sample read is counted once as added, known
// or conflicting; samples already
// held never change; a new id takes its first line in the text; lines with id 0 are added under
// fresh ids; the profiles follow; and importing the same text again adds only the id 0 lines.
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

using namespace minaura;
using namespace minaura::fuzz;

namespace {

// What the user already has: ids the seed corpus repeats with the same and with other content.
Database Held()
{
    Database database;
    database.AddSample({0x1a, 9000, 3, "Gold"});
    database.AddSample({0x2b, 6000, 2, "Iron"});
    database.AddSample({0x65f1a2b300000001, 12010, 4, "Gold Ore"});
    return database;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Expected expected = ReadAll(text);
    const Database held = Held();

    Database database = held;
    const ImportResult result = database.Import(text);
    Expect(size_t(result.added) + size_t(result.known) + size_t(result.conflicts) == expected.lines,
           std::to_string(expected.lines) + " samples read, counted as " + std::to_string(result.added) +
               " added, " + std::to_string(result.known) + " known, " + std::to_string(result.conflicts) +
               " conflicting");
    Expect(result.skipped == expected.skipped && result.stoppedAtLine == expected.firstSkipped,
           "skipped " + std::to_string(result.skipped) + " lines from line " + std::to_string(result.stoppedAtLine) +
               ", expected " + std::to_string(expected.skipped) + " from line " + std::to_string(expected.firstSkipped));
    Expect(!result.failed, "the import did not fail");

    size_t newIds = 0;
    for (const auto& [id, first] : expected.firstById) {
        const auto it = database.samples.find(id);
        Expect(it != database.samples.end(), "id " + Describe(first) + " is held after the import");
        const auto before = held.samples.find(id);
        if (before != held.samples.end()) {
            Expect(it->second == before->second, "a held sample stays as it was: " + Describe(before->second));
            continue;
        }
        ++newIds;
        Expect(it->second == first, "a new id takes its first line: got " + Describe(it->second) + ", expected " +
                                        Describe(first));
    }
    Expect(database.samples.size() == held.samples.size() + newIds + expected.fresh.size(),
           "held + new ids + id 0 lines = " + std::to_string(held.samples.size() + newIds + expected.fresh.size()) +
               " samples, got " + std::to_string(database.samples.size()));
    Expect(size_t(result.added) == newIds + expected.fresh.size(), "added counts the new ids and the id 0 lines");
    ExpectConsistent(database, "import");

    const Database once = database;
    const ImportResult again = database.Import(text);
    Expect(size_t(again.added) == expected.fresh.size(), "importing again adds only the id 0 lines");
    for (const auto& [id, sample] : once.samples) {
        const auto it = database.samples.find(id);
        Expect(it != database.samples.end() && it->second == sample, "importing again changes no sample");
    }
    ExpectConsistent(database, "second import");
    return 0;
}
