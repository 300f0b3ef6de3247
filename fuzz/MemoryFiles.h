// Files in memory behind the FileOps interface, for the fuzz targets: the loader and the save run
// their whole course, lock, unread copies and durable replace included, without a disk. The clock
// moves only when waited on, so a wait for the lock costs nothing. A new file renamed into place
// before it was flushed and closed, or a rename whose folder is not flushed before the next file
// step, breaks a property.
#pragma once

#include "FuzzSupport.h"

#include "database/FileSystem.h"
#include "database/LargeBlocks.h"

#include <SDL3/SDL.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace minaura::fuzz {

class MemoryFiles final : public FileOps {
public:
    static constexpr const char* folder = "/storage/";

    // Every file by its whole path.
    std::map<std::string, std::string> files;
    bool locked = false;
    // A rename took place and its folder has not been flushed since.
    bool folderUnsynced = false;

    bool Open() override { return true; }
    void Close() override {}
    std::string Folder() override { return folder; }
    uint64_t Ticks() override { return ticks; }
    void Delay(uint32_t milliseconds) override { ticks += milliseconds; }
    bool Now(int64_t& nanoseconds) override
    {
        nanoseconds = int64_t(ticks) * 1000000;
        return true;
    }

    LockResult TryLock(const std::string&) override
    {
        if (locked)
            return LockResult::Busy;
        locked = true;
        return LockResult::Taken;
    }
    void Unlock() override { locked = false; }

    // One process, which runs.
    uint64_t ProcessId() override { return 1; }
    bool ProcessEnded(uint64_t) override { return false; }

    Opened Read(const std::string& path, ByteBlock& bytes) override
    {
        bytes.size = 0;
        const auto it = files.find(path);
        if (it == files.end()) {
            SDL_SetError("Couldn't open %s: no such file", path.c_str());
            return Opened::Missing;
        }
        if (!bytes.Reserve(it->second.size() + 1)) {
            SDL_OutOfMemory();
            return Opened::Failed;
        }
        if (!it->second.empty())
            std::memcpy(bytes.Data(), it->second.data(), it->second.size());
        bytes.size = it->second.size();
        return Opened::Yes;
    }

    bool Stat(const std::string& path, Info& info) override
    {
        const auto it = files.find(path);
        if (it == files.end())
            return SDL_SetError("no such file");
        info = Info{true, it->second.size(), 0};
        return true;
    }

    std::vector<std::string> List(const std::string& in, const std::string& pattern) override
    {
        std::vector<std::string> names;
        for (const auto& [path, bytes] : files)
            if (path.starts_with(in) && Matches(std::string_view(path).substr(in.size()), pattern))
                names.push_back(path.substr(in.size()));
        return names;
    }

    bool Remove(const std::string& path) override
    {
        made.erase(path);
        return files.erase(path) > 0 || SDL_SetError("no such file");
    }

    bool Target(const std::string& path, std::string& target) override
    {
        target = path;
        return true;
    }

    std::unique_ptr<NewFile> Create(const std::string& path, const std::string&) override
    {
        Expect(!folderUnsynced, "the folder is flushed after a rename before the next file is made");
        if (!files.emplace(path, std::string()).second) {
            SDL_SetError("Couldn't create %s: it exists", path.c_str());
            return nullptr;
        }
        return std::make_unique<File>(files[path], made[path]);
    }

    bool Rename(const std::string& from, const std::string& to) override
    {
        Expect(!folderUnsynced, "the folder is flushed after a rename before the next rename");
        const auto it = files.find(from);
        if (it == files.end())
            return SDL_SetError("Couldn't rename %s: no such file", from.c_str());
        const auto state = made.find(from);
        Expect(state != made.end() && state->second.synced && state->second.closed,
               "a new file is flushed and closed before it is renamed over " + to);
        made.erase(state);
        files[to] = std::move(it->second);
        files.erase(from);
        folderUnsynced = true;
        return true;
    }

    bool SyncFolderOf(const std::string&) override
    {
        folderUnsynced = false;
        return true;
    }

private:
    // What happened to a file made by Create, until it is renamed.
    struct Made {
        bool synced = false; // flushed since its last write
        bool closed = false;
    };

    class File final : public NewFile {
    public:
        File(std::string& bytes, Made& state) : bytes(bytes), state(state) {}
        bool Write(std::string_view more) override
        {
            bytes.append(more);
            state.synced = false;
            return true;
        }
        bool Sync() override
        {
            state.synced = !state.closed;
            return true;
        }
        bool Close() override
        {
            state.closed = true;
            return true;
        }

    private:
        std::string& bytes;
        Made& state;
    };

    std::map<std::string, Made> made;

    uint64_t ticks = 0;

    // A glob of `*` only, which is all a save asks for.
    static bool Matches(std::string_view name, std::string_view pattern)
    {
        const size_t star = pattern.find('*');
        if (star == std::string_view::npos)
            return name == pattern;
        const std::string_view head = pattern.substr(0, star);
        if (!name.starts_with(head))
            return false;
        name.remove_prefix(head.size());
        pattern.remove_prefix(star + 1);
        for (size_t at = 0; at <= name.size(); ++at)
            if (Matches(name.substr(at), pattern))
                return true;
        return false;
    }
};

} // namespace minaura::fuzz
