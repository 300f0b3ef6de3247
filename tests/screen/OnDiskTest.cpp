// What the window tells of the samples on disk, played headless through the real frame loop and
// real user storage: a notice outlasts the operation that made it, damage a save meets is shown,
// other windows' samples come in, and closing never drops samples that are not saved.
#include "support/SampleSupport.h"
#include "support/UiHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>

using namespace minaura;
using namespace minaura::test;

namespace {

// ---------------------------------------------------------------------------------------------
// A notice's seconds start when it is first drawn, so an operation longer than the notice lasts
// still shows its result.

struct SlowCase {
    const char* name;
    // Does the operation inside a frame; `dir` holds any file it needs.
    std::function<void(Scenario&, const std::filesystem::path& dir)> act;
    // Frames after `act` in which the screen carries it out: a drop is taken in the next frame.
    int frames;
    const char* shown;
};
void PrintTo(const SlowCase& c, std::ostream* out) { *out << c.name; }

class SlowOperation : public testing::TestWithParam<SlowCase> {};

TEST_P(SlowOperation, ItsNoticeShowsForItsSecondsAfterwards)
{
    const SlowCase& c = GetParam();
    Headless app;
    TempDir dir;
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    StderrCapture quiet;
    std::string first, later, gone;
    int frame = firstInputFrame;
    scenario.At(frame, [&] { c.act(scenario, dir.path); });
    // The operation took 12 seconds: the frame after it starts that much later.
    scenario.At(frame += c.frames, [&] { scenario.time += 12.0; });
    scenario.At(frame += 3, [&] {
        first = scenario.drawn;
        scenario.time += 4.0;
    });
    scenario.At(frame += 1, [&] {
        later = scenario.drawn;
        scenario.time += 2.0;
    });
    scenario.At(frame += 1, [&] { gone = scenario.drawn; });
    scenario.Play();

    EXPECT_TRUE(Contains(first, c.shown)) << "expected \"" << c.shown << "\" after the operation, drawn:\n" << first;
    EXPECT_TRUE(Contains(later, c.shown)) << "still expected 4 s after it was first drawn, drawn:\n" << later;
    EXPECT_FALSE(Contains(gone, c.shown)) << "gone 6 s after it was first drawn, drawn:\n" << gone;
}

INSTANTIATE_TEST_SUITE_P(Notice, SlowOperation,
    testing::Values(
        SlowCase{"Recording",
            [](Scenario& s, const std::filesystem::path&) { Record(s.screen, 6000, 2, "Gold"); }, 0,
            "Saved 2x Gold (6000)"},
        SlowCase{"Import",
            [](Scenario& s, const std::filesystem::path& dir) {
                WriteFile(dir / "big.txt", "300 7000 2 Iron\n400 8000 2 Iron\n");
                s.Drop((dir / "big.txt").string());
            },
            1,
            "Imported 2 samples from big.txt"}),
    [](const testing::TestParamInfo<SlowCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Another program or window changes data.txt while the window is open.

// The window gained focus, as the desktop reports it.
void FocusGained(Scenario& scenario)
{
    SDL_Event event{};
    event.type = SDL_EVENT_WINDOW_FOCUS_GAINED;
    event.window.windowID = scenario.WindowId();
    SDL_PushEvent(&event);
}

struct ChangeCase {
    const char* name;
    // What makes the window meet the change: a recording, focus, or the clock while it shows.
    std::function<void(Scenario&)> meet;
    const char* shown; // besides what the change itself brings
};
void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

const ChangeCase changeCases[] = {
    // As "Add" records; the save may bring in more samples than the one recorded.
    {"Recording",
        [](Scenario& s) {
            s.value = 8000;
            s.quantity = 2;
            s.material = "Zinc";
            s.screen.AddSample();
        },
        "Saved 2x Zinc (8000)"},
    {"Focus", [](Scenario& s) { FocusGained(s); }, ""},
    {"TwoSecondsShown", [](Scenario& s) { s.time += 2.0; }, ""},
};
const auto changeName = [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); };

class DamageAppears : public testing::TestWithParam<ChangeCase> {};

TEST_P(DamageAppears, TheFeedbackNamesTheSkippedLineAndItsCopy)
{
    const ChangeCase& c = GetParam();
    Headless app;
    SaveEarlierRun(app, {{0x1a, 9000, 3, "Gold"}});
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    StderrCapture quiet;
    SdlLogCapture log;
    std::string before, after;
    scenario.At(firstInputFrame, [&] {
        before = scenario.drawn;
        // Another program appends a line with a letter O for a zero.
        WriteFile(app.storage.DataFile(), ReadFile(app.storage.DataFile()) + "13 80O0 2 Iron\n");
        c.meet(scenario);
    });
    scenario.At(firstInputFrame + 3, [&] { after = scenario.drawn; });
    scenario.Play();

    EXPECT_FALSE(Contains(before, "unreadable")) << before;
    EXPECT_TRUE(Contains(after, "data.txt has 1 unreadable line, line 2; it was skipped.")) << after;
    EXPECT_TRUE(Contains(after, "The whole file is kept as data.txt.unread-1.")) << after;
    EXPECT_TRUE(Contains(after, c.shown)) << "expected \"" << c.shown << "\", drawn:\n" << after;
    EXPECT_EQ(ReadFile(app.storage.Folder() / "data.txt.unread-1"), "1a 9000 3 Gold\n13 80O0 2 Iron\n");
}

INSTANTIATE_TEST_SUITE_P(OnDisk, DamageAppears, testing::ValuesIn(changeCases), changeName);

class OtherWindow : public testing::TestWithParam<ChangeCase> {};

TEST_P(OtherWindow, ItsSamplesAppearWithoutASaveOfOnesOwn)
{
    const ChangeCase& c = GetParam();
    Headless app;
    SaveEarlierRun(app, {{0x1a, 9000, 3, "Gold"}, {0x2b, 6000, 2, "Gold"}});
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    StderrCapture quiet;
    SdlLogCapture log;
    std::string before, after, kept;
    scenario.At(firstInputFrame, [&] {
        before = scenario.drawn;
        // Another window, loaded from the same file, records and saves.
        std::optional<Database> other = Database::FromUserStorage();
        ASSERT_TRUE(other.has_value());
        other->AddNewSample({0, 7000, 2, "Iron"});
        ASSERT_TRUE(other->WriteToUserStorage()) << SDL_GetError();
        c.meet(scenario);
    });
    scenario.At(firstInputFrame + 3, [&] { after = scenario.drawn; });
    scenario.Play();

    EXPECT_TRUE(Contains(before, "2 samples loaded")) << before;
    // Appended rather than added: GCC 12 at -O2 takes `to_string(n) + "..."` for a write past the
    // string (a false -Warray-bounds).
    std::string loaded = std::string_view(c.name) == "Recording" ? "4" : "3";
    loaded += " samples loaded";
    EXPECT_TRUE(Contains(after, loaded)) << after;
    EXPECT_TRUE(Contains(after, "Iron")) << "the other window's material in the list:\n" << after;
    EXPECT_TRUE(Contains(after, c.shown)) << "expected \"" << c.shown << "\", drawn:\n" << after;
    EXPECT_EQ(app.screen->database.profiles.count("Iron"), 1u) << "the profiles follow the merge";
}

INSTANTIATE_TEST_SUITE_P(OnDisk, OtherWindow, testing::ValuesIn(changeCases), changeName);

// ---------------------------------------------------------------------------------------------
// Closing while a sample is not saved: files this process writes are capped in size, as a full
// disk caps them.

void ClickClose(Scenario& scenario)
{
    const SDL_FRect& close = scenario.engine.titleBar.closeButton;
    scenario.Click(close.x + close.w * 0.5f, close.y + close.h * 0.5f);
}

TEST(Closing, WithRoomForASmallFileKeepsTheUnsavedSampleForTheNextStart)
{
    if (!platform::FileSizeLimit::available)
        GTEST_SKIP() << "no limit on written file sizes here";
    Headless app;
    SaveEarlierRun(app, {{0x1a, 9000, 3, "Gold"}, {0x2b, 6000, 2, "Gold"}, {0x3c, 7000, 2, "Iron"}});
    const std::string before = ReadFile(app.storage.DataFile());
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    StderrCapture quiet;
    SdlLogCapture log;
    std::optional<platform::FileSizeLimit> full;
    std::string failed;
    int closedAt = -1;
    scenario.noAutoQuit = true;
    scenario.At(firstInputFrame, [&] {
        // data.txt cannot grow; a file of one line fits.
        full.emplace(before.size());
        Record(scenario.screen, 8000, 2, "Zinc");
    });
    scenario.At(firstInputFrame + 2, [&] {
        failed = scenario.drawn;
        ClickClose(scenario);
        closedAt = scenario.frame;
    });
    // Had the window not closed, this ends the scenario as a failure.
    scenario.At(firstInputFrame + 30, [&] {
        ADD_FAILURE() << "the window stayed open";
        full.reset();
        scenario.Quit();
    });
    scenario.Play();
    full.reset();
    // A write refused under the cap leaves the standard error stream failed for every later line.
    std::cerr.clear();

    EXPECT_TRUE(Contains(failed, "Not saved")) << failed;
    EXPECT_LT(scenario.frame, closedAt + 5) << "closing, with the sample kept, ends the loop";
    EXPECT_EQ(ReadFile(app.storage.DataFile()), before) << "data.txt could not change";
    const std::vector<std::string> keptFiles = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(app.storage.Folder()))
            if (entry.path().filename().string().starts_with("data.txt.unsaved-"))
                names.push_back(ReadFile(entry.path()));
        return names;
    }();
    ASSERT_EQ(keptFiles.size(), 1u);
    EXPECT_TRUE(Contains(keptFiles[0], " 8000 2 Zinc\n")) << keptFiles[0];

