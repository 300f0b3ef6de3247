// The file operations that loading and saving data.txt go through (FileOps), and the real ones on
// the storage folder (SystemFiles): a lock that makes saves of several running instances take
// turns, reading a file to its end through one open handle, the steps of a durable replace (write,
// flush, rename, flush the folder) and the clock a save waits by. Tests and fuzzers put their own
// FileOps in: a clock that does not wait, a record of the order of the steps, files in memory.
// Each system's way lives in one file: FileSystemPosix.cpp or FileSystemWindows.cpp; what SDL does
// alike everywhere is in FileSystem.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct SDL_Storage;

namespace minaura {

class ByteBlock;

// An exclusive lock on a lock file, held until the object goes or is released. The lock belongs to
// the open handle, so a process that dies lets go of it at once.
class FileLock {
public:
    enum class Result { Taken, Busy, Unsupported, Failed };

    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { Release(); }

    // One attempt, which does not wait: Busy while another handle holds it; Unsupported, with SDL's
    // error set, when the file system offers no locks (some network and FUSE file systems); Failed
    // with SDL's error set when the lock file cannot be made or locked otherwise. The lock file is
    // created when missing.
    Result TryTake(const std::string& path);
    void Release();

private:
    static constexpr intptr_t invalid = -1;
    intptr_t handle = invalid;
};

// A file opened for reading by name, read to its end through the one handle, so another
// instance's rename in between changes nothing of what is read.
class ReadableFile {
public:
    enum class Opened { Yes, Missing, NotRegular, Failed };

    ReadableFile() = default;
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;
    ~ReadableFile();

    // Follows symbolic links. Anything but a regular file (a folder, a FIFO, a device) is refused
    // without blocking. Every result but Yes sets SDL's error.
    Opened Open(const std::string& path);
    // The size when it was opened: a hint for the buffer, not a promise.
    uint64_t SizeHint() const { return sizeHint; }
    // Reads up to `bytes` bytes; the count read, 0 at the end, -1 with SDL's error set.
    int64_t Read(char* into, size_t bytes);

private:
    intptr_t handle = -1;
    uint64_t sizeHint = 0;
};

// Everything loading and saving do to files and the clock. Paths are whole paths in UTF-8, as SDL
// gives them; every failure returns false (or Failed, or null) with SDL's error set.
class FileOps {
public:
    using Opened = ReadableFile::Opened;
    using LockResult = FileLock::Result;

    // A new file being written; the destructor closes it when Close was not called.
    class NewFile {
    public:
        virtual ~NewFile() = default;
        virtual bool Write(std::string_view bytes) = 0;
        // Returns once the bytes are on the disk.
        virtual bool Sync() = 0;
        virtual bool Close() = 0;
    };

    struct Info {
        bool regular = false;   // a regular file, not a folder or anything else
        uint64_t size = 0;
        int64_t modified = 0;   // nanoseconds since 1970
    };

    virtual ~FileOps() = default;

    // The user storage, opened and ready for use until Close; false when it cannot be opened.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    // The storage's folder, ending in the separator; empty when there is none.
    virtual std::string Folder() = 0;

    // Milliseconds from an arbitrary start, and a pause, for waiting on the lock.
    virtual uint64_t Ticks() = 0;
    virtual void Delay(uint32_t milliseconds) = 0;
    // Nanoseconds since 1970.
    virtual bool Now(int64_t& nanoseconds) = 0;

    // One attempt at the lock on the lock file `path`, which does not wait; held until Unlock.
    virtual LockResult TryLock(const std::string& path) = 0;
    virtual void Unlock() = 0;

    // This process's id, which a temporary file's name carries, and whether the process of id
    // `pid` has ended: false while it runs and when that cannot be told.
    virtual uint64_t ProcessId() = 0;
    virtual bool ProcessEnded(uint64_t pid) = 0;

    // Reads the whole file into `bytes`, which keeps its memory for the next read.
    virtual Opened Read(const std::string& path, ByteBlock& bytes) = 0;
    // Reads the file as Read does, except when it holds exactly `expected`: then `same` is set and
    // `bytes` is left empty. The files here read by Read and compare.
    virtual Opened ReadUnlessSame(const std::string& path, std::string_view expected, ByteBlock& bytes, bool& same);
    // False when nothing is at `path`.
    virtual bool Stat(const std::string& path, Info& info) = 0;
    // The names of the entries of `folder` that match `pattern` (`*` for any run of characters).
    virtual std::vector<std::string> List(const std::string& folder, const std::string& pattern) = 0;
    virtual bool Remove(const std::string& path) = 0;

    // The file that replacing `path` must replace: `path`, or the file its symbolic link leads to.
    virtual bool Target(const std::string& path, std::string& target) = 0;
    // Creates `path`, which must not exist yet, with the permissions of the file `permissionsOf`
    // when there is one, or the usual ones for a new file.
    virtual std::unique_ptr<NewFile> Create(const std::string& path, const std::string& permissionsOf) = 0;
    // Renames `from` over `to`, replacing it in one step.
    virtual bool Rename(const std::string& from, const std::string& to) = 0;
    // Returns once the renames into the folder holding `path` are on the disk.
    virtual bool SyncFolderOf(const std::string& path) = 0;
};

// The real files in SDL's per-user storage, and SDL's clock. Its methods are virtual so a test can
// take over the clock, or watch the steps, and still work on the real disk.
class SystemFiles : public FileOps {
public:
    SystemFiles() = default;
    SystemFiles(const SystemFiles&) = delete;
    SystemFiles& operator=(const SystemFiles&) = delete;
    ~SystemFiles() override;

    bool Open() override;
    void Close() override;
    std::string Folder() override;
    uint64_t Ticks() override;
    void Delay(uint32_t milliseconds) override;
    bool Now(int64_t& nanoseconds) override;
    LockResult TryLock(const std::string& path) override;
    void Unlock() override;
    Opened Read(const std::string& path, ByteBlock& bytes) override;
    // Compares in small chunks as it reads, so a file that is still what this instance last wrote
    // (the common case at every save) costs no block of its size; the bytes are kept only from the
    // first difference on (with what matched before it).
    Opened ReadUnlessSame(const std::string& path, std::string_view expected, ByteBlock& bytes, bool& same) override;
    // One system file each, as the file steps below.
    uint64_t ProcessId() override;
    bool ProcessEnded(uint64_t pid) override;
    bool Stat(const std::string& path, Info& info) override;
    std::vector<std::string> List(const std::string& folder, const std::string& pattern) override;
    bool Remove(const std::string& path) override;
    // One system file each: FileSystemPosix.cpp, FileSystemWindows.cpp.
    bool Target(const std::string& path, std::string& target) override;
    std::unique_ptr<NewFile> Create(const std::string& path, const std::string& permissionsOf) override;
    bool Rename(const std::string& from, const std::string& to) override;
    bool SyncFolderOf(const std::string& path) override;

private:
    SDL_Storage* storage = nullptr;
    FileLock lock;
};

// Replaces the file at `path` with `bytes`, or creates it: the bytes go to a temporary file named
// `path` + `temporarySuffix`, beside the file, are flushed to the disk, and the temporary is
// renamed over the file, after which the folder is flushed; a crash or power cut leaves the old or
// the new file whole. When `path` is a symbolic link the file it leads to is replaced, in that
// file's folder, and the link stays; the replaced file's permissions are kept. False with SDL's
// error set; the temporary is then removed.
bool ReplaceFileDurably(FileOps& files, const std::string& path, std::string_view bytes,
                        const std::string& temporarySuffix);

} // namespace minaura
