// Files in memory behind the FileOps interface, for the fuzz targets: the loader and the save run
// their whole course, lock, unread copies and durable replace included, without a disk. The clock
// moves only when waited on, so a wait for the lock costs nothing.
#pragma once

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

    bool Remove(const std::string& path) override { return files.erase(path) > 0 || SDL_SetError("no such file"); }

    bool Target(const std::string& path, std::string& target) override
    {
        target = path;
        return true;
    }

    std::unique_ptr<NewFile> Create(const std::string& path, const std::string&) override
    {
        if (!files.emplace(path, std::string()).second) {
            SDL_SetError("Couldn't create %s: it exists", path.c_str());
            return nullptr;
        }
        return std::make_unique<File>(files[path]);
    }

    bool Rename(const std::string& from, const std::string& to) override
    {
        const auto it = files.find(from);
        if (it == files.end())
            return SDL_SetError("Couldn't rename %s: no such file", from.c_str());
        files[to] = std::move(it->second);
        files.erase(from);
        return true;
    }

    bool SyncFolderOf(const std::string&) override { return true; }

private:
    class File final : public NewFile {
    public:
        explicit File(std::string& bytes) : bytes(bytes) {}
        bool Write(std::string_view more) override
        {
            bytes.append(more);
            return true;
        }
        bool Sync() override { return true; }
        bool Close() override { return true; }

    private:
        std::string& bytes;
    };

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
