// The database's load and save done with its id map or tsl::ordered_map in its place, and with its
// XXH3 hashes or the hand-written ones they replaced, so the driver can set them side by side. One job per run; prints one Report line.
//   load MAP HASH     read data.txt, hash it, parse every line, fingerprint each sample and key it by id
//   record MAP HASH   that load (not measured), then one sample added and the save's work: read the
//                     file back and hash it, write every sample and its fingerprint, hash the new
//                     text, write it as a new file and rename it over data.txt
// MAP is "own" (IdMap) or "tsl", HASH is "own" (hand-written) or "xxh3".
#include "HandWrittenHash.h"
#include "TslIdMap.h"
#include "Usage.h"

#include "database/Database.h"
#include "database/IdMap.h"
#include "database/LargeBlocks.h"
#include "database/SampleText.h"

#include <SDL3/SDL.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace minaura::bench {

namespace {

using Sample = Database::Sample;

// The value an iterator points at, for changing it: tsl's iterators give it only through value().
template <class Iterator>
auto& ValueAt(Iterator it)
{
    if constexpr (requires { it.value(); })
        return it.value();
    else
        return it->second;
}

struct OwnHash {
    static uint64_t File(std::string_view bytes) { return HandWrittenFileHash(bytes); }
    static uint64_t Content(const Sample& sample) { return HandWrittenFingerprint(sample); }
};

// The database's own, which are XXH3.
struct Xxh3 {
    static uint64_t File(std::string_view bytes) { return HashBytes(bytes); }
    static uint64_t Content(const Sample& sample) { return ContentFingerprint(sample); }
};

struct StorageCloser {
    void operator()(SDL_Storage* storage) const { SDL_CloseStorage(storage); }
};
using StoragePtr = std::unique_ptr<SDL_Storage, StorageCloser>;

StoragePtr OpenStorage()
{
    SDL_SetHintWithPriority(SDL_HINT_STORAGE_USER_DRIVER, "generic", SDL_HINT_DEFAULT);
    StoragePtr storage(SDL_OpenUserStorage("minaura", "database", 0));
    if (storage)
        while (!SDL_StorageReady(storage.get()))
            SDL_Delay(1);
    return storage;
}

// The file's bytes in one large block, as the database reads them.
struct Bytes {
    char* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
    ~Bytes() { FreeBlock(data, capacity); }
    bool Reserve(size_t bytes)
    {
        if (bytes <= capacity)
            return true;
        FreeBlock(data, capacity);
        data = static_cast<char*>(AllocateBlock(bytes));
        capacity = data ? bytes : 0;
        return data != nullptr;
    }
    std::string_view View() const { return {data, size}; }
};

bool ReadDataFile(SDL_Storage* storage, Bytes& bytes)
{
    Uint64 size = 0;
    if (!SDL_GetStorageFileSize(storage, "data.txt", &size) || !bytes.Reserve(size_t(size)))
        return false;
    bytes.size = size_t(size);
    return SDL_ReadStorageFile(storage, "data.txt", bytes.data, size);
}

template <class Map, class Hash>
struct Loaded {
    Map samples;
    std::vector<std::pair<uint64_t, uint64_t>, LargeAllocator<std::pair<uint64_t, uint64_t>>> stored;
    uint64_t fileHash = 0;
};

template <class Map, class Hash>
bool Load(Loaded<Map, Hash>& loaded)
{
    Bytes bytes;
    {
        StoragePtr storage = OpenStorage();
        if (!storage || !ReadDataFile(storage.get(), bytes))
            return false;
    }
    const std::string_view text = bytes.View();
    size_t lines = 0;
    for (const char c : text)
        lines += c == '\n';
    loaded.samples.reserve(lines + 1);
    loaded.stored.reserve(lines + 1);
    ReadSamples(text, [&](Sample& sample) {
        loaded.stored.emplace_back(sample.id, Hash::Content(sample));
        auto [found, added] = loaded.samples.try_emplace(sample.id, std::move(sample));
        if (!added)
            ValueAt(found) = std::move(sample);
    });
    loaded.fileHash = Hash::File(text);
    return !loaded.samples.empty();
}

template <class Map, class Hash>
int LoadJob()
{
    const Usage start = Usage::Now();
    Loaded<Map, Hash> loaded;
    const bool ok = Load(loaded);
    const Usage stop = Usage::Now();
    return ok ? Report(stop.cpu - start.cpu, stop) : Fail("nothing loaded");
}

template <class Map, class Hash>
int RecordJob()
{
    Loaded<Map, Hash> loaded;
    if (!Load(loaded))
        return Fail("nothing loaded");
    const Usage start = Usage::Now();
    loaded.samples.try_emplace(Database::GenerateID(), Sample{0, 9000, 3, "Gold"});
    StoragePtr storage = OpenStorage();
    Bytes text;
    if (!storage || !ReadDataFile(storage.get(), text))
        return Fail("cannot read data.txt");
    if (Hash::File(text.View()) != loaded.fileHash)
        return Fail("data.txt changed");
    text.size = 0;
    decltype(loaded.stored) written;
    written.reserve(loaded.samples.size());
    for (const auto& [id, sample] : loaded.samples) {
        const size_t bound = SampleTextBound(sample) + 1;
        if (text.size + bound > text.capacity) {
            Bytes larger;
            if (!larger.Reserve(text.capacity + text.capacity / 4 + bound + 4096))
                return Fail("out of memory");
            std::memcpy(larger.data, text.data, text.size);
            larger.size = text.size;
            std::swap(larger.data, text.data);
            std::swap(larger.capacity, text.capacity);
        }
        char* end = WriteSampleText(text.data + text.size, sample);
        *end++ = '\n';
        text.size = size_t(end - text.data);
        written.emplace_back(id, Hash::Content(sample));
    }
    const bool saved = SDL_WriteStorageFile(storage.get(), "data.txt.library.tmp", text.data, text.size) &&
                       SDL_RenameStoragePath(storage.get(), "data.txt.library.tmp", "data.txt");
    loaded.fileHash = Hash::File(text.View());
    storage.reset();
    const Usage stop = Usage::Now();
    return saved ? Report(stop.cpu - start.cpu, stop) : Fail("not saved");
}

template <class Map, class Hash>
int Job(std::string_view task)
{
    if (task == "load")
        return LoadJob<Map, Hash>();
    if (task == "record")
        return RecordJob<Map, Hash>();
    return Fail("unknown job");
}

} // namespace

} // namespace minaura::bench

int main(int argc, char** argv)
{
    using namespace minaura::bench;
    using minaura::IdMap;
    if (argc < 4)
        return Fail("usage: bench_library load|record own|tsl own|xxh3");
    const std::string_view task = argv[1], map = argv[2], hash = argv[3];
    if (map == "own" && hash == "own")
        return Job<IdMap<Sample>, OwnHash>(task);
    if (map == "tsl" && hash == "own")
        return Job<TslIdMap<Sample>, OwnHash>(task);
    if (map == "own" && hash == "xxh3")
        return Job<IdMap<Sample>, Xxh3>(task);
    if (map == "tsl" && hash == "xxh3")
        return Job<TslIdMap<Sample>, Xxh3>(task);
    return Fail("usage: bench_library load|record own|tsl own|xxh3");
}
