// FileSystem.h on Windows: LockFileEx on the lock file, CreateFile/ReadFile, and for the durable
// replace the link's final path, a new file with the replaced one's access rights, write,
// FlushFileBuffers and a write-through MoveFileEx. Paths come in UTF-8, as SDL gives them.
#include "database/FileSystem.h"

#include <SDL3/SDL.h>

#include <windows.h>

#include <aclapi.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace minaura {

namespace {

std::wstring Wide(const std::string& text)
{
    const int count = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(count), L'\0');
    if (count > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), count);
    return wide;
}

std::string Narrow(const std::wstring& wide)
{
    const int count = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(size_t(count), '\0');
    if (count > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), text.data(), count, nullptr, nullptr);
    return text;
}

bool SystemError(const char* what, const std::string& path, DWORD code = GetLastError())
{
    char message[512] = "";
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        message, sizeof message, nullptr);
    // The system's text ends in CR LF.
    for (DWORD i = length; i > 0 && (message[i - 1] == '\r' || message[i - 1] == '\n' || message[i - 1] == ' '); --i)
        message[i - 1] = '\0';
    return SDL_SetError("%s %s: %s", what, path.c_str(), length ? message : "unknown error");
}

HANDLE AsHandle(intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// Every handle lets other readers, writers and renames through: a rename over data.txt must
// succeed while another instance is reading it.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The file's name without its folders, for messages the user reads.
std::string NameOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

FileLock::Result FileLock::TryTake(const std::string& path)
{
    if (handle == invalid) {
        const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, shareAll, nullptr,
                                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            SystemError("Couldn't open the lock file", path);
            return Result::Failed;
        }
        handle = reinterpret_cast<intptr_t>(file);
    }
    OVERLAPPED at{};
    if (LockFileEx(AsHandle(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return Result::Taken;
    const DWORD code = GetLastError();
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING)
        return Result::Busy;
    SystemError("Couldn't lock", path, code);
    Release();
    // Some network shares and file system drivers offer no byte-range locks.
    return code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION ? Result::Unsupported : Result::Failed;
}

void FileLock::Release()
{
    if (handle == invalid)
        return;
    // Closing the handle lets go of its locks.
    CloseHandle(AsHandle(handle));
    handle = invalid;
}

ReadableFile::~ReadableFile()
{
    if (handle != -1)
        CloseHandle(AsHandle(handle));
}

ReadableFile::Opened ReadableFile::Open(const std::string& path)
{
    const std::wstring wide = Wide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        SystemError("Couldn't open", path, code);
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? Opened::Missing : Opened::Failed;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        SDL_SetError("%s is not a regular file", NameOf(path).c_str());
        return Opened::NotRegular;
    }
    const HANDLE file =
        CreateFileW(wide.c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        SystemError("Couldn't open", path, code);
        return code == ERROR_FILE_NOT_FOUND ? Opened::Missing : Opened::Failed;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        SDL_SetError("%s is not a regular file", NameOf(path).c_str());
        return Opened::NotRegular;
    }
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    handle = reinterpret_cast<intptr_t>(file);
    sizeHint = uint64_t(size.QuadPart);
    return Opened::Yes;
}

int64_t ReadableFile::Read(char* into, size_t bytes)
{
    DWORD read = 0;
    const DWORD chunk = bytes > 0x40000000u ? 0x40000000u : DWORD(bytes);
    if (!ReadFile(AsHandle(handle), into, chunk, &read, nullptr)) {
        SystemError("Couldn't read", "data.txt");
        return -1;
    }
    return int64_t(read);
}

uint64_t SystemFiles::ProcessId()
{
    return GetCurrentProcessId();
}

bool SystemFiles::ProcessEnded(uint64_t pid)
{
    if (pid == 0 || pid > MAXDWORD)
        return false;
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    // No such process any more; any other refusal (access denied) means it is there.
    if (!process)
        return GetLastError() == ERROR_INVALID_PARAMETER;
    // A handle still open elsewhere keeps an ended process's id taken; it is signalled then.
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

bool SystemFiles::Target(const std::string& path, std::string& target)
{
    target = path;
    const std::wstring wide = Wide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return true;
    // Opened without access rights, which follows the link, to ask for the final file's path.
    const HANDLE file = CreateFileW(wide.c_str(), 0, shareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return SystemError("Couldn't follow the link", path);
    std::wstring final(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(file, final.data(), DWORD(final.size()), FILE_NAME_NORMALIZED);
    if (length >= final.size()) {
        final.resize(length);
        length = GetFinalPathNameByHandleW(file, final.data(), DWORD(final.size()), FILE_NAME_NORMALIZED);
    }
    const DWORD code = GetLastError();
    CloseHandle(file);
    if (length == 0 || length >= final.size())
        return SystemError("Couldn't follow the link", path, code);
    final.resize(length);
    // "\\?\C:\..." names the same file as "C:\..." and reads better in messages.
    if (final.starts_with(L"\\\\?\\") && final.size() > 6 && final[5] == L':')
        final.erase(0, 4);
    target = Narrow(final);
    return true;
}

namespace {

class WindowsNewFile final : public FileOps::NewFile {
public:
    WindowsNewFile(HANDLE file, std::string path) : file(file), path(std::move(path)) {}
    ~WindowsNewFile() override
    {
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }

    bool Write(std::string_view bytes) override
    {
        for (size_t at = 0; at < bytes.size();) {
            DWORD count = 0;
            const size_t left = bytes.size() - at;
            if (!WriteFile(file, bytes.data() + at, left > 0x40000000u ? 0x40000000u : DWORD(left), &count, nullptr))
                return SystemError("Couldn't write", path);
            at += count;
        }
        return true;
    }

    bool Sync() override { return FlushFileBuffers(file) || SystemError("Couldn't flush", path); }

    bool Close() override
    {
        const HANDLE closing = file;
        file = INVALID_HANDLE_VALUE;
        return CloseHandle(closing) || SystemError("Couldn't close", path);
    }

private:
    HANDLE file;
    std::string path;
};

// Gives the new file the access rights of the file it replaces: its own list, or the one it
// inherits from the folder, as that file had it.
bool CopyPermissions(HANDLE file, const std::string& path, const std::string& from)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD code = GetNamedSecurityInfoW(Wide(from).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                       &dacl, nullptr, &descriptor);
    if (code != ERROR_SUCCESS)
        return SystemError("Couldn't read the permissions of", from, code);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    const SECURITY_INFORMATION which =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    code = SetSecurityInfo(file, SE_FILE_OBJECT, which, nullptr, nullptr, dacl, nullptr);
    LocalFree(descriptor);
    return code == ERROR_SUCCESS || SystemError("Couldn't set the permissions of", path, code);
}

} // namespace

std::unique_ptr<FileOps::NewFile> SystemFiles::Create(const std::string& path, const std::string& permissionsOf)
{
    const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE | WRITE_DAC, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        SystemError("Couldn't create", path);
        return nullptr;
    }
    auto created = std::make_unique<WindowsNewFile>(file, path);
    const bool replacing = GetFileAttributesW(Wide(permissionsOf).c_str()) != INVALID_FILE_ATTRIBUTES;
    if (replacing && !CopyPermissions(file, path, permissionsOf))
        return nullptr;
    return created;
}

bool SystemFiles::Rename(const std::string& from, const std::string& to)
{
    // MOVEFILE_WRITE_THROUGH returns only once the rename is on the disk.
    return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ||
           SystemError("Couldn't rename over", to);
}

bool SystemFiles::SyncFolderOf(const std::string&)
{
    // Windows has no flush of a folder: the write-through rename above is on the disk already.
    return true;
}

} // namespace minaura
