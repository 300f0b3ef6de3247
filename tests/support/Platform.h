// What the tests need from the operating system where Linux and Windows differ: where SDL's user
// storage lies and how a test moves it, and a limit on the size of the files a process writes.
#pragma once

#include <SDL3/SDL.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace minaura::test::platform {

// SDL reads its own copy of the environment, taken on first use, so both copies are set.
inline void SetEnvironment(const char* name, const char* value)
{
    if (value) {
        SDL_setenv_unsafe(name, value, 1);
        SDL_SetEnvironmentVariable(SDL_GetEnvironment(), name, value, true);
    } else {
        SDL_unsetenv_unsafe(name);
        SDL_UnsetEnvironmentVariable(SDL_GetEnvironment(), name);
    }
}

#ifdef _WIN32

// SDL keeps user storage in the roaming application data folder, which no variable moves, so the
// tests use the real one and clear SDL's folder in it. That is only safe in a throwaway Wine
// prefix, which the test runner makes and names in WINEPREFIX; anywhere else the tests stop.
class UserStorageRoot {
public:
    explicit UserStorageRoot(const std::filesystem::path&)
    {
        const char* appData = std::getenv("APPDATA");
        if (!RunsInThrowawayWinePrefix() || !appData || !*appData) {
            std::fputs("these tests clear the user storage of minaura; they run only in a throwaway "
                       "Wine prefix (see scripts/wine-run.sh)\n",
                stderr);
            std::abort();
        }
        root = appData;
        Clear();
    }
    ~UserStorageRoot() { Clear(); }

    std::filesystem::path root;

private:
    // In the support library, the one test file that reads windows.h: every test program reading
    // it took seconds each.
    static bool RunsInThrowawayWinePrefix();
    void Clear() const
    {
        std::error_code ignored;
        std::filesystem::permissions(root / "minaura", std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(root / "minaura", ignored);
    }
};

// Windows has no per-process limit on the size of written files.
class FileSizeLimit {
public:
    static constexpr bool available = false;
    explicit FileSizeLimit(uint64_t) {}
};

#else

// SDL follows XDG_DATA_HOME, so each test points it at a fresh folder of its own.
class UserStorageRoot {
public:
    explicit UserStorageRoot(const std::filesystem::path& folder) : root(folder)
    {
        const char* old = std::getenv("XDG_DATA_HOME");
        hadOld = old != nullptr;
        if (old)
            oldValue = old;
        SetEnvironment("XDG_DATA_HOME", root.string().c_str());
    }
    ~UserStorageRoot() { SetEnvironment("XDG_DATA_HOME", hadOld ? oldValue.c_str() : nullptr); }

    std::filesystem::path root;

private:
    bool hadOld = false;
    std::string oldValue;
};

// Caps the size of files this process may write, as a full disk would, and restores it.
class FileSizeLimit {
public:
    static constexpr bool available = true;
    explicit FileSizeLimit(uint64_t bytes)
    {
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &oldLimit);
        rlimit limit = oldLimit;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &oldLimit);
        std::signal(SIGXFSZ, oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit oldLimit{};
    void (*oldHandler)(int) = nullptr;
};

#endif

} // namespace minaura::test::platform
