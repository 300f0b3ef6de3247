// The parts of SystemFiles that SDL does alike on every system (the user storage, the clock,
// listing and inspecting files) and the durable replace, which is the same steps everywhere.
#include "database/FileSystem.h"

#include "database/LargeBlocks.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdint>
#include <memory>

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

FileOps::Opened SystemFiles::Read(const std::string& path, ByteBlock& bytes)
{
    bytes.size = 0;
    ReadableFile file;
    const Opened opened = file.Open(path);
    if (opened != Opened::Yes)
        return opened;
    // One byte more than the size, so the end is seen without growing when nothing was added, and
    // room for the lines of the next saves when the block is kept (untouched, it costs no memory).
    const uint64_t hint = file.SizeHint();
    if (uint64_t(size_t(hint)) != hint || hint >= uint64_t(SIZE_MAX / 2) ||
        !bytes.Reserve(std::max(size_t(hint) + size_t(hint) / 32 + 1, size_t(4096)))) {
        SDL_OutOfMemory();
        return Opened::Failed;
    }
    for (;;) {
        if (bytes.size == bytes.Capacity() && !bytes.Reserve(bytes.Capacity() * 2)) {
            SDL_OutOfMemory();
            return Opened::Failed;
        }
        const int64_t read = file.Read(bytes.Data() + bytes.size, bytes.Capacity() - bytes.size);
        if (read < 0)
            return Opened::Failed;
        if (read == 0)
            return Opened::Yes;
        bytes.size += size_t(read);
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
