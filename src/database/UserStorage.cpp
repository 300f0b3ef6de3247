// Loading and saving the sample database as "data.txt" in SDL's per-user storage, merging what
// other running instances saved in between.
#include "database/Database.h"

#include "database/LargeBlocks.h"
#include "database/SampleText.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>

namespace minaura {

namespace {

constexpr const char* organisation = "minaura";
constexpr const char* application = "database";
constexpr const char* dataFile = "data.txt";
// A save takes well under a second; a temporary file this old belongs to a save that died.
constexpr SDL_Time orphanAge = SDL_Time(10) * 60 * SDL_NS_PER_SECOND;

struct StorageCloser {
    void operator()(SDL_Storage* storage) const { SDL_CloseStorage(storage); }
};
using StoragePtr = std::unique_ptr<SDL_Storage, StorageCloser>;

struct SdlFree {
    void operator()(void* memory) const { SDL_free(memory); }
};

// Bytes in one block: a file read whole and parsed in place, or a file's text being composed.
// Grown without zero-filling, since every byte is written before it is read.
class FileBytes {
public:
    FileBytes() = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes() { Release(); }

    char* Data() const { return data; }
    size_t Capacity() const { return capacity; }
    std::string_view View() const { return {data, size}; }

    bool Reserve(size_t bytes)
    {
        if (bytes <= capacity)
            return true;
        char* grown = static_cast<char*>(AllocateBlock(bytes));
        if (!grown)
            return false;
        if (size)
            std::memcpy(grown, data, size);
        Release();
        data = grown;
        capacity = bytes;
        return true;
    }

    size_t size = 0;

private:
    char* data = nullptr;
    size_t capacity = 0;

