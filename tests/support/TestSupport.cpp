// The tests' temporary folders, captures of standard error and the SDL log, and whole-file reads
// and writes, compiled once for every test and fuzz target.
#include "support/TestSupport.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace minaura::test {

#ifdef _WIN32
bool platform::UserStorageRoot::RunsInThrowawayWinePrefix()
{
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    // Wine's ntdll exports wine_get_version and the one in Windows does not. The variable must be
    // set too, so running under Wine is not enough by itself to let the storage be cleared.
    return ntdll && GetProcAddress(ntdll, "wine_get_version") && std::getenv("MINAURA_THROWAWAY_WINEPREFIX");
}
#endif

TempDir::TempDir()
{
    // create_directory fails on a name that exists, so a folder of another run is never taken.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = std::filesystem::temp_directory_path() / ("minaura-test-" + std::to_string(random()));
        std::error_code error;
        if (std::filesystem::create_directory(path, error))
            return;
    }
    std::abort();
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // A test may have left the folder read-only, and its entries could not be removed then. Errors
    // go to `ignored`, since a destructor must not throw.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path, ignored);
}

StderrCapture::StderrCapture()
{
    // What is already buffered has to reach the old target before descriptor 2 is switched.
    std::cerr.flush();
    std::fflush(stderr);
    saved = dup(2);
    file = std::tmpfile();
    dup2(fileno(file), 2);
}

StderrCapture::~StderrCapture()
{
    Restore();
    std::fclose(file);
}

void StderrCapture::Restore()
{
    // -1 marks descriptor 2 as put back, so the destructor may follow an explicit Restore(). The
    // file stays open, and Text() still works in between.
    if (saved < 0)
        return;
    std::cerr.flush();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    saved = -1;
}

std::string StderrCapture::Text()
{
    std::cerr.flush();
    std::fflush(stderr);
    std::string text;
    std::rewind(file);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    // Descriptor 2 shares its file position with `file`, so the rewind moved it as well. Without
    // the seek to the end, later output could overwrite captured text.
    std::fseek(file, 0, SEEK_END);
    return text;
}

SdlLogCapture::SdlLogCapture()
{
    SDL_GetLogOutputFunction(&oldFunction, &oldUserdata);
    // SDL keeps a bare pointer to this object until the destructor puts the old function back, so
    // nested captures must end in reverse order.
    SDL_SetLogOutputFunction(&SdlLogCapture::Collect, this);
}

SdlLogCapture::~SdlLogCapture() { SDL_SetLogOutputFunction(oldFunction, oldUserdata); }

std::string SdlLogCapture::Joined() const
{
    std::string all;
    for (const std::string& m : messages)
        all += m + "\n";
    return all;
}

void SdlLogCapture::Collect(void* userdata, int, SDL_LogPriority, const char* message)
{
    static_cast<SdlLogCapture*>(userdata)->messages.emplace_back(message);
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

} // namespace minaura::test
