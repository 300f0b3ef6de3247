// Windows only: minaura.exe is a GUI program, so Explorer opens no console window for it. Started
// from a console, or with stderr redirected, it writes its diagnostic lines and its SDL log there
// all the same, as on other systems.
#include <SDL3/SDL.h>

#include <windows.h>

#include <cstdio>
#include <iostream>

namespace minaura {
namespace {

// SDL's own Windows log output writes to stderr only when it can attach to a parent console, so
// a redirected stderr without one (a pipe from Wine, a file from a service) would get nothing.
void LogToStderr(void*, int, SDL_LogPriority priority, const char* message)
{
    const char* prefix = "";
    if (priority == SDL_LOG_PRIORITY_WARN)
        prefix = "WARNING: ";
    else if (priority >= SDL_LOG_PRIORITY_ERROR)
        prefix = "ERROR: ";
    std::fprintf(stderr, "%s%s\n", prefix, message);
    std::fflush(stderr);
}

// Before main, so that no line is written before stderr has a place to go.
struct ParentConsole {
    ParentConsole()
    {
        SDL_SetLogOutputFunction(LogToStderr, nullptr);
        // A stderr handed over by the parent (a file, a pipe, Wine's terminal) is kept as it is.
        if (GetFileType(GetStdHandle(STD_ERROR_HANDLE)) != FILE_TYPE_UNKNOWN)
            return;
        if (!AttachConsole(ATTACH_PARENT_PROCESS))
            return;
        if (std::freopen("CONOUT$", "w", stderr))
            std::cerr.clear();
    }
};

const ParentConsole parentConsole;

} // namespace
} // namespace minaura
