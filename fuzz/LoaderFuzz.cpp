// Fuzzes the whole-file loader against real user storage: the input is data.txt. A readable file
// always gives a database, holding what repeated reads of the text form give; a load that stops
// early keeps the file's exact bytes in an unread copy; saving and loading again changes nothing.
#include "FuzzSupport.h"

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

    std::optional<Database> loaded = Database::FromUserStorage();
    Expect(loaded.has_value(), "a readable data.txt gives a database");
    ExpectLoaded(*loaded, expected, "load");
    ExpectConsistent(*loaded, "load");

    // The only other file after a load is the unread copy, made when reading stopped early.
    {
        Storage storage;
        std::string copy;
        for (const std::string& name : storage.Names())
            if (name != "data.txt") {
                Expect(copy.empty() && name.rfind("data.txt.unread-", 0) == 0, "unexpected file " + name);
                copy = name;
            }
        Expect(expected.stopped == !copy.empty(),
               expected.stopped ? "a stopped load keeps a copy" : "a whole load keeps no copy, got " + copy);
        if (!copy.empty())
            Expect(storage.Read(copy) == text, "the unread copy holds the original bytes");
    }

    const Database before = *loaded;
    Expect(loaded->WriteToUserStorage(), "saving succeeds");
    Expect(loaded->samples == before.samples, "saving with no other writer changes no sample");
    std::optional<Database> reloaded = Database::FromUserStorage();
    Expect(reloaded.has_value(), "the saved file loads");
    Expect(reloaded->samples == loaded->samples, "save then load gives the same samples");
    return 0;
}
