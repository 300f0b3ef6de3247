// Test helpers: a temporary folder, and captures of standard error and of the SDL log.
#pragma once

#include "support/Platform.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace minaura::test {

using platform::SetEnvironment;

// A fresh folder under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir()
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

// Gives SDL's user storage a fresh, empty place for the lifetime of the object.
class IsolatedUserStorage {
public:
    IsolatedUserStorage() : place(dir.path) {}

    // The folder in which SDL makes "minaura/database".
    std::filesystem::path Root() const { return place.root; }
    std::filesystem::path Folder() const { return Root() / "minaura" / "database"; }
    std::filesystem::path DataFile() const { return Folder() / "data.txt"; }

    TempDir dir;

private:
    platform::UserStorageRoot place;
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
