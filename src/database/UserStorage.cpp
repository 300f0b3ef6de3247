// Loading and saving the sample database as "data.txt" in SDL's per-user storage.
#include "database/Database.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

namespace minaura {

namespace {

constexpr const char* organisation = "minaura";
constexpr const char* application = "database";
constexpr const char* dataFile = "data.txt";
constexpr const char* whitespace = " \t\n\v\f\r";

struct StorageCloser {
    void operator()(SDL_Storage* storage) const { SDL_CloseStorage(storage); }
};
using StoragePtr = std::unique_ptr<SDL_Storage, StorageCloser>;

struct SdlFree {
    void operator()(void* memory) const { SDL_free(memory); }
};

// Opens the user storage and blocks until it can be used; null when it cannot be opened.
StoragePtr OpenReadyStorage()
{
    StoragePtr storage(SDL_OpenUserStorage(organisation, application, 0));
    if (!storage)
        return storage;
    while (!SDL_StorageReady(storage.get()))
        SDL_Delay(1);
    return storage;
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
bool WriteWholeFile(SDL_Storage* storage, const std::string& name, const std::string& text)
{
    Uint64 written = 0;
    return SDL_WriteStorageFile(storage, name.c_str(), text.data(), text.size()) &&
           SDL_GetStorageFileSize(storage, name.c_str(), &written) &&
           (written == text.size() ||
            SDL_SetError("%s holds %" SDL_PRIu64 " of %zu bytes", name.c_str(), written, text.size()));
}

// Writes into a fresh file and renames it over the old one, so the old file stays whole until
// the new one is complete.
bool ReplaceDataFile(SDL_Storage* storage, const std::string& text)
{
    const std::string temporary = TemporaryName();
    if (WriteWholeFile(storage, temporary, text) && SDL_RenameStoragePath(storage, temporary.c_str(), dataFile))
        return true;
    SDL_Log("Failed to write to user storage: %s", SDL_GetError());
    SDL_RemoveStoragePath(storage, temporary.c_str());
    return false;
}

// The line on which reading stopped: where the failing number began, or, when reading ran past
// it (a number too wide, or the text ending inside a sample), the last character read.
size_t StoppedLine(const std::string& text, size_t stoppedAt)
{
    size_t at = std::min(stoppedAt, text.size());
    if (at == text.size() || std::string_view(whitespace).find(text[at]) != std::string_view::npos)
        at = at == 0 ? 0 : std::min(text.find_last_not_of(whitespace, at - 1), text.size());
    return size_t(std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n')) + 1;
}

// Keeps the file's original bytes under a name no earlier copy has, before any save can drop
// the samples that could not be read, and says so in the log.
void KeepUnreadCopy(const std::string& text, size_t line)
{
    StoragePtr storage = OpenReadyStorage();
    if (!storage) {
        SDL_Log("Stopped reading database file at line %zu; unable to keep original: %s", line, SDL_GetError());
        return;
    }
    std::string name;
    for (unsigned n = 1;; ++n) {
        name = std::string(dataFile) + ".unread-" + std::to_string(n);
        if (!SDL_GetStoragePathInfo(storage.get(), name.c_str(), nullptr))
            break;
    }
    if (WriteWholeFile(storage.get(), name, text)) {
        SDL_Log("Stopped reading database file at line %zu; original kept as %s", line, name.c_str());
        return;
    }
    SDL_Log("Stopped reading database file at line %zu; unable to keep original as %s: %s", line, name.c_str(),
            SDL_GetError());
    SDL_RemoveStoragePath(storage.get(), name.c_str());
}

// Reads samples until one fails; blank text after the last sample is a clean end.
Database Parse(const std::string& text)
{
    Database database;
    std::istringstream stream(text);
    Database::Sample sample;
    // A last line without a line feed leaves the stream at its end after a good read.
    while (!stream.eof()) {
        const auto start = size_t(std::streamoff(stream.tellg()));
        if (!(stream >> sample)) {
            if (text.find_first_not_of(whitespace, start) != std::string::npos) {
                stream.clear();
                KeepUnreadCopy(text, StoppedLine(text, size_t(std::streamoff(stream.tellg()))));
            }
            break;
        }
        if (sample.id == 0)
            sample.id = Database::GenerateID();
        database.AddSample(sample);
    }
    return database;
}

} // namespace

bool Database::WriteToUserStorage() const
{
    StoragePtr storage = OpenReadyStorage();
    if (!storage) {
        SDL_Log("Failed to write to user storage: %s", SDL_GetError());
        return false;
    }
    std::ostringstream text;
    for (const auto& [id, sample] : samples)
        text << sample << '\n';
    return ReplaceDataFile(storage.get(), std::move(text).str());
}

std::optional<Database> Database::FromUserStorage()
{
    StoragePtr storage = OpenReadyStorage();
    if (!storage) {
        SDL_Log("Unable to open user storage: %s", SDL_GetError());
        return std::nullopt;
    }
    Uint64 size = 0;
    if (!SDL_GetStorageFileSize(storage.get(), dataFile, &size)) {
        SDL_Log("Unable to get database file: %s", SDL_GetError());
        return std::nullopt;
    }
    if (size == 0) {
        SDL_Log("Database empty.\n");
        return Database{};
    }
    // A size beyond the address space cannot be allocated at all.
    std::unique_ptr<void, SdlFree> buffer(Uint64(size_t(size)) == size ? SDL_malloc(size_t(size)) : nullptr);
    if (!buffer)
        SDL_OutOfMemory();
    if (!buffer || !SDL_ReadStorageFile(storage.get(), dataFile, buffer.get(), size)) {
        SDL_Log("Unable to read database file: %s", SDL_GetError());
        return std::nullopt;
    }
    std::string text(static_cast<const char*>(buffer.get()), size_t(size));
    buffer.reset();
    storage.reset();
    return Parse(text);
}

} // namespace minaura
