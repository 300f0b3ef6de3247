// The few file operations SDL's storage cannot do, on the real path of the storage folder: a lock
// that makes saves of several running instances take turns, reading a file to its end through one
// open handle, and replacing a file so that a crash or power cut leaves the old or the new one
// whole. Each system's way lives in one file: FileSystemPosix.cpp or FileSystemWindows.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace minaura {

// An exclusive lock on a lock file, held until the object goes or is released. The lock belongs to
// the open handle, so a process that dies lets go of it at once.
class FileLock {
public:
    enum class Result { Taken, Busy, Failed };

    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { Release(); }

    // One attempt, which does not wait: Busy while another handle holds it, Failed with SDL's error
    // set when the lock file cannot be made or locked at all. The lock file is created when missing.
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

// Replaces the file at `path` with `bytes`, or creates it: the bytes go to `path` + `temporarySuffix`
// beside the file, are flushed to the disk, and the temporary is renamed over the file, after which
// the folder is synced where the system allows. When `path` is a symbolic link the file it points
// to is replaced, in that file's folder, and the link stays. The replaced file's permission bits
// are kept. False with SDL's error set; the temporary is then removed.
bool ReplaceFileDurably(const std::string& path, std::string_view bytes, const std::string& temporarySuffix);

} // namespace minaura
