// Test helpers: a temporary folder, and captures of standard error and of the SDL log.
#pragma once

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace minaura::test {

// SDL reads its own copy of the environment, taken on first use, so both copies are set.
inline void SetEnvironment(const char* name, const char* value)
{
    if (value) {
        setenv(name, value, 1);
        SDL_SetEnvironmentVariable(SDL_GetEnvironment(), name, value, true);
    } else {
        unsetenv(name);
        SDL_UnsetEnvironmentVariable(SDL_GetEnvironment(), name);
    }
}

// A fresh folder under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "minaura-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        path = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::filesystem::path path;
};

// Points SDL's user storage at a fresh folder for the lifetime of the object.
class IsolatedUserStorage {
public:
    IsolatedUserStorage()
    {
        const char* old = std::getenv("XDG_DATA_HOME");
        hadOld = old != nullptr;
        if (old)
            oldValue = old;
        Set(dir.path.c_str());
    }
    ~IsolatedUserStorage() { Set(hadOld ? oldValue.c_str() : nullptr); }

    std::filesystem::path Folder() const { return dir.path / "minaura" / "database"; }
    std::filesystem::path DataFile() const { return Folder() / "data.txt"; }

    TempDir dir;

private:
    static void Set(const char* value) { SetEnvironment("XDG_DATA_HOME", value); }

    bool hadOld = false;
    std::string oldValue;
};

// Sends file descriptor 2 to a temporary file; Text() returns what was written so far.
class StderrCapture {
public:
    StderrCapture()
    {
        std::cerr.flush();
        std::fflush(stderr);
        saved = dup(2);
        file = std::tmpfile();
        dup2(fileno(file), 2);
    }
    ~StderrCapture()
    {
        Restore();
        std::fclose(file);
    }
    void Restore()
    {
        if (saved < 0)
            return;
        std::cerr.flush();
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        saved = -1;
    }
    std::string Text()
    {
        std::cerr.flush();
        std::fflush(stderr);
        std::string text;
        std::rewind(file);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, n);
        std::fseek(file, 0, SEEK_END);
        return text;
    }

private:
    int saved = -1;
    std::FILE* file = nullptr;
};

// Collects SDL_Log messages instead of printing them.
class SdlLogCapture {
public:
    SdlLogCapture()
    {
        SDL_GetLogOutputFunction(&oldFunction, &oldUserdata);
        SDL_SetLogOutputFunction(&SdlLogCapture::Collect, this);
    }
    ~SdlLogCapture() { SDL_SetLogOutputFunction(oldFunction, oldUserdata); }

    std::vector<std::string> messages;

    std::string Joined() const
    {
        std::string all;
        for (const std::string& m : messages)
            all += m + "\n";
        return all;
    }

private:
    static void Collect(void* userdata, int, SDL_LogPriority, const char* message)
    {
        static_cast<SdlLogCapture*>(userdata)->messages.emplace_back(message);
    }
    SDL_LogOutputFunction oldFunction = nullptr;
    void* oldUserdata = nullptr;
};

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

} // namespace minaura::test
