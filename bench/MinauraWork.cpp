// Minaura's side of the benchmarks: the program's own code doing one job per run, chosen by the
// first argument; prints one Report line.
//   load            Database::FromUserStorage on the data.txt in user storage
//   record          load (not measured), then record one sample: AddSample and WriteToUserStorage
//   launch          Engine and Minaura as main makes them, up to the first presented frame
//   frames VIEW N   CPU per frame of the real frame loop in the statistics or the result view;
//                   "stats-open" is the statistics view with the first material of the list opened
//   freeze OP       the wall time of the real frame loop's longest frame around one operation on
//                   the loaded samples: record, delete, undo, redo, or open (the Agricium row, the first)
#include "Usage.h"

#include "database/Database.h"
#include "screen/Minaura.h"
#include "shell/Engine.h"
#include "support/OnScreen.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace minaura::bench {

namespace {

// A left click at `at` as the user's pointer makes it: a move there, a press and a release.
void PushClick(SDL_WindowID window, ImVec2 at)
{
    SDL_Event motion{};
    motion.type = SDL_EVENT_MOUSE_MOTION;
    motion.motion.windowID = window;
    motion.motion.x = at.x;
    motion.motion.y = at.y;
    SDL_PushEvent(&motion);
    SDL_Event button{};
    button.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
    button.button.windowID = window;
    button.button.button = SDL_BUTTON_LEFT;
    button.button.down = true;
    button.button.clicks = 1;
    button.button.x = at.x;
    button.button.y = at.y;
    SDL_PushEvent(&button);
    button.type = SDL_EVENT_MOUSE_BUTTON_UP;
    button.button.down = false;
    SDL_PushEvent(&button);
}

int Load()
{
    const Usage start = Usage::Now();
    std::optional<Database> database = Database::FromUserStorage();
    const Usage stop = Usage::Now();
    if (!database || database->samples.empty())
        return Fail("nothing loaded");
    return Report(stop.cpu - start.cpu, stop);
}

int Record()
{
    std::optional<Database> database = Database::FromUserStorage();
    if (!database || database->samples.empty())
        return Fail("nothing loaded");
    const Usage start = Usage::Now();
    database->AddSample({Database::GenerateID(), 9000, 3, "Gold"});
    const bool saved = database->WriteToUserStorage();
    const Usage stop = Usage::Now();
    return saved ? Report(stop.cpu - start.cpu, stop, stop.wall - start.wall) : Fail("not saved");
}

int Launch()
{
    Engine engine("Minaura", 480, 700);
    if (!engine.Started())
        return Fail("engine did not start");
    Minaura screen(engine.renderer);
    // The loop ends after the frame in which the quit arrives: exactly one frame.
    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&quit);
    engine.Run(screen);
    const Usage stop = Usage::Now();
    return Report(stop.cpu, stop);
}

// A screen for Engine::Run that forwards to the real Minaura and times frames warmUp to
// warmUp + count, then quits.
class TimedScreen {
public:
    int32_t& value;
    double& time;
    std::string& material;
    int32_t& quantity;
    Database& database;

    TimedScreen(Minaura& screen, int count)
        : value(screen.value), time(screen.time), material(screen.material), quantity(screen.quantity),
          database(screen.database), screen(screen), count(count)
    {
    }

    void RenderResult()
    {
        screen.RenderResult();
        // A click on the first material row opens its samples before the timing starts; the
        // frames after it are drawn without reading back what they show.
        if (frame == openAt && shown) {
            const std::vector<test::TextRun> rows = test::ListShown(*shown).Materials();
            if (!rows.empty()) {
                Click(rows.front().Centre());
                opened = true;
            }
            shown.reset();
        }
        if (frame == warmUp)
            start = Usage::Now();
        if (frame == warmUp + count) {
            stop = Usage::Now();
            SDL_Event quit{};
            quit.type = SDL_EVENT_QUIT;
            SDL_PushEvent(&quit);
        }
        ++frame;
    }

    void Click(ImVec2 at) const { PushClick(window, at); }

    static constexpr int warmUp = 20;
    static constexpr int openAt = 5;
    // Set to open the first material: what the frames before the click show.
    std::unique_ptr<test::OnScreen> shown;
    bool opened = false;
    SDL_WindowID window = 0;
    Minaura& screen;
    int count;
    int frame = 0;
    Usage start;
    Usage stop;
};

int Frames(std::string_view view, int count)
{
    Engine engine("Minaura", 480, 700);
    if (!engine.Started())
        return Fail("engine did not start");
    // Measures CPU, not the wait for the display.
    SDL_SetRenderVSync(engine.renderer, 0);
    Minaura screen(engine.renderer);
    if (view == "result") {
        screen.value = 6300;
        screen.quantity = 2;
        screen.material = "Gold";
    }
    TimedScreen timed(screen, count);
    if (view == "stats-open")
        timed.shown = std::make_unique<test::OnScreen>();
    timed.window = SDL_GetWindowID(engine.window);
    engine.Run(timed);
    if (view == "stats-open" && !timed.opened)
        return Fail("no material row was shown to open");
    return Report((timed.stop.cpu - timed.start.cpu) / count, timed.stop);
}

