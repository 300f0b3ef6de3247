// Program entry: engine, screen, frame loop, then tear-down in reverse.
#include "screen/Minaura.h"
#include "shell/Engine.h"

int main(int, char**)
{
    // Window, renderer and UI context.
    minaura::Engine engine("Minaura", 480, 700);
    if (!engine.Started())
        return 1;

    // The screen needs the renderer and the UI context, and dies before them.
    {
        minaura::Minaura screen(engine.renderer);
        engine.Run(screen);
    }
    return 0;
}
