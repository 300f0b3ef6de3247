// Windows only: minaura.exe is a GUI program, so Explorer opens no console window for it. Started
// from a console, it writes its diagnostic lines to that console all the same.
#include <windows.h>

#include <cstdio>
#include <iostream>

namespace minaura {
namespace {

// Before main, so that no line is written before stderr has a place to go.
struct ParentConsole {
    ParentConsole()
    {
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