// A screen for Engine::Run that forwards to the real Minaura, makes one operation happen in the
// frame loop as the user's click or key would, and keeps the longest time from one frame to the
// next around it: what the user sees as the window freezing.
class FreezeScreen {
public:
    int32_t& value;
    double& time;
    std::string& material;
    int32_t& quantity;
    Database& database;

    FreezeScreen(Minaura& screen, std::string_view operation)
        : value(screen.value), time(screen.time), material(screen.material), quantity(screen.quantity),
          database(screen.database), screen(screen), operation(operation)
    {
    }

    bool HandleEvent(const SDL_Event& event) { return screen.HandleEvent(event); }

    void RenderResult()
    {
        const double now = Usage::Now().wall;
        if (frame > measureFrom && frame <= measureTo)
            longest = std::max(longest, now - last);
        last = now;
        Act();
        screen.RenderResult();
        if (frame == openAt && shown) {
            if (const std::optional<test::TextRun> row = test::ListShown(*shown).Material("Agricium"))
            {
                Click(row->Centre());
                done = true;
            }
            shown.reset();
        }
        if (frame == measureTo) {
            SDL_Event quit{};
            quit.type = SDL_EVENT_QUIT;
            SDL_PushEvent(&quit);
        }
        ++frame;
    }

    // The operation, from frame `at` on; the frames from the one before it to a few after are measured.
    void Act()
    {
        constexpr int at = 10;
        if (operation == "record" && frame == at) {
            screen.value = 9000;
            screen.quantity = 3;
            screen.material = "Gold";
            done = screen.AddSample();
            Measure(at);
        } else if ((operation == "delete" || operation == "undo" || operation == "redo") && frame == at) {
            done = screen.DeleteSample(database.samples.begin()->first);
            if (operation == "delete")
                Measure(at);
        } else if ((operation == "undo" || operation == "redo") && frame == at + 10) {
            Key(SDLK_Z, SDL_KMOD_CTRL);
            if (operation == "undo")
                Measure(at + 10);
        } else if (operation == "redo" && frame == at + 20) {
            Key(SDLK_Y, SDL_KMOD_CTRL);
            Measure(at + 20);
        } else if (operation == "open" && frame == at - 2) {
            // What the frames show is read as they are presented; the Agricium row is clicked at the end
            // of frame `at` and opens in the next.
            shown = std::make_unique<test::OnScreen>();
            openAt = at;
            Measure(at + 1);
        }
    }

    // A key press reaches the screen in the next frame's events.
    void Key(SDL_Keycode key, SDL_Keymod mod) const
    {
        SDL_Event down{};
        down.type = SDL_EVENT_KEY_DOWN;
        down.key.windowID = window;
        down.key.key = key;
        down.key.mod = mod;
        down.key.down = true;
        SDL_PushEvent(&down);
        SDL_Event up = down;
        up.type = SDL_EVENT_KEY_UP;
        up.key.down = false;
        SDL_PushEvent(&up);
    }

    void Click(ImVec2 at) const { PushClick(window, at); }

    // From the frame before `from` (whose end the operation's events may land in) to eight after.
    void Measure(int from)
    {
        measureFrom = from - 1;
        measureTo = from + 8;
    }

    Minaura& screen;
    std::string_view operation;
    std::unique_ptr<test::OnScreen> shown;
    SDL_WindowID window = 0;
    int frame = 0;
    int openAt = -1;        // the frame at whose end the row is clicked
    int measureFrom = 1000;
    int measureTo = 1000;
    bool done = false;
    double last = 0.0;
    double longest = 0.0;
};

int Freeze(std::string_view operation)
{
    Engine engine("Minaura", 480, 700);
    if (!engine.Started())
        return Fail("engine did not start");
    SDL_SetRenderVSync(engine.renderer, 0);
    Minaura screen(engine.renderer);
    if (screen.database.samples.empty())
        return Fail("nothing loaded");
    const size_t before = screen.database.samples.size();
    FreezeScreen timed(screen, operation);
    timed.window = SDL_GetWindowID(engine.window);
    engine.Run(timed);
    const Usage stop = Usage::Now();
    const size_t after = screen.database.samples.size();
    // Each operation must have done its work: one sample more, one fewer, none changed, the row opened.
    bool worked = true;
    if (operation == "record")
        worked = after == before + 1;
    else if (operation == "delete" || operation == "redo")
        worked = after == before - 1;
    else if (operation == "undo")
        worked = after == before;
    if (!timed.done || !worked)
        return Fail("the operation did not happen");
    return Report(stop.cpu, stop, timed.longest);
}

} // namespace

} // namespace minaura::bench

int main(int argc, char** argv)
{
    using namespace minaura::bench;
    const std::string_view task = argc > 1 ? argv[1] : "";
    if (task == "load")
        return Load();
    if (task == "record")
        return Record();
    if (task == "launch")
        return Launch();
    if (task == "freeze" && argc > 2)
        return Freeze(argv[2]);
    if (task == "frames" && argc > 3)
        return Frames(argv[2], std::max(1, std::atoi(argv[3])));
    return Fail("usage: bench_minaura load | record | launch | frames stats|stats-open|result N | freeze record|delete|undo|redo|open");
}
