// The program from start to exit code, over the screen type so that a test can run it with a
// screen whose construction fails.
#pragma once

#include "shell/Engine.h"

#include <exception>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace minaura {

inline constexpr const char* usage = "usage: minaura [--help | --version | [--] FILE...]\n";

// The command line. --help and --version print to `out` and end the program with 0. Other
// arguments name files of samples to import at start, as a drop of them on the window would;
// `files` gets them. An argument that starts with "-" is an option, and one not understood is
// named on `err` with the usage and ends the program with 2; after "--" every argument is a file.
// Nothing: start the program.
inline std::optional<int> HandleArguments(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                                          std::vector<std::string>* files = nullptr)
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
               "window, or name it here, to import it, and undo with Ctrl+Z.\n"
               "\n"
               "  --help     print this help and exit\n"
               "  --version  print the version and exit\n"
               "  FILE...    import these files of samples at start, as one step to undo\n";
        return 0;
    }
    // --version and --help stand alone: what follows them is not understood.
    const bool known = first == "--version" || first == "--help" || first == "-h";
    std::vector<std::string> named;
    bool options = !known;
    for (int i = known ? 2 : 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (options && argument == "--") {
            options = false;
            continue;
        }
        if (known || (options && argument.size() > 1 && argument.front() == '-')) {
            err << "minaura: unknown argument \"" << argument << "\"; " << usage;
            return 2;
        }
        named.emplace_back(argument);
    }
    if (files)
        *files = std::move(named);
    return std::nullopt;
}

// Files named on the command line come in as a drop on the window does: one import, one feedback
// line, one step to undo. The events point into `files`, which must outlive the frame loop.
inline void ImportAtStart(SDL_Window* window, const std::vector<std::string>& files)
{
    if (files.empty())
        return;
    SDL_Event event{};
    event.drop.windowID = SDL_GetWindowID(window);
    const auto push = [&event](SDL_EventType type, const char* data) {
        event.type = type;
        event.drop.data = data;
        if (!SDL_PushEvent(&event))
            SDL_Log("Couldn't hand a file to the window: %s", SDL_GetError());
    };
    push(SDL_EVENT_DROP_BEGIN, nullptr);
    for (const std::string& file : files)
        push(SDL_EVENT_DROP_FILE, file.c_str());
    push(SDL_EVENT_DROP_COMPLETE, nullptr);
}

// An exception that escapes main may end the process without unwinding, leaving the window and
// SDL up; caught here, it has torn down the screen and then the engine before it is reported.
template <typename Screen>
int RunProgram(const std::vector<std::string>& files = {})
{
    try {
        Engine engine("Minaura", 480, 700);
        if (!engine.Started())
            return 1;
        // The screen needs the renderer and the UI context, and dies before them.
        Screen screen(engine.renderer);
        ImportAtStart(engine.window, files);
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
