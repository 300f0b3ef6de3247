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
    TempDir();
    ~TempDir();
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
    StderrCapture();
    ~StderrCapture();
    void Restore();
    std::string Text();

private:
    int saved = -1;
    std::FILE* file = nullptr;
};

// Collects SDL_Log messages instead of printing them.
class SdlLogCapture {
public:
    SdlLogCapture();
    ~SdlLogCapture();

    std::vector<std::string> messages;

    std::string Joined() const;

private:
    static void Collect(void* userdata, int, SDL_LogPriority, const char* message);
    SDL_LogOutputFunction oldFunction = nullptr;
    void* oldUserdata = nullptr;
};

// Whether `text` holds `part` anywhere.
inline bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string ReadFile(const std::filesystem::path& path);

void WriteFile(const std::filesystem::path& path, const std::string& text);

} // namespace minaura::test
