// Child program of the storage test: saves a large database, once or in an endless loop that
// alternates between two contents, so the test can kill it in the middle of a save.
//   storage_saver write <0|1>   saves content 0 or 1 once; exit status 0 when it was written
//   storage_saver loop          builds both, writes one byte to standard output, then saves
//                               0, 1, 0, 1, ... until killed; exit status 1 when a save fails
#include "database/Database.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t sampleCount = 20000;

// Content 1 differs from content 0 in every value, and the two differ in length.
minaura::Database Build(int variant)
{
    static const char* const materials[] = {"Gold Ore", "Iron", "Copper", "Silver Vein", "Quartz", "Tin"};
    minaura::Database database;
    for (uint32_t i = 0; i < sampleCount; ++i) {
        minaura::Database::Sample sample;
        sample.id = 0x9e3779b97f4a7c15ull * (i + 1);
        sample.value = int32_t(3000 + (i * 37) % 9000) + variant * 100000;
        sample.quantity = int32_t(1 + i % 9);
        sample.material = materials[i % (sizeof materials / sizeof *materials)];
        // Samples are placed directly: AddSample would write one line per sample to standard error.
        database.samples.emplace(sample.id, sample);
    }
    database.RecalculateProfiles();
    return database;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "write") == 0) {
        const bool second = std::strcmp(argv[2], "1") == 0;
        if (!second && std::strcmp(argv[2], "0") != 0)
            return 2;
        return Build(second ? 1 : 0).WriteToUserStorage() ? 0 : 1;
    }
    if (argc != 2 || std::strcmp(argv[1], "loop") != 0)
        return 2;

    const minaura::Database contents[2] = {Build(0), Build(1)};
    // Tells the test that saving starts now, so its kills land in saves and not in start-up.
    if (std::fputc('s', stdout) == EOF || std::fflush(stdout) != 0)
        return 1;
    for (;;) {
        for (const minaura::Database& content : contents) {
            // A fresh copy each time: one that remembered its last save would take in the other
            // content as a change made by another instance.
            minaura::Database database = content;
            if (!database.WriteToUserStorage())
                return 1;
        }
    }
}
