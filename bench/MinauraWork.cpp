// Minaura's side of the benchmarks: the program's own code doing one job per run, chosen by the
// first argument; prints one Report line.
//   load            Database::FromUserStorage on the data.txt in user storage
//   record          load (not measured), then record one sample: AddSample and WriteToUserStorage
//   launch          Engine and Minaura as main makes them, up to the first presented frame
//   frames VIEW N   CPU per frame of the real frame loop in the statistics or the result view;
//                   "stats-open" is the statistics view with the first material of the list opened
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
    return saved ? Report(stop.cpu - start.cpu, stop) : Fail("not saved");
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

    void Click(ImVec2 at) const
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
    if (task == "frames" && argc > 3)
        return Frames(argv[2], std::max(1, std::atoi(argv[3])));
    return Fail("usage: bench_minaura load | record | launch | frames stats|stats-open|result N");
}
