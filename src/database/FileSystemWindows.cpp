// FileSystem.h on Windows: LockFileEx on the lock file, CreateFile/ReadFile, and write,
// FlushFileBuffers and MoveFileEx for the durable replace. Paths come in UTF-8, as SDL gives them.
#include "database/FileSystem.h"

#include <SDL3/SDL.h>

#include <windows.h>

#include <string>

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
    return Result::Failed;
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

bool ReplaceFileDurably(const std::string& path, std::string_view bytes, const std::string& temporarySuffix)
{
    const std::string temporary = path + temporarySuffix;
    const std::wstring wideTemporary = Wide(temporary);
    const HANDLE file =
        CreateFileW(wideTemporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return SystemError("Couldn't create", temporary);
    bool written = true;
    for (size_t at = 0; written && at < bytes.size();) {
        DWORD count = 0;
        const size_t left = bytes.size() - at;
        written = WriteFile(file, bytes.data() + at, left > 0x40000000u ? 0x40000000u : DWORD(left), &count, nullptr) ||
                  SystemError("Couldn't write", temporary);
        at += count;
    }
    written = written && (FlushFileBuffers(file) || SystemError("Couldn't flush", temporary));
    CloseHandle(file);
    // MOVEFILE_WRITE_THROUGH returns only once the rename is on the disk.
    if (written && !MoveFileExW(wideTemporary.c_str(), Wide(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        written = SystemError("Couldn't rename over", path);
    if (!written)
        DeleteFileW(wideTemporary.c_str());
    return written;
}

} // namespace minaura
