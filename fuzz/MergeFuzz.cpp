// Fuzzes the pure three-way merge: the input holds three parts split by NUL bytes: the base (the
// text this instance loaded), the file now, and what this instance did since (a byte code per
// change). Whatever they hold: no sample of this instance is lost (one it added or changed stays as
// it is), nothing the file still holds unchanged is deleted, what the file added comes in, no
// sample goes by id 0, and every line with id 0 of the file goes by an id the merge kept.
#include "FuzzSupport.h"

#include "database/Merge.h"
#include "support/SampleSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace minaura;
using namespace minaura::fuzz;
using minaura::test::Instance;
using minaura::test::Loaded;

namespace {

// Changes by this instance: each two bytes pick a change and the sample it touches.
void Change(Instance& instance, std::string_view codes)
{
    for (size_t i = 0; i + 1 < codes.size(); i += 2) {
        const unsigned what = uint8_t(codes[i]) % 4;
        const unsigned which = uint8_t(codes[i + 1]);
        if (what == 0 || instance.database.samples.empty()) {
            // Small ids, so they meet the file's now and then.
            const uint64_t id = which % 16 + 1;
            instance.database.samples[id] = Database::Sample{id, int32_t(which) * 7, 1 + int32_t(which % 3), "Here"};
            continue;
        }
        auto it = instance.database.samples.begin() + std::ptrdiff_t(which % instance.database.samples.size());
        if (what == 1)
            instance.database.samples.erase(it);
        else if (what == 2)
            it->second.quantity += 1;
        else
            it->second.material += "'";
    }
}

// The fingerprint the base holds for `id`: its last numbered line, else the line with id 0 it was given to.
bool BaseHolds(const Database::StoredFile& base, uint64_t id, uint64_t fingerprint)
{
    for (const auto& [baseId, baseFingerprint] : base.samples)
        if (baseId == id && baseFingerprint == fingerprint)
            return true;
    for (const auto& [given, baseFingerprint] : base.unnumbered)
        if (given == id && baseFingerprint == fingerprint)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t first = input.find('\0');
    const size_t second = first == std::string_view::npos ? first : input.find('\0', first + 1);
    const std::string_view baseText = input.substr(0, first);
    const std::string_view fileText =
        first == std::string_view::npos ? std::string_view() : input.substr(first + 1, second - first - 1);
    const std::string_view codes = second == std::string_view::npos ? std::string_view() : input.substr(second + 1);

    Instance instance = Loaded(baseText);
    Change(instance, codes);
    instance.database.RecalculateProfiles();
    const IdMap<Database::Sample> mine = instance.database.samples;
    Database::StoredFile now;
    FileSamples file = ReadFileSamples(fileText, now);
    const FileSamples read = file;
    MergeFile(instance.base, file, instance.database);
    const IdMap<Database::Sample>& merged = instance.database.samples;

    for (const auto& [id, sample] : mine) {
        const auto kept = merged.find(id);
        // Added or changed here: kept exactly.
        if (!BaseHolds(instance.base, id, ContentFingerprint(sample)))
            Expect(kept != merged.end() && kept->second == sample, "lost a sample of this instance: " + Describe(sample));
        // Still in the file as the base had it: not deleted.
        const auto there = read.numbered.find(id);
        if (there != read.numbered.end() && BaseHolds(instance.base, id, there->second.second))
            Expect(kept != merged.end(), "deleted a sample the file still holds unchanged: " + Describe(sample));
    }
    for (const auto& [id, their] : read.numbered) {
        bool inBase = false;
        for (const auto& [baseId, fingerprint] : instance.base.samples)
            inBase = inBase || baseId == id;
        if (!inBase && !mine.contains(id)) {
            const auto taken = merged.find(id);
            Expect(taken != merged.end() && taken->second == their.first, "an addition there did not come in: " +
                                                                              Describe(their.first));
        }
    }
    Expect(!merged.contains(0), "a sample goes by id 0");
    ExpectConsistent(instance.database, "merge");
    for (const auto& [sample, fingerprint] : file.unnumbered)
        Expect(sample.id != 0, "a line with id 0 was given no id");
    for (const auto& [id, sample] : merged)
        Expect(sample.id == id, "a sample stored under another id");
    return 0;
}
