// The program from start to exit code, over the screen type so that a test can run it with a
// screen whose construction fails.
#pragma once

#include "shell/Engine.h"

#include <exception>

namespace minaura {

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