    // The next start takes it in, saves it and says so.
    app.Restart();
    Scenario next(*app.engine, *app.screen);
    next.captureDrawn = true;
    std::string shown;
    next.At(firstInputFrame, [&] { shown = next.drawn; });
    next.Play();
    EXPECT_TRUE(Contains(shown, "1 sample that an earlier run could not save taken in and saved")) << shown;
    EXPECT_TRUE(Contains(shown, "4 samples loaded")) << shown;
    EXPECT_TRUE(Contains(ReadFile(app.storage.DataFile()), " 8000 2 Zinc\n"));
    for (const auto& entry : std::filesystem::directory_iterator(app.storage.Folder()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("data.txt.unsaved-")) << entry.path();
}

TEST(Closing, WithNoRoomAtAllAsksAndSavesOnceThereIsRoom)
{
    if (!platform::FileSizeLimit::available)
        GTEST_SKIP() << "no limit on written file sizes here";
    Headless app;
    SaveEarlierRun(app, {{0x1a, 9000, 3, "Gold"}});
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    StderrCapture quiet;
    SdlLogCapture log;
    std::optional<platform::FileSizeLimit> full;
    std::string asked;
    scenario.noAutoQuit = true;
    int frame = firstInputFrame;
    scenario.At(frame, [&] {
        full.emplace(0);
        Record(scenario.screen, 8000, 2, "Zinc");
    });
    scenario.At(frame += 2, [&] { ClickClose(scenario); });
    scenario.At(frame += 1, [&] { scenario.Quit(); }); // Alt+F4, or the desktop's quit
    scenario.At(frame += 3, [&] {
        asked = scenario.drawn;
        full.reset();
        std::cerr.clear();
        // Room again: closing saves once more.
        scenario.CommandKeys(SDLK_Q, SDL_SCANCODE_Q);
    });
    scenario.At(frame += 30, [&] {
        ADD_FAILURE() << "the window stayed open once saving worked";
        scenario.Quit();
    });
    scenario.Play();
    full.reset();
    // A write refused under the cap leaves the standard error stream failed for every later line.
    std::cerr.clear();

    EXPECT_TRUE(Contains(asked, "1 sample could not be saved or kept")) << "the window stayed open and asked:\n" << asked;
    EXPECT_TRUE(Contains(asked, "Save again")) << asked;
    EXPECT_TRUE(Contains(asked, "Quit and lose 1 sample")) << asked;
    EXPECT_TRUE(Contains(ReadFile(app.storage.DataFile()), " 8000 2 Zinc\n")) << "saved on the last close";
}

} // namespace
