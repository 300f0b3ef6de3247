// The program from start to exit code, over the screen type so that a test can run it with a
// screen whose construction fails.
#pragma once

#include "shell/Engine.h"

#include <exception>
#include <optional>
#include <ostream>
#include <string_view>

namespace minaura {

inline constexpr const char* usage = "usage: minaura [--help | --version]\n";

// The command line. --help and --version print to `out` and end the program with 0; any other
// argument is named on `err` with the usage and ends it with 2. Nothing: start the program.
inline std::optional<int> HandleArguments(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    if (argc < 2)
        return std::nullopt;
    const std::string_view first = argv[1];
    if (argc == 2 && first == "--version") {
        out << "Minaura " MINAURA_VERSION "\n";
        return 0;
    }
    if (argc == 2 && (first == "--help" || first == "-h")) {
        out << usage
            << "\n"
               "Tells what a scanned rock is made of. Type the scan value; from 3000 on Minaura names\n"
               "the likely material. Enter goes on to the material field and records the sample.\n"
               "Samples are kept in data.txt in the per-user storage; drop a file of samples on the\n"
               "window to import it, and undo with Ctrl+Z.\n"
               "\n"
               "  --help     print this help and exit\n"
               "  --version  print the version and exit\n";
        return 0;
    }
    // The first argument not understood: a second one after --version or --help, or the first.
    const bool known = first == "--version" || first == "--help" || first == "-h";
    err << "minaura: unknown argument \"" << (known ? argv[2] : argv[1]) << "\"; " << usage;
    return 2;
}

// An exception that escapes main may end the process without unwinding, leaving the window and
// SDL up; caught here, it has torn down the screen and then the engine before it is reported.
template <typename Screen>
int RunProgram()
{
    try {
        Engine engine("Minaura", 480, 700);
        if (!engine.Started())
            return 1;
        // The screen needs the renderer and the UI context, and dies before them.
        Screen screen(engine.renderer);
        engine.Run(screen);
        return 0;
    } catch (const std::exception& error) {
        SDL_Log("Minaura stopped: %s", error.what());
    } catch (...) {
        SDL_Log("Minaura stopped on an unknown error");
    }
    return 1;
}

} // namespace minaura
