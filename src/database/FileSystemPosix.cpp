// FileSystem.h on Linux and macOS: flock on the lock file, open/read, and for the durable replace
// the link's target, a new file with the replaced one's permission bits, write, sync, rename and
// folder sync.
#include "database/FileSystem.h"

#include <SDL3/SDL.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace minaura {

namespace {

bool ErrnoError(const char* what, const std::string& path)
{
    return SDL_SetError("%s %s: %s", what, path.c_str(), std::strerror(errno));
}

// Data reaches the disk before the rename that publishes it; macOS needs F_FULLFSYNC for that.
int SyncFile(int fd)
{
#if defined(__APPLE__)
    if (fcntl(fd, F_FULLFSYNC) == 0)
        return 0;
    return fsync(fd);
#else
    return fdatasync(fd);
#endif
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// The file's name without its folders, for messages the user reads.
std::string NameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether flock failed because the file system has no locks at all (NFS without its lock
// service, some FUSE and SMB mounts), not because of this file.
bool LocksUnsupported(int code)
{
    if (code == EOPNOTSUPP || code == ENOLCK)
        return true;
#if ENOTSUP != EOPNOTSUPP
    if (code == ENOTSUP)
        return true;
#endif
    return false;
}

} // namespace

FileLock::Result FileLock::TryTake(const std::string& path)
{
    if (handle == invalid) {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            ErrnoError("Couldn't open the lock file", path);
            return Result::Failed;
        }
        handle = fd;
    }
    if (flock(int(handle), LOCK_EX | LOCK_NB) == 0)
        return Result::Taken;
    if (errno == EWOULDBLOCK || errno == EINTR)
        return Result::Busy;
    const bool unsupported = LocksUnsupported(errno);
    ErrnoError("Couldn't lock", path);
    Release();
    return unsupported ? Result::Unsupported : Result::Failed;
}

void FileLock::Release()
{
    if (handle == invalid)
        return;
    // Closing the only descriptor of the open file lets go of its flock.
    close(int(handle));
    handle = invalid;
}

ReadableFile::~ReadableFile()
{
    if (handle >= 0)
        close(int(handle));
}

ReadableFile::Opened ReadableFile::Open(const std::string& path)
{
    // Without O_NONBLOCK opening a FIFO would wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const bool missing = errno == ENOENT;
        ErrnoError("Couldn't open", path);
        return missing ? Opened::Missing : Opened::Failed;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        ErrnoError("Couldn't inspect", path);
        close(fd);
        return Opened::Failed;
    }
    if (!S_ISREG(info.st_mode)) {
        SDL_SetError("%s is not a regular file", NameOf(path).c_str());
        close(fd);
        return Opened::NotRegular;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    handle = fd;
    sizeHint = uint64_t(info.st_size);
    return Opened::Yes;
}

int64_t ReadableFile::Read(char* into, size_t bytes)
{
    for (;;) {
        const ssize_t n = read(int(handle), into, bytes > size_t(SSIZE_MAX) ? size_t(SSIZE_MAX) : bytes);
        if (n >= 0)
            return n;
        if (errno != EINTR) {
            SDL_SetError("Couldn't read: %s", std::strerror(errno));
            return -1;
        }
    }
}

uint64_t SystemFiles::ProcessId()
{
    return uint64_t(getpid());
}

bool SystemFiles::ProcessEnded(uint64_t pid)
{
    // Signal 0 only asks whether the process is there; EPERM means it is, someone else's.
    if (pid == 0 || pid > uint64_t(INT_MAX))
        return false;
    return kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

bool SystemFiles::Target(const std::string& path, std::string& target)
{
    struct stat link;
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
        target = path;
        return true;
    }
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    if (!real)
        return ErrnoError("Couldn't follow the link", path);
    target = real.get();
    return true;
}

namespace {

class PosixNewFile final : public FileOps::NewFile {
public:
    PosixNewFile(int fd, std::string path) : fd(fd), path(std::move(path)) {}
    ~PosixNewFile() override
    {
        if (fd >= 0)
            close(fd);
    }

    bool Write(std::string_view bytes) override
    {
        const char* p = bytes.data();
        size_t left = bytes.size();
        while (left > 0) {
            const ssize_t n = write(fd, p, left);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return ErrnoError("Couldn't write", path);
            }
            p += n;
            left -= size_t(n);
        }
        return true;
    }

    bool Sync() override { return SyncFile(fd) == 0 || ErrnoError("Couldn't flush", path); }

    bool Close() override
    {
        const int closing = fd;
        fd = -1;
        return close(closing) == 0 || ErrnoError("Couldn't close", path);
    }

private:
    int fd;
    std::string path;
};

} // namespace

std::unique_ptr<FileOps::NewFile> SystemFiles::Create(const std::string& path, const std::string& permissionsOf)
{
    // The replaced file's permission bits; a new file gets the usual ones less the umask.
    struct stat old;
    const bool replacing = stat(permissionsOf.c_str(), &old) == 0;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        ErrnoError("Couldn't create", path);
        return nullptr;
    }
    auto file = std::make_unique<PosixNewFile>(fd, path);
    if (replacing && fchmod(fd, old.st_mode & 07777) != 0) {
        ErrnoError("Couldn't set the permissions of", path);
        return nullptr;
    }
    return file;
}

bool SystemFiles::Rename(const std::string& from, const std::string& to)
{
    return rename(from.c_str(), to.c_str()) == 0 || ErrnoError("Couldn't rename over", to);
}

bool SystemFiles::SyncFolderOf(const std::string& path)
{
    const std::string folder = FolderOf(path);
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return ErrnoError("Couldn't open the folder", folder);
    const bool synced = fsync(dir) == 0 || ErrnoError("Couldn't flush the folder", folder);
    close(dir);
    return synced;
}

} // namespace minaura
