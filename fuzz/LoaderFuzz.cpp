// Fuzzes the whole-file loader, and the save after it, on files in memory: the input is data.txt,
// and the storage object runs its whole course (lock, unread copy, durable replace). A readable file
// always gives a database, holding what repeated reads of the text form give, each unreadable line
// skipped and reading resumed on the next; a load that skipped lines says how many and the first,
// and keeps the file's exact bytes in an unread copy; saving, which merges what is on disk,
// changes nothing when no other instance wrote, and loading again gives the same. Every file either
// publishes is flushed before its rename, its folder after, and the lock is let go.
#include "FuzzSupport.h"
#include "MemoryFiles.h"

#include "database/UserStorage.h"

#include "support/SampleSupport.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

using namespace minaura;
using namespace minaura::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string folder = MemoryFiles::folder;
    MemoryFiles files;
    files.files[folder + "data.txt"] = text;
    UserStorage storage(files);
    const Expected expected = ReadAll(text);

    LoadStop stop;
    std::optional<Database> loaded = storage.Load(&stop);
    Expect(loaded.has_value(), "a readable data.txt gives a database");
    ExpectLoaded(*loaded, expected, "load");
    ExpectConsistent(*loaded, "load");

    // A load that skipped lines says how many and the first; it keeps a copy, and no other file appears.
    Expect(stop.skipped == expected.skipped, "skipped " + std::to_string(stop.skipped) + " lines, expected " +
                                                 std::to_string(expected.skipped));
    Expect(stop.line == expected.firstSkipped, "first skipped line " + std::to_string(stop.line) + ", expected " +
                                                   std::to_string(expected.firstSkipped));
    Expect((expected.skipped > 0) == !stop.keptAs.empty(),
           expected.skipped > 0 ? "a load that skipped lines keeps a copy" : "a whole load keeps no copy, got " + stop.keptAs);
    for (const auto& [path, bytes] : files.files)
        Expect(path == folder + "data.txt" || path == folder + stop.keptAs, "unexpected file " + path);
    if (!stop.keptAs.empty())
        Expect(files.files[folder + stop.keptAs] == text, "the unread copy holds the original bytes");
    Expect(!files.locked, "the load let go of the lock");
    Expect(!files.folderUnsynced, "the load flushed the folder after its last rename");

    const Database before = *loaded;
    Expect(storage.Save(*loaded), "saving succeeds");
    Expect(loaded->samples == before.samples, "saving with no other writer changes no sample");
    Expect(!files.locked, "the save let go of the lock");
    Expect(!files.folderUnsynced, "the save flushed the folder after its last rename");
    std::optional<Database> reloaded = storage.Load();
    Expect(reloaded.has_value(), "the saved file loads");
    Expect(reloaded->samples == loaded->samples, "save then load gives the same samples");
    return 0;
}
