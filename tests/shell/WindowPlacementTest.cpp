// The window's size and place: the scale held to the display's usable area, the position kept
// across runs in the settings folder and held on a visible display; the screen's lines kept there
// beside it.
#include "shell/WindowPlacement.h"
#include "support/Patterns.h"
#include "support/UiHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace minaura::test {
namespace {

// Checks how a 480 by 700 window is sized and placed, first from hand-written display rectangles
// and then through real engines on a headless display. The table tests call the placement and
// parsing functions directly and need no window. The `RealWindow` tests share one settings file
// inside a temporary user folder: an engine reads it when it starts and writes it when it closes,
// so a test prepares the file first and looks at the result after the engine's scope has ended.
// `Describe` and `Inside` turn rectangles into readable failures and containment checks for both
// groups.
std::string Describe(const SDL_Rect& r)
{
    return std::to_string(r.w) + "x" + std::to_string(r.h) + " at (" + std::to_string(r.x) + ", " +
           std::to_string(r.y) + ")";
}

// Edges may touch: the far edge is compared with `<=`, so a window exactly as large as the area
// counts as inside, which the scaled-down cases rely on.
bool Inside(const SDL_Rect& window, const SDL_Rect& area)
{
    return window.x >= area.x && window.y >= area.y && window.x + window.w <= area.x + area.w &&
           window.y + window.h <= area.y + area.h;
}

// ---------------------------------------------------------------------------------------------
// The decision alone, for displays described by hand.

TEST(PlaceWindow, ScaleIsHeldSoTheWholeWindowFitsItsDisplay)
{
    // Each area is the usable rectangle followed by the display's own scale, which is the scale
    // wanted before the window is held to the height and width available.
    const DisplayArea small2x{{0, 0, 1024, 768}, 2.0f};
    const DisplayArea fullHd{{0, 0, 1920, 1080}, 1.0f};
    const DisplayArea fullHd150TaskBar{{0, 0, 1920, 1040}, 1.5f};
    const DisplayArea small1x{{0, 0, 800, 600}, 1.0f};
    const DisplayArea right2x{{1920, 0, 1280, 1024}, 2.0f};
    const DisplayArea above{{0, -900, 1600, 900}, 1.0f};
    // Where no position is saved the window is centred, with halves dropped. For 1024x768 the
    // scale is 768 / 700, the width 480 * 768 / 700 = 526.6 becomes 527, and x is (1024 - 527) / 2
    // = 248. Where one is saved, it first chooses the display and is then clamped: x 5000 on 1920
    // pixels becomes 1920 - 480 = 1440. "Mostly on the second display" spans 1700 to 2180, 220
    // pixels on the first and 260 on the second.
    const struct {
        const char* name;
        std::vector<DisplayArea> displays;
        std::optional<SDL_Point> saved;
        float scale;
        SDL_Rect window;
        int display; // which usable area holds it
    } cases[] = {
        {"scale 2 on 1024x768: as large as fits, centred", {small2x}, {}, 768.0f / 700, {248, 0, 527, 768}, 0},
        {"150 % on 1920x1080 above a task bar", {fullHd150TaskBar}, {}, 1040.0f / 700, {603, 0, 713, 1040}, 0},
        {"a screen smaller than the window at scale 1", {small1x}, {}, 600.0f / 700, {194, 0, 411, 600}, 0},
        {"room to spare keeps the scale and size", {fullHd}, {}, 1.0f, {720, 190, 480, 700}, 0},
        {"the saved position is kept", {fullHd}, SDL_Point{100, 50}, 1.0f, {100, 50, 480, 700}, 0},
        {"saved past the right and bottom edges", {fullHd}, SDL_Point{5000, 900}, 1.0f, {1440, 380, 480, 700}, 0},
        {"saved past the left and top edges", {fullHd}, SDL_Point{-300, -20}, 1.0f, {0, 0, 480, 700}, 0},
        {"saved on the second display: its scale, held to it", {fullHd, right2x}, SDL_Point{2000, 50},
            1024.0f / 700, {2000, 0, 702, 1024}, 1},
        {"mostly on the second display", {fullHd, right2x}, SDL_Point{1700, 0}, 1024.0f / 700, {1920, 0, 702, 1024},
            1},
        {"a display above the primary", {fullHd, above}, SDL_Point{200, -850}, 1.0f, {200, -850, 480, 700}, 1},
        {"saved on a display that is gone: the nearest", {fullHd, right2x}, SDL_Point{-3000, 200}, 1.0f,
            {0, 200, 480, 700}, 0},
        {"far below everything: the nearest", {fullHd, right2x}, SDL_Point{2500, 5000}, 1024.0f / 700,
            {2498, 0, 702, 1024}, 1},
    };
    for (const auto& c : cases) {
        const WindowPlacement placement = PlaceWindow(480, 700, c.displays, c.saved);
        // The position is dereferenced next, so an empty one has to end the test here.
        ASSERT_TRUE(placement.position.has_value()) << c.name;
        const SDL_Rect window{placement.position->x, placement.position->y, placement.width, placement.height};
        // The scale comes from a division, so a few units of rounding are allowed, while the
        // rectangle below is whole pixels and must match exactly.
        EXPECT_FLOAT_EQ(placement.scale, c.scale) << c.name;
        EXPECT_EQ(Describe(window), Describe(c.window)) << c.name;
        // Tests the rule itself besides the table's numbers, so a wrongly written expected
        // rectangle that leaves its display is caught too.
        EXPECT_TRUE(Inside(window, c.displays[static_cast<size_t>(c.display)].usable))
            << c.name << ": " << Describe(window) << " should lie inside " << Describe(c.displays[static_cast<size_t>(c.display)].usable);
    }
}

TEST(PlaceWindow, WithoutDisplaysOrBoundsTheScaleStands)
{
    // An empty display list leaves nothing to clamp against, so even the saved position 10, 10 is
    // dropped and the size stays unscaled.
    const WindowPlacement none = PlaceWindow(480, 700, {}, SDL_Point{10, 10});
    EXPECT_EQ(none.scale, 1.0f);
    EXPECT_EQ(none.width, 480);
    EXPECT_EQ(none.height, 700);
    EXPECT_FALSE(none.position.has_value()) << "with no display known, SDL places the window";

    // A display whose usable area is unknown (empty) cannot hold the scale back.
    EXPECT_EQ(FittingScale(480, 700, 2.0f, SDL_Rect{0, 0, 0, 0}), 2.0f);
    // An exact fit keeps the wanted scale: 480 * 2 = 960 and 700 * 2 = 1400.
    EXPECT_EQ(FittingScale(480, 700, 2.0f, SDL_Rect{0, 0, 960, 1400}), 2.0f);
    // Height is the limit here, 1050 / 700 = 1.5, although the width would allow more than 4.
    EXPECT_EQ(FittingScale(480, 700, 2.0f, SDL_Rect{0, 0, 2000, 1050}), 1.5f);
    // Width is the limit here, 720 / 480 = 1.5. Both results are exact in binary, so plain
    // equality holds.
    EXPECT_EQ(FittingScale(480, 700, 2.0f, SDL_Rect{0, 0, 720, 3000}), 1.5f);
}

TEST(WindowPosition, ReadsOnlyItsOwnLine)
{
    // The line ending may be missing or be a carriage return and newline, and coordinates may be
    // negative, as on a display left of the primary. A missing number, a third one, another
    // keyword or a word in place of a number gives no position at all, never half of one.
    const struct {
        const char* text;
        std::optional<SDL_Point> position;
    } cases[] = {
        {"position 10 20\n", SDL_Point{10, 20}},
        {"position -1920 -5", SDL_Point{-1920, -5}},
        {"position 10 20\r\n", SDL_Point{10, 20}},
        {"", std::nullopt},
        {"position 10\n", std::nullopt},
        {"place 10 20\n", std::nullopt},
        {"position 10 20 30\n", std::nullopt},
        {"position ten 20\n", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<SDL_Point> read = ReadWindowPosition(c.text);
        // Once both sides agree on having a value, the block below may dereference the expected
        // position as well as the one read.
        ASSERT_EQ(read.has_value(), c.position.has_value()) << "\"" << c.text << "\"";
        if (read) {
            EXPECT_EQ(read->x, c.position->x) << "\"" << c.text << "\"";
            EXPECT_EQ(read->y, c.position->y) << "\"" << c.text << "\"";
        }
    }
}

// The position's line first, as earlier versions wrote the whole file, and after it the screen's
// lines, kept as they are for the screen.
TEST(WindowSettings, ThePositionLineFirstAndTheScreensLinesAfterIt)
{
    // The first line is used up even when it can't be read, so "somewhere" doesn't reach the
    // screen's lines. Those lines come back ending in a newline even if the file's last one had
    // none, as "sort unit ascending" shows.
    const struct {
        const char* text;
        std::optional<SDL_Point> position;
        const char* screen;
    } cases[] = {
        {"position 10 20\n", SDL_Point{10, 20}, ""},
        {"position 10 20", SDL_Point{10, 20}, ""},
        {"position 10 20\nsort count descending\n", SDL_Point{10, 20}, "sort count descending\n"},
        {"position 10 20\r\nsort unit ascending", SDL_Point{10, 20}, "sort unit ascending\n"},
        {"position 10 20 30\nsort count descending\n", std::nullopt, "sort count descending\n"},
        {"somewhere\nsort count descending\n", std::nullopt, "sort count descending\n"},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        // Adds the input text to the failures below, which don't name their case themselves.
        SCOPED_TRACE(c.text);
        const WindowSettings read = ReadWindowSettings(c.text);
        ASSERT_EQ(read.position.has_value(), c.position.has_value());
        if (read.position) {
            EXPECT_EQ(read.position->x, c.position->x);
            EXPECT_EQ(read.position->y, c.position->y);
        }
        EXPECT_EQ(read.screen, c.screen);
    }
}

// ---------------------------------------------------------------------------------------------
// Real windows on SDL's offscreen driver, with the settings folder in a temporary place.

SDL_Rect PrimaryUsableBounds()
{
    // An `ASSERT_` macro can't be used in a function that returns a value, so a failed query is
    // recorded with `ADD_FAILURE` and the caller carries on.
    SDL_Rect bounds{};
    if (!SDL_GetDisplayUsableBounds(SDL_GetPrimaryDisplay(), &bounds))
        ADD_FAILURE() << "Couldn't read the display's usable bounds: " << SDL_GetError();
    return bounds;
}

SDL_Rect WindowRect(SDL_Window* window)
{
    SDL_Rect rect{};
    SDL_GetWindowPosition(window, &rect.x, &rect.y);
    SDL_GetWindowSize(window, &rect.w, &rect.h);
    return rect;
}

std::filesystem::path PositionFile(const IsolatedUserStorage& storage)
{
    return storage.Root() / "minaura" / "settings" / "window.txt";
}

TEST(RealWindow, TooLargeForTheDisplayIsScaledDownToFit)
{
    // Declared before the engine so that it is destroyed after it: the engine still writes its
    // settings into this folder while closing.
    IsolatedUserStorage storage;
    UseHeadlessVideo();
    // Three times the display's height at scale 1 is as a scale of 3 would be.
    Engine engine("Minaura", 480, 3 * 768);
    ASSERT_TRUE(engine.Started());
    const SDL_Rect usable = PrimaryUsableBounds();
    // An empty area would not hold the scale back, and the comparisons below would then say
    // nothing about fitting.
    ASSERT_GT(usable.h, 0);
    const SDL_Rect window = WindowRect(engine.window);
    // The height decides: with 768 usable rows the scale is 768 / 2304, one third, and the width
    // of 480 shrinks to 160.
    EXPECT_EQ(window.h, usable.h) << "as large as fits: " << Describe(window) << " in " << Describe(usable);
    // The engine's own record of its size has to be the scaled one, not the size it was asked for.
    EXPECT_EQ(window.w, engine.width);
    EXPECT_EQ(window.h, engine.height);
    EXPECT_TRUE(Inside(window, usable)) << Describe(window) << " should lie inside " << Describe(usable);
    EXPECT_LT(ImGui::GetStyle().FontScaleDpi, 1.0f) << "the UI shrinks with the window";
}

// The offscreen driver cannot move a window, so what the next run does with a saved position is
// read from the placement it decides with the real displays; moving is SDL's part (tried under Xvfb).
TEST(RealWindow, PositionIsKeptForTheNextRun)
{
    IsolatedUserStorage storage;
    UseHeadlessVideo();
    SDL_Rect window{};
    {
        // The inner scope closes this engine, and closing is what writes the file read after it.
        Engine engine("Minaura", 480, 700);
        ASSERT_TRUE(engine.Started());
        window = WindowRect(engine.window);
        EXPECT_FALSE(std::filesystem::exists(PositionFile(storage))) << "nothing is saved before the window closes";
    }
    EXPECT_EQ(ReadFile(PositionFile(storage)),
        "position " + std::to_string(window.x) + " " + std::to_string(window.y) + "\n");

    // A running engine keeps video started, which the two-argument `PlaceWindow` below needs to
    // ask for the real displays.
    Engine next("Minaura", 480, 700);
    ASSERT_TRUE(next.Started());
    const SDL_Rect usable = PrimaryUsableBounds();
    // Written after `next` has started, so the check also shows that `PlaceWindow` reads the file
    // at the time of the call. The offsets fit the display and differ from the centred place,
    // which would be 272, 34 on 1024x768, so falling back to centring can't pass.
    WriteFile(PositionFile(storage),
        "position " + std::to_string(usable.x + 37) + " " + std::to_string(usable.y + 21) + "\n");
    const WindowPlacement placement = PlaceWindow(480, 700);
    ASSERT_TRUE(placement.position.has_value());
    EXPECT_EQ(placement.position->x, usable.x + 37);
    EXPECT_EQ(placement.position->y, usable.y + 21);
}

TEST(RealWindow, PositionOffEveryDisplayIsBroughtBack)
{
    IsolatedUserStorage storage;
    UseHeadlessVideo();
    Engine engine("Minaura", 480, 700);
    ASSERT_TRUE(engine.Started());
    // Far off to the right and above, so that both axes need clamping, to opposite ends. On a 1024
    // pixel wide area x becomes 1024 - 480 = 544.
    WriteFile(PositionFile(storage), "position 90000 -5000\n");
    const SDL_Rect usable = PrimaryUsableBounds();
    const WindowPlacement placement = PlaceWindow(480, 700);
    ASSERT_TRUE(placement.position.has_value());
    const SDL_Rect window{placement.position->x, placement.position->y, placement.width, placement.height};
    EXPECT_TRUE(Inside(window, usable)) << Describe(window) << " should lie inside " << Describe(usable);
    EXPECT_EQ(window.x, usable.x + usable.w - window.w) << "held at the right edge";
    EXPECT_EQ(window.y, usable.y) << "held at the top edge";
}

TEST(RealWindow, UnreadablePositionFileIsReportedAndRewritten)
{
    IsolatedUserStorage storage;
    UseHeadlessVideo();
    // The bad file must be there before the engine starts, since the start is what reads and
    // reports it.
    WriteFile(PositionFile(storage), "somewhere\n");
    SDL_Rect window{};
    {
        // Capturing begins before the engine exists, or the message logged during its start would
        // be missed.
        SdlLogCapture log;
        Engine engine("Minaura", 480, 700);
        ASSERT_TRUE(engine.Started());
        window = WindowRect(engine.window);
        EXPECT_NE(log.Joined().find("Couldn't read the window position"), std::string::npos) << log.Joined();
        // The file still holds the bad line while the engine runs, so this call meets it again and
        // has to fall back to centring.
        const WindowPlacement placement = PlaceWindow(480, 700);
        const SDL_Rect usable = PrimaryUsableBounds();
        ASSERT_TRUE(placement.position.has_value());
        EXPECT_EQ(placement.position->x, usable.x + (usable.w - placement.width) / 2) << "centred";
        EXPECT_EQ(placement.position->y, usable.y + (usable.h - placement.height) / 2) << "centred";
    }
    // Closing replaces the bad line with a valid one, so the next start has nothing to report.
    EXPECT_EQ(ReadFile(PositionFile(storage)),
        "position " + std::to_string(window.x) + " " + std::to_string(window.y) + "\n");
}

// The sample list's order comes back at the next start, from this file, beside the position: the
// whole program restarted, window and all.
TEST(RealWindow, SampleListOrderIsKeptForTheNextRun)
{
    Headless app(EngineUse::Own);
    std::string text;
    // Gold has three samples, Iron two and apple one, so the orders by name, by rising count and
    // by falling count all differ. The lower-case "apple" comes first by name only when case is
    // ignored.
    for (const Database::Sample& s : std::vector<Database::Sample>{{1, 1000, 1, "apple"}, {2, 3000, 1, "Gold"},
             {3, 6000, 2, "Gold"}, {4, 9000, 3, "Gold"}, {5, 2000, 1, "Iron"}, {6, 4000, 2, "Iron"}})
        text += SampleLine("", s);
    SaveEarlierRun(app, text);
    std::vector<std::string> first;
    {
        Scenario scenario(*app.engine, *app.screen);
        scenario.settings = true;
        // The "Count" header, once the mouse rests on it, twice: by count, then turned round.
        const auto countHeader = [&] {
            const ListShown list = scenario.List();
            const std::vector<float> starts = list.ColumnStarts();
            // With no list drawn there is no header to aim at, so the mouse goes to a point
            // outside the window.
            if (starts.size() < 2 || list.Header().empty())
                return ImVec2(-1.0f, -1.0f);
            return ImVec2(starts[1] + 8.0f, list.Header().front().Centre().y);
        };
        int frame = firstInputFrame;
        // Runs during `Play`, at the first input frame and before any click, so it records the
        // order the list started with.
        scenario.At(frame, [&] { first = scenario.List().MaterialNames(); });
        // Each round moves the mouse, clicks three frames later and leaves eight frames before the
        // next round, so the clicks fall at offsets 3 and 11.
        for (int click = 0; click < 2; ++click) {
            scenario.At(frame, [&] { scenario.MouseMove(countHeader()); });
            scenario.At(frame + 3, [&] { scenario.Click(countHeader()); });
            frame += 8;
        }
        scenario.Play();
    }
    EXPECT_EQ(first, (std::vector<std::string>{"apple", "Gold", "Iron"})) << "by name at the first start";
    app.RestartProgram();
    const std::string saved = ReadFile(PositionFile(app.storage));
    // The position depends on the display, so only its form is checked; the sort line must follow
    // it exactly and end the file.
    EXPECT_TRUE(MatchesWhole(saved, "position -?[0-9]+ -?[0-9]+\nsort count descending\n")) << saved;

    std::vector<std::string> names;
    {
        // The restart may replace the engine and the screen, so a new scenario is built on the
        // current ones.
        Scenario scenario(*app.engine, *app.screen);
        scenario.settings = true;
        // Read without any input in this run, so the order can only come from what was saved.
        scenario.At(firstInputFrame, [&] { names = scenario.List().MaterialNames(); });
        scenario.Play();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Gold", "Iron", "apple"})) << "by count, descending, as left";
}

} // namespace
} // namespace minaura::test
