// The parts of SystemFiles that SDL does alike on every system (the user storage, the clock,
// listing and inspecting files) and the durable replace, which is the same steps everywhere.
#include "database/FileSystem.h"

#include "database/LargeBlocks.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace minaura {

namespace {

struct SdlFree {
    void operator()(void* memory) const { SDL_free(memory); }
};

} // namespace

SystemFiles::~SystemFiles()
{
    SystemFiles::Close();
}

bool SystemFiles::Open()
{
    Close();
    // SDL's plain folder storage, the one it falls back to anyway: without this, every open first
    // tries to load Steam's library. At default priority, so a setting of the user's still wins.
    SDL_SetHintWithPriority(SDL_HINT_STORAGE_USER_DRIVER, "generic", SDL_HINT_DEFAULT);
    storage = SDL_OpenUserStorage("minaura", "database", 0);
    if (!storage)
        return false;
    while (!SDL_StorageReady(storage))
        Delay(1);
    return true;
}

void SystemFiles::Close()
{
    if (storage)
        SDL_CloseStorage(storage);
    storage = nullptr;
}

std::string SystemFiles::Folder()
{
    // Where SDL's folder storage keeps its files.
    const std::unique_ptr<char, SdlFree> path(SDL_GetPrefPath("minaura", "database"));
    return path ? std::string(path.get()) : std::string();
}

uint64_t SystemFiles::Ticks()
{
    return SDL_GetTicks();
}

void SystemFiles::Delay(uint32_t milliseconds)
{
    SDL_Delay(milliseconds);
}

bool SystemFiles::Now(int64_t& nanoseconds)
{
    SDL_Time now = 0;
    if (!SDL_GetCurrentTime(&now))
        return false;
    nanoseconds = now;
    return true;
}

FileOps::LockResult SystemFiles::TryLock(const std::string& path)
{
    return lock.TryTake(path);
}

void SystemFiles::Unlock()
{
    lock.Release();
}

namespace {

// Reads the rest of `file` after the `bytes.size` bytes already in `bytes`.
FileOps::Opened ReadRest(ReadableFile& file, ByteBlock& bytes)
{
    // One byte more than the size, so the end is seen without growing when nothing was added, and
    // room for the lines of the next saves when the block is kept (untouched, it costs no memory).
    const uint64_t hint = std::max(file.SizeHint(), uint64_t(bytes.size));
    if (uint64_t(size_t(hint)) != hint || hint >= uint64_t(SIZE_MAX / 2) ||
        !bytes.Reserve(std::max(size_t(hint) + size_t(hint) / 32 + 1, size_t(4096)))) {
        SDL_OutOfMemory();
        return FileOps::Opened::Failed;
    }
    for (;;) {
        if (bytes.size == bytes.Capacity() && !bytes.Reserve(bytes.Capacity() * 2)) {
            SDL_OutOfMemory();
            return FileOps::Opened::Failed;
        }
        const int64_t read = file.Read(bytes.Data() + bytes.size, bytes.Capacity() - bytes.size);
        if (read < 0)
            return FileOps::Opened::Failed;
        if (read == 0)
            return FileOps::Opened::Yes;
        bytes.size += size_t(read);
    }
}

} // namespace

FileOps::Opened FileOps::ReadUnlessSame(const std::string& path, std::string_view expected, ByteBlock& bytes, bool& same)
{
    const Opened opened = Read(path, bytes);
    same = opened == Opened::Yes && bytes.View() == expected;
    if (same)
        bytes.size = 0;
    return opened;
}

FileOps::Opened SystemFiles::Read(const std::string& path, ByteBlock& bytes)
{
    bytes.size = 0;
    ReadableFile file;
    const Opened opened = file.Open(path);
    if (opened != Opened::Yes)
        return opened;
    return ReadRest(file, bytes);
}

FileOps::Opened SystemFiles::ReadUnlessSame(const std::string& path, std::string_view expected, ByteBlock& bytes,
                                            bool& same)
{
    same = false;
    bytes.size = 0;
    ReadableFile file;
    const Opened opened = file.Open(path);
    if (opened != Opened::Yes)
        return opened;
    // A size other than the expected one (as the file was opened) is a changed file.
    if (file.SizeHint() != expected.size())
        return ReadRest(file, bytes);
    // Small enough to stay in the cache while it is compared.
    constexpr size_t chunkSize = size_t(64) << 10;
    const std::unique_ptr<char[]> chunk(new (std::nothrow) char[chunkSize]);
    if (!chunk)
        return Read(path, bytes);
    size_t matched = 0;
    for (;;) {
        const int64_t read = file.Read(chunk.get(), chunkSize);
        if (read < 0)
            return Opened::Failed;
        const std::string_view got(chunk.get(), size_t(read));
        if (read > 0 && got == expected.substr(matched, got.size())) {
            matched += got.size();
            continue;
        }
        if (read == 0 && matched == expected.size()) {
            same = true;
            return Opened::Yes;
        }
        // Different from here on (or shorter): the bytes so far are the expected ones, and the
        // rest is read as Read would.
        if (!bytes.Reserve(std::max(size_t(file.SizeHint()), matched + got.size()) + 1)) {
            SDL_OutOfMemory();
            return Opened::Failed;
        }
        if (matched > 0)
            std::memcpy(bytes.Data(), expected.data(), matched);
        if (!got.empty())
            std::memcpy(bytes.Data() + matched, got.data(), got.size());
        bytes.size = matched + got.size();
        return read == 0 ? Opened::Yes : ReadRest(file, bytes);
    }
}

bool SystemFiles::Stat(const std::string& path, Info& info)
{
    SDL_PathInfo found;
    if (!SDL_GetPathInfo(path.c_str(), &found))
        return false;
    info.regular = found.type == SDL_PATHTYPE_FILE;
    info.size = found.size;
    info.modified = found.modify_time;
    return true;
}

std::vector<std::string> SystemFiles::List(const std::string& folder, const std::string& pattern)
{
    int count = 0;
    const std::unique_ptr<char*, SdlFree> names(SDL_GlobDirectory(folder.c_str(), pattern.c_str(), 0, &count));
    std::vector<std::string> list;
    for (int i = 0; names && i < count; ++i)
        list.emplace_back(names.get()[i]);
    return list;
}

bool SystemFiles::Remove(const std::string& path)
{
    return SDL_RemovePath(path.c_str());
}

bool ReplaceFileDurably(FileOps& files, const std::string& path, std::string_view bytes,
                        const std::string& temporarySuffix)
{
    std::string target;
    if (!files.Target(path, target))
        return false;
    const std::string temporary = target + temporarySuffix;
    std::unique_ptr<FileOps::NewFile> file = files.Create(temporary, target);
    if (!file)
        return false;
    // The bytes reach the disk before the rename that publishes them.
    bool done = file->Write(bytes) && file->Sync();
    std::string reason;
    if (!done) {
        reason = SDL_GetError();
        file->Close();
    } else {
        done = file->Close() && files.Rename(temporary, target);
    }
    if (!done) {
        if (reason.empty())
            reason = SDL_GetError();
        files.Remove(temporary);
        SDL_SetError("%s", reason.c_str());
        return false;
    }
    // The rename itself reaches the disk only with its folder.
    return files.SyncFolderOf(target);
}

} // namespace minaura