    void Release()
    {
        FreeBlock(data, capacity);
        data = nullptr;
        capacity = 0;
    }
};

// Opens the user storage and blocks until it can be used; null when it cannot be opened.
StoragePtr OpenReadyStorage()
{
    // SDL's plain folder storage, the one it falls back to anyway: without this, every open first
    // tries to load Steam's library. At default priority, so a setting of the user's still wins.
    SDL_SetHintWithPriority(SDL_HINT_STORAGE_USER_DRIVER, "generic", SDL_HINT_DEFAULT);
    StoragePtr storage(SDL_OpenUserStorage(organisation, application, 0));
    if (!storage)
        return storage;
    while (!SDL_StorageReady(storage.get()))
        SDL_Delay(1);
    return storage;
}

// Reads the whole file of `size` bytes; false with SDL's error set.
bool ReadWholeFile(SDL_Storage* storage, const char* name, Uint64 size, FileBytes& bytes)
{
    // A size beyond the address space cannot be allocated at all. What the block held is not kept.
    bytes.size = 0;
    if (Uint64(size_t(size)) != size || !bytes.Reserve(size_t(size)))
        return SDL_OutOfMemory();
    bytes.size = size_t(size);
    return size == 0 || SDL_ReadStorageFile(storage, name, bytes.Data(), size);
}

// A name no other save uses, so two running instances never write into the same file.
std::string TemporaryName()
{
    std::random_device device;
    const uint64_t bits = (uint64_t(device()) << 32) | uint64_t(device());
    char hex[17];
    SDL_snprintf(hex, sizeof hex, "%016" SDL_PRIx64, bits);
    return std::string(dataFile) + "." + hex + ".tmp";
}

// Writes `text` as the file `name`. SDL ignores the final flush when it closes the file, so a
// file cut short there is only seen by its size.
bool WriteWholeFile(SDL_Storage* storage, const std::string& name, std::string_view text)
{
    Uint64 written = 0;
    return SDL_WriteStorageFile(storage, name.c_str(), text.data(), text.size()) &&
           SDL_GetStorageFileSize(storage, name.c_str(), &written) &&
           (written == text.size() || SDL_SetError("%s holds %" SDL_PRIu64 " of %" SDL_PRIu64 " bytes", name.c_str(),
                                                   written, Uint64(text.size())));
}

// Writes into a fresh file and renames it over the old one, so the old file stays whole until
// the new one is complete.
bool ReplaceDataFile(SDL_Storage* storage, std::string_view text)
{
    const std::string temporary = TemporaryName();
    if (WriteWholeFile(storage, temporary, text) && SDL_RenameStoragePath(storage, temporary.c_str(), dataFile))
        return true;
    SDL_Log("Failed to write to user storage: %s", SDL_GetError());
    SDL_RemoveStoragePath(storage, temporary.c_str());
    return false;
}

// Removes the temporary files of saves that were killed between writing and renaming.
void RemoveOrphanedTemporaries(SDL_Storage* storage)
{
    SDL_Time now = 0;
    if (!SDL_GetCurrentTime(&now))
        return;
    int count = 0;
    const std::unique_ptr<char*, SdlFree> names(
        SDL_GlobStorageDirectory(storage, nullptr, (std::string(dataFile) + ".*.tmp").c_str(), 0, &count));
    for (int i = 0; names && i < count; ++i) {
        SDL_PathInfo info;
        if (SDL_GetStoragePathInfo(storage, names.get()[i], &info) && info.type == SDL_PATHTYPE_FILE &&
            now - info.modify_time > orphanAge)
            SDL_RemoveStoragePath(storage, names.get()[i]);
    }
}

std::string UnreadCopyName(unsigned n)
{
    return std::string(dataFile) + ".unread-" + std::to_string(n);
}

bool HoldsBytes(SDL_Storage* storage, const std::string& name, std::string_view text)
{
    SDL_PathInfo info;
    FileBytes bytes;
    return SDL_GetStoragePathInfo(storage, name.c_str(), &info) && info.type == SDL_PATHTYPE_FILE &&
           info.size == text.size() && ReadWholeFile(storage, name.c_str(), info.size, bytes) &&
           bytes.View() == text;
}

// Keeps the file's original bytes, before any save can drop the samples that could not be read,
// and says so in the log. The newest copy is reused when it already holds these bytes, so
// starting again and again with the same damage makes one copy. Returns the copy's name, empty
// when none could be kept.
std::string KeepUnreadCopy(SDL_Storage* storage, std::string_view text, size_t line)
{
    const Uint64 lineNumber = line;
    unsigned next = 1;
    while (SDL_GetStoragePathInfo(storage, UnreadCopyName(next).c_str(), nullptr))
        ++next;
    if (next > 1 && HoldsBytes(storage, UnreadCopyName(next - 1), text)) {
        const std::string name = UnreadCopyName(next - 1);
        SDL_Log("Stopped reading database file at line %" SDL_PRIu64 "; original kept as %s", lineNumber, name.c_str());
        return name;
    }
    const std::string name = UnreadCopyName(next);
    if (WriteWholeFile(storage, name, text)) {
        SDL_Log("Stopped reading database file at line %" SDL_PRIu64 "; original kept as %s", lineNumber, name.c_str());
        return name;
    }
    SDL_Log("Stopped reading database file at line %" SDL_PRIu64 "; unable to keep original as %s: %s", lineNumber,
            name.c_str(), SDL_GetError());
    SDL_RemoveStoragePath(storage, name.c_str());
    return {};
}

size_t CountLines(std::string_view text)
{
    return size_t(std::count(text.begin(), text.end(), '\n')) + 1;
}

// Reads samples until one fails, each a new sample or the replacement of an earlier line's, and
// records the text as the database's stored file. Returns the line on which reading stopped on
// text it could not read, 0 when it read to the end.
size_t LoadSamples(Database& database, std::string_view text)
{
    const size_t lines = CountLines(text);
    database.samples.reserve(lines);
    database.stored.samples.reserve(lines);
    DiagnosticLines report;
    bool replaced = false;
    // Samples are read a batch ahead of their insertion, so the index slots they land in are
    // fetched while the rest of the batch is parsed: a large file is otherwise bound by one cache
    // miss per sample.
    constexpr size_t batchSize = 16;
    Database::Sample batch[batchSize];
    size_t count = 0;
    const auto insertBatch = [&] {
        for (size_t i = 0; i < count; ++i) {
            Database::Sample& sample = batch[i];
            const uint64_t fingerprint = ContentFingerprint(sample);
            if (sample.id == 0) {
                sample.id = UnusedID(database);
                database.stored.unnumbered.push_back(fingerprint);
            } else {
                database.stored.samples.emplace_back(sample.id, fingerprint);
            }
            const auto [found, added] = database.samples.try_emplace(sample.id);
            if (added) {
                found->second = std::move(sample);
                report.Add("Added new sample: ", found->second);
                if (!replaced)
                    FoldIntoProfiles(database, found->second);
            } else {
                found->second.value = sample.value;
                found->second.quantity = sample.quantity;
                found->second.material.swap(sample.material);
                report.Add("Updated sample: ", found->second);
                replaced = true;
            }
        }
        count = 0;
    };
    const size_t stoppedLine = ReadSamples(text, [&](Database::Sample& sample) {
        database.samples.Prefetch(sample.id);
        batch[count++] = std::move(sample);
        if (count == batchSize)
            insertBatch();
    });
    insertBatch();
    // Every line is out before anything that follows it in the log.
    report.Flush();
    // Replacements rebuild once at the end, which keeps a file of repeated ids linear.
    if (replaced)
        database.RecalculateProfiles();
    database.stored.size = text.size();
    database.stored.hash = HashBytes(text);
    return stoppedLine;
}

// Whether data.txt still holds what was last loaded or saved, from its size and the hash of its bytes.
bool Unchanged(const Database::StoredFile& stored, std::string_view text, uint64_t hash)
{
    return stored.size == text.size() && (text.empty() || stored.hash == hash);
}

// Takes into `database` what others changed in data.txt since it was stored: their additions and
// replacements come in, samples they removed go, and this database's own additions, deletions and
// replacements win for their ids. Returns the file's state, the base from now on.
Database::StoredFile MergeFileChanges(Database& database, SDL_Storage* storage, std::string_view text, uint64_t hash)
{
    Database::StoredFile now;
    now.size = text.size();
    now.hash = hash;
    // Their samples by id, a later line winning, each with its content fingerprint.
    IdMap<std::pair<Database::Sample, uint64_t>> theirs;
    theirs.reserve(CountLines(text));
    std::vector<Database::Sample> theirsUnnumbered;
    const size_t stoppedLine = ReadSamples(text, [&](Database::Sample& sample) {
        const uint64_t fingerprint = ContentFingerprint(sample);
        if (sample.id == 0) {
            now.unnumbered.push_back(fingerprint);
            theirsUnnumbered.push_back(sample);
        } else {
            now.samples.emplace_back(sample.id, fingerprint);
            theirs[sample.id] = {std::move(sample), fingerprint};
        }
    });
    const bool readToEnd = stoppedLine == 0;
    if (!readToEnd)
        KeepUnreadCopy(storage, text, stoppedLine);

    IdMap<uint64_t> base;
    base.reserve(database.stored.samples.size());
    for (const auto& [id, fingerprint] : database.stored.samples)
        base[id] = fingerprint;

    bool changed = false;
    for (auto& [id, their] : theirs) {
        const auto was = base.find(id);
        const auto mine = database.samples.find(id);
        if (was == base.end()) {
            // Added there; when added here too, this one stays.
            if (mine == database.samples.end()) {
                database.samples.emplace(id, std::move(their.first));
                changed = true;
            }
        } else if (mine != database.samples.end() && ContentFingerprint(mine->second) == was->second &&
                   their.second != was->second) {
            // Replaced there and untouched here. Absent here means deleted here, which wins.
            mine->second = std::move(their.first);
            changed = true;
        }
    }
    // Removed there and untouched here. A file not read to its end tells nothing of removals: its
    // unread part may hold any sample, so none is taken as removed.
    for (const auto& [id, fingerprint] : base) {
        if (!readToEnd || theirs.contains(id))
            continue;
        const auto mine = database.samples.find(id);
        if (mine != database.samples.end() && ContentFingerprint(mine->second) == fingerprint) {
            database.samples.erase(mine);
            changed = true;
        }
    }
    // Lines with id 0 have no identity; one whose content was stored already is the one loaded.
    IdMap<size_t> known;
    for (const uint64_t fingerprint : database.stored.unnumbered)
        ++known[fingerprint];
    for (size_t i = 0; i < theirsUnnumbered.size(); ++i) {
        size_t& count = known[now.unnumbered[i]];
        if (count > 0) {
            --count;
            continue;
        }
        Database::Sample& their = theirsUnnumbered[i];
        their.id = UnusedID(database);
        database.samples.emplace(their.id, std::move(their));
        changed = true;
    }
    if (changed)
        database.RecalculateProfiles();
    return now;
}

} // namespace

bool Database::WriteToUserStorage()
{
    StoragePtr storage = OpenReadyStorage();
    if (!storage) {
        SDL_Log("Failed to write to user storage: %s", SDL_GetError());
        return false;
    }
    // Kept from one save to the next (saves come one per recorded sample): blocks this large
    // would otherwise be mapped afresh, and touched page by page, every time.
    thread_local FileBytes text;
    thread_local decltype(StoredFile::samples) spareFingerprints;
    SDL_PathInfo info;
    // No data.txt (removed by hand, or never made) has nothing to merge.
    if (SDL_GetStoragePathInfo(storage.get(), dataFile, &info)) {
        if (info.type != SDL_PATHTYPE_FILE) {
            SDL_SetError("%s is not a regular file", dataFile);
            SDL_Log("Failed to write to user storage: %s", SDL_GetError());
            return false;
        }
        // What cannot be read cannot be merged, and must not be written over.
        if (!ReadWholeFile(storage.get(), dataFile, info.size, text)) {
            SDL_Log("Failed to write to user storage: %s", SDL_GetError());
            return false;
        }
        const uint64_t hash = HashBytes(text.View());
        if (!Unchanged(stored, text.View(), hash))
            stored = MergeFileChanges(*this, storage.get(), text.View(), hash);
    }

    // The new text goes where the old one was read: one large block per save, not two.
    text.size = 0;
    StoredFile written;
    written.samples = std::move(spareFingerprints);
    written.samples.clear();
    written.samples.reserve(samples.size());
    for (const auto& [id, sample] : samples) {
        const size_t bound = SampleTextBound(sample) + 1;
        if (text.size + bound > text.Capacity() && !text.Reserve(std::max(text.Capacity() + text.Capacity() / 4, text.size + bound + 4096))) {
            SDL_OutOfMemory();
            SDL_Log("Failed to write to user storage: %s", SDL_GetError());
            return false;
        }
        char* end = WriteSampleText(text.Data() + text.size, sample);
        *end++ = '\n';
        text.size = size_t(end - text.Data());
        written.samples.emplace_back(id, ContentFingerprint(sample));
    }
    if (!ReplaceDataFile(storage.get(), text.View())) {
        spareFingerprints = std::move(written.samples);
        return false;
    }
    written.size = text.size;
    written.hash = HashBytes(text.View());
    spareFingerprints = std::move(stored.samples);
    stored = std::move(written);
    return true;
}

std::optional<Database> Database::FromUserStorage(LoadStop* stop)
{
    if (stop)
        *stop = LoadStop{};
    StoragePtr storage = OpenReadyStorage();
    if (!storage) {
        SDL_Log("Unable to open user storage: %s", SDL_GetError());
        return std::nullopt;
    }
    RemoveOrphanedTemporaries(storage.get());
    SDL_PathInfo info;
    if (!SDL_GetStoragePathInfo(storage.get(), dataFile, &info)) {
        SDL_Log("Unable to get database file: %s", SDL_GetError());
        return std::nullopt;
    }
    // A folder in its place is no empty database, and no save will replace it.
    if (info.type != SDL_PATHTYPE_FILE) {
        SDL_SetError("%s is not a regular file", dataFile);
        SDL_Log("Unable to get database file: %s", SDL_GetError());
        return std::nullopt;
    }
    if (info.size == 0) {
        SDL_Log("Database empty.\n");
        return Database{};
    }
    FileBytes bytes;
    if (!ReadWholeFile(storage.get(), dataFile, info.size, bytes)) {
        SDL_Log("Unable to read database file: %s", SDL_GetError());
        return std::nullopt;
    }

    Database database;
    const size_t stoppedLine = LoadSamples(database, bytes.View());
    if (stoppedLine != 0) {
        std::string keptAs = KeepUnreadCopy(storage.get(), bytes.View(), stoppedLine);
        if (stop) {
            stop->line = stoppedLine;
            stop->keptAs = std::move(keptAs);
        }
    }
    return database;
}

} // namespace minaura
