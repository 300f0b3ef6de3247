// Merging samples from a text the user hands over, skipping lines that cannot be read, and reading
// such a file safely first.
#include "database/Database.h"

#include "database/Diagnostics.h"
#include "database/SampleText.h"

#include <SDL3/SDL.h>

#include <cstring>
#include <memory>

namespace minaura {

namespace {

// Far above any real sample file (a million samples take about 35 MB), far below what would
// strain memory once parsed.
constexpr Uint64 importLimit = 64ull * 1024 * 1024;

std::string Megabytes(Uint64 bytes)
{
    return std::to_string((bytes + 512 * 1024) / (1024 * 1024)) + " MB";
}

} // namespace

std::string ImportFileName(std::string_view path)
{
    // Either separator: a dropped path is the desktop's own, whichever system that is.
    const size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

ImportResult Database::Import(std::string_view text)
{
    ImportResult result;
    try {
        DiagnosticLines lines;
        // Held samples never change, so nothing is rebuilt: each addition is folded as it comes.
        Batch batch(*this, "Import", &lines);
        const SkippedLines skipped = ReadSamples(text, [&](Sample& sample) {
            if (sample.id == 0)
                sample.id = UnusedID();
            switch (batch.Place(std::move(sample), false)) {
            case Placed::Added:
                ++result.added;
                break;
            case Placed::Same:
                ++result.known;
                break;
            case Placed::Kept:
            case Placed::Replaced:
                ++result.conflicts;
                break;
            }
        });
        batch.End();
        result.stoppedAtLine = skipped.first;
        result.skipped = skipped.count;
    } catch (...) {
        // Out of memory part way: what was added stays, folded into the profiles.
        result.failed = true;
    }
    return result;
}

namespace {

bool ReadImportFileOrThrow(const std::string& path, std::string& text, std::string& error)
{
    const std::string name = ImportFileName(path);
    SDL_PathInfo info;
    if (!SDL_GetPathInfo(path.c_str(), &info)) {
        error = "Couldn't read " + name + ": " + SDL_GetError();
        return false;
    }
    if (info.type == SDL_PATHTYPE_DIRECTORY) {
        error = name + " is a folder";
        return false;
    }
    if (info.type != SDL_PATHTYPE_FILE) {
        error = name + " is not a text file";
        return false;
    }
    if (info.size > importLimit) {
        error = name + " is too large (" + Megabytes(info.size) + ", at most " + Megabytes(importLimit) + ")";
        return false;
    }
    size_t size = 0;
    const std::unique_ptr<void, decltype(&SDL_free)> data(SDL_LoadFile(path.c_str(), &size), &SDL_free);
    if (!data) {
        error = "Couldn't read " + name + ": " + SDL_GetError();
        return false;
    }
    const char* bytes = static_cast<const char*>(data.get());
    if (std::memchr(bytes, '\0', size) != nullptr) {
        error = name + " is not a text file";
        return false;
    }
    text.assign(bytes, size);
    error.clear();
    return true;
}

} // namespace

bool ReadImportFile(const std::string& path, std::string& text, std::string& error)
{
    try {
        return ReadImportFileOrThrow(path, text, error);
    } catch (...) {
        error.clear();
        try {
            error = "Couldn't read " + ImportFileName(path) + ": out of memory";
        } catch (...) {
        }
        return false;
    }
}

} // namespace minaura
