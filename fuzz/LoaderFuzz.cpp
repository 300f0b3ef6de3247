// Fuzzes the whole-file loader against real user storage: the input is data.txt. A readable file
// always gives a database, holding what repeated reads of the text form give, each unreadable line
// skipped and reading resumed on the next; a load that skipped lines says how many and the first,
// and keeps the file's exact bytes in an unread copy; saving, which merges what is on disk,
// changes nothing when no other instance wrote, and loading again gives the same.
#include "FuzzSupport.h"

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
    IsolateStorage();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        Storage storage;
        storage.Clear();
        storage.Write("data.txt", text);
    }
    const Expected expected = ReadAll(text);

    LoadStop stop;
    std::optional<Database> loaded = Database::FromUserStorage(&stop);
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
    {
        Storage storage;
        for (const std::string& name : storage.Names())
            Expect(name == "data.txt" || name == "data.txt.lock" || name == stop.keptAs, "unexpected file " + name);
        if (!stop.keptAs.empty())
            Expect(storage.Read(stop.keptAs) == text, "the unread copy holds the original bytes");
    }

    const Database before = *loaded;
    Expect(loaded->WriteToUserStorage(), "saving succeeds");
    Expect(loaded->samples == before.samples, "saving with no other writer changes no sample");
    std::optional<Database> reloaded = Database::FromUserStorage();
    Expect(reloaded.has_value(), "the saved file loads");
    Expect(reloaded->samples == loaded->samples, "save then load gives the same samples");
    return 0;
}
