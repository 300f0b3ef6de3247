// The keyboard path to a recording, undo and redo of every kind of change with data.txt checked
// after each step, drops of several files, and the feedback lines in both views and their
// contrast; all through the real frame loop with real SDL events and real user storage.
#include "support/Patterns.h"
#include "support/UiHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace minaura;
using namespace minaura::test;

namespace {

// ---------------------------------------------------------------------------------------------
// The keyboard path: digits, Enter, the name, Enter.

TEST(KeyboardPath, EnterGoldEnterRecordsInAnEmptyDatabase)
{
    Headless app;
    Scenario scenario(*app.engine, *app.screen);
    StderrCapture err;
    // Both flags start as the opposite of what is expected, so a step that never ran fails the
    // test instead of passing it by default.
    bool editingAfterEnter = false;
    bool editingAfterRecording = true;
    int32_t nextValue = 0;
    // The toolkit takes one change of a key per frame, so keys pressed together reach it over
    // several frames; each step waits until they all have.
    constexpr int keyFrames = 10;
    // Each `frame += keyFrames` is worked out while the step is scheduled, not when it runs, so
    // the steps fall 0, 10, 20, 30, 40 and 50 frames after the first input frame.
    int frame = firstInputFrame;
    scenario.At(frame, [&] { scenario.Keys({SDLK_8, SDLK_0, SDLK_0, SDLK_0}); });
    scenario.At(frame += keyFrames, [&] { scenario.Key(SDLK_RETURN, SDL_SCANCODE_RETURN); });
    scenario.At(frame += keyFrames, [&] {
        // Read before the text is sent: the name only reaches the material field if Enter has
        // already put the caret there.
        editingAfterEnter = ImGui::GetIO().WantTextInput;
        scenario.Text("Gold");
    });
    scenario.At(frame += keyFrames, [&] { scenario.Key(SDLK_RETURN, SDL_SCANCODE_RETURN); });
    scenario.At(frame += keyFrames, [&] {
        editingAfterRecording = ImGui::GetIO().WantCaptureKeyboard;
        scenario.Keys({SDLK_9, SDLK_0, SDLK_0, SDLK_0});
    });
    scenario.At(frame += keyFrames, [&] { nextValue = scenario.value; });
    scenario.Play();

    EXPECT_TRUE(editingAfterEnter) << "Enter with a result showing should put the caret in the material field";
    const std::string file = ReadFile(app.storage.DataFile());
    // The id is made at recording time, so it is matched by a pattern. Matching the whole file
    // also proves that exactly one line was written.
    EXPECT_TRUE(test::MatchesWhole(file, "[0-9a-f]+ 8000 2 Gold\n")) << "data.txt holds:\n" << file;
    EXPECT_FALSE(editingAfterRecording) << "no field should be active after recording";
    EXPECT_EQ(nextValue, 9000) << "digits after recording type the next value";
    const std::string text = err.Text();
    EXPECT_TRUE(Contains(text, "Likely 2x Unknown (error 0.2%)\n")) << text;
    EXPECT_TRUE(Contains(text, "Material chosen: Gold\n")) << text;
    EXPECT_TRUE(test::MatchesPart(text, "Added new sample: [0-9a-f]+ 8000 2 Gold\n")) << text;
}

// Enter in the statistics view has no material field to go to: it changes nothing.
TEST(KeyboardPath, EnterWithoutAResultStartsNoEditing)
{
    Headless app;
    Scenario scenario(*app.engine, *app.screen);
    StderrCapture err;
    // Starts true, so the check for no editing can only pass if the look at frame + 3 really
    // happened.
    bool editing = true;
    scenario.At(firstInputFrame, [&] { scenario.Keys({SDLK_3, SDLK_0, SDLK_0, SDLK_0, SDLK_RETURN}); });
    scenario.At(firstInputFrame + 3, [&] { editing = ImGui::GetIO().WantCaptureKeyboard; });
    scenario.Play();
    EXPECT_FALSE(editing);
    EXPECT_EQ(scenario.value, 3000);
    EXPECT_TRUE(app.screen->database.samples.empty());
}

// ---------------------------------------------------------------------------------------------
// Undo and redo: one history for recordings, deletions and imports, saved at every step.

// A scenario of key presses, each followed a few frames later by a look at the panel and the file.
struct Steps {
    // Both are references, so the scenario and the app must outlive this object. The two lists
    // below grow together: entry i of `drawn` and entry i of `files` belong to the step added
    // i-th, counted from 0.
    Scenario& scenario;
    Headless& app;
    int frame = firstInputFrame;
    std::vector<std::string> drawn;
    std::vector<std::string> files;

    // Schedules one step and moves `frame` on for the next. With the first act at frame N, its
    // look comes at N + 3, the second act at N + 4 and its look at N + 7, so a look never shares a
    // frame with the next act.
    void Then(std::function<void()> act)
    {
        scenario.At(frame, std::move(act));
        // The look captures `this`, so the Steps object must stay where it is until Play has
        // returned; a copy or a move would leave the callbacks filling the old one.
        scenario.At(frame += 3, [this] {
            drawn.push_back(scenario.drawn);
            files.push_back(ReadFile(app.storage.DataFile()));
        });
        frame += 1;
    }
};

TEST(History, UndoAndRedoARecordingWithTheFileAfterEach)
{
    Headless app;
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    StderrCapture err;
    Steps steps{scenario, app, firstInputFrame, {}, {}};
    // Filled in when the first step runs, so its id may be read only after Play; the expected
    // lines are therefore built below it.
    Database::Sample gold;
    steps.Then([&] { gold = Record(*app.screen, 9000, 3, "Gold"); });
    steps.Then([&] { scenario.UndoKeys(); });
    steps.Then([&] { scenario.RedoKeys(); });
    steps.Then([&] { scenario.UndoKeys(); });
    steps.Then([&] { scenario.RedoKeys(true); });
    // By now the one recording has been redone, so this redo finds nothing: the feedback line says
    // so and data.txt keeps its line.
    steps.Then([&] { scenario.RedoKeys(); });
    scenario.Play();

    const std::string line = Hex(gold.id) + " 9000 3 Gold\n";
    const std::vector<std::string> files = {line, "", line, "", line, line};
    const std::vector<std::string> said = {"Saved 3x Gold (9000)", "Undone 3x Gold (9000)", "Redone 3x Gold (9000)",
        "Undone 3x Gold (9000)", "Redone 3x Gold (9000)", "Nothing to redo"};
    // Must stop the test on a mismatch, because the loop below indexes both lists of the steps by
    // the positions of `files`.
    ASSERT_EQ(steps.files.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(steps.files[i], files[i]) << "data.txt after step " << i;
        EXPECT_TRUE(Contains(steps.drawn[i], said[i])) << "step " << i << " should say \"" << said[i] << "\":\n"
                                                       << steps.drawn[i];
    }
    const std::string added = SampleLine("Added new sample: ", gold);
    const std::string deleted = SampleLine("Deleted sample: ", gold);
    // Six steps give five lines: record, undo, redo, undo and redo each report one, while the last
    // redo changes nothing and so reports nothing.
    EXPECT_EQ(err.Text(), added + deleted + added + deleted + added);
}

// The deletion goes through the screen's own DeleteSample, so that it enters the history; undo
// then has to bring the sample back under its old id 1a, not under a new one.
TEST(History, UndoAndRedoADeletionWithTheFileAfterEach)
{
    Headless app;
    SaveEarlierRun(app, "1a 5000 2 Iron\n2b 9000 3 Gold\n");
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    StderrCapture err;
    Steps steps{scenario, app, firstInputFrame, {}, {}};
    steps.Then([&] { EXPECT_TRUE(app.screen->DeleteSample(0x1a)); });
    steps.Then([&] { scenario.UndoKeys(); });
    steps.Then([&] { scenario.RedoKeys(); });
    scenario.Play();

    ASSERT_EQ(steps.files.size(), 3u);
    EXPECT_EQ(steps.files[0], "2b 9000 3 Gold\n");
    // The name of the command key is taken from the constant because the hint depends on it; a
    // fixed text would tie the test to one spelling.
    EXPECT_TRUE(Contains(steps.drawn[0], "Deleted 2x Iron (5000), " + std::string(commandKeyName) + "+Z undoes"))
        << steps.drawn[0];
    // The two lines are looked for separately because a restored sample is appended: after the
    // undo Iron may stand behind Gold, though it came first in the earlier file.
    EXPECT_TRUE(Contains(steps.files[1], "1a 5000 2 Iron\n")) << "undone, the sample is saved again:\n" << steps.files[1];
    EXPECT_TRUE(Contains(steps.files[1], "2b 9000 3 Gold\n")) << steps.files[1];
    EXPECT_TRUE(Contains(steps.drawn[1], "Restored 2x Iron (5000)")) << steps.drawn[1];
    EXPECT_TRUE(Contains(steps.drawn[1], "2 samples loaded")) << steps.drawn[1];
    EXPECT_EQ(steps.files[2], "2b 9000 3 Gold\n");
    EXPECT_TRUE(Contains(steps.drawn[2], "Deleted 2x Iron (5000) again")) << steps.drawn[2];
    const Database::Sample iron{0x1a, 5000, 2, "Iron"};
    EXPECT_EQ(err.Text(), SampleLine("Deleted sample: ", iron) + SampleLine("Added new sample: ", iron) +
                              SampleLine("Deleted sample: ", iron));
}

TEST(History, AnImportIsOneStepWithTheFileAfterEach)
{
    Headless app;
    SaveEarlierRun(app, "1a 5000 2 Iron\n");
    TempDir dir;
    const std::filesystem::path friendFile = dir.path / "friend.txt";
    // One line of each kind: 300 is new, id 0 asks for a fresh id, and 1a repeats the sample
    // already in data.txt. That makes two imported and one already known.
    WriteFile(friendFile, "300 7000 2 Iron\n0 4000 1 Copper\n1a 5000 2 Iron\n");
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    StderrCapture err;
    Steps steps{scenario, app, firstInputFrame, {}, {}};
    steps.Then([&] { scenario.Drop(friendFile.string()); });
    steps.Then([&] { scenario.UndoKeys(); });
    steps.Then([&] { scenario.RedoKeys(true); });
    steps.Then([&] { scenario.UndoKeys(); });
    // The import has already been taken back, and samples loaded at the start are not steps of the
    // history, so this undo must leave 1a alone.
    steps.Then([&] { scenario.UndoKeys(); });
    scenario.Play();

    ASSERT_EQ(steps.files.size(), 5u);
    // Only Copper's id needs a pattern, since it came in as 0 and was given one on import; 300 is
    // kept as it stood in the file.
    const std::string imported("1a 5000 2 Iron\n300 7000 2 Iron\n[0-9a-f]+ 4000 1 Copper\n");
    EXPECT_TRUE(test::MatchesWhole(steps.files[0], imported)) << steps.files[0];
    EXPECT_TRUE(Contains(steps.drawn[0], "Imported 2 samples from friend.txt (1 already known)")) << steps.drawn[0];
    EXPECT_EQ(steps.files[1], "1a 5000 2 Iron\n") << "one undo takes the whole import back";
    EXPECT_TRUE(Contains(steps.drawn[1], "Took back 2 samples from friend.txt")) << steps.drawn[1];
    EXPECT_EQ(steps.files[2], steps.files[0]) << "redone, the same samples under the same ids";
    EXPECT_TRUE(Contains(steps.drawn[2], "Imported 2 samples from friend.txt again")) << steps.drawn[2];
    EXPECT_EQ(steps.files[3], "1a 5000 2 Iron\n");
    EXPECT_EQ(steps.files[4], "1a 5000 2 Iron\n") << "the earlier run's sample is out of reach";
    EXPECT_TRUE(Contains(steps.drawn[4], "Nothing to undo")) << steps.drawn[4];
    const std::string lines = err.Text();
    // Import, undo, redo and undo each move two samples and so write two lines, eight in all. The
    // fifth step finds nothing to undo and adds none.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2 + 2 + 2 + 2) << lines;
}

TEST(History, ANewChangeEndsWhatCouldBeRedone)
{
    Headless app;
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    StderrCapture quiet;
    Database::Sample first, second;
    std::string drawn;
    scenario.At(firstInputFrame, [&] {
        first = Record(*app.screen, 9000, 3, "Gold");
        scenario.UndoKeys();
    });
    scenario.At(firstInputFrame + 3, [&] {
        // Gold's recording is waiting to be redone at this point. Recording Iron must drop it, or
        // the redo keys that follow would bring Gold back beside Iron.
        second = Record(*app.screen, 5000, 2, "Iron");
        scenario.RedoKeys();
    });
    scenario.At(firstInputFrame + 6, [&] { drawn = scenario.drawn; });
    scenario.Play();
    // The message alone would not prove it, so memory is checked for the first id and data.txt for
    // holding the second recording and nothing else.
    EXPECT_TRUE(Contains(drawn, "Nothing to redo")) << drawn;
    EXPECT_FALSE(app.screen->database.samples.contains(first.id));
    EXPECT_EQ(ReadFile(app.storage.DataFile()), Hex(second.id) + " 5000 2 Iron\n");
}

// A text field keeps its own undo and redo; the history is not touched from inside it.
TEST(History, RedoInsideTheMaterialFieldIsTheFieldsOwn)
{
    Headless app;
    Scenario scenario(*app.engine, *app.screen);
    StderrCapture quiet;
    bool editing = false;
    int frame = firstInputFrame;
    // Leaves a recording that could be redone. Without it the history would be empty and the check
    // at the end would pass whatever the keys did.
    scenario.At(frame, [&] {
        Record(*app.screen, 9000, 3, "Gold");
        scenario.UndoKeys();
    });
    scenario.At(frame += 3, [&] {
        // Sets an entry by hand so that the panel shows a material field; the click waits three
        // frames more, until the field has been drawn and its place is known.
        scenario.value = 12010;
        scenario.quantity = 4;
        scenario.material = "Gold";
    });
    scenario.At(frame += 3, [&] { scenario.Click(MaterialFieldEnd()); });
    scenario.At(frame += 5, [&] {
        // Read before the redo keys go out, to show that the field was active when they arrived.
        // Both forms of redo are tried, as either could slip past the field.
        editing = ImGui::GetIO().WantCaptureKeyboard;
        scenario.RedoKeys();
        scenario.RedoKeys(true);
    });
    scenario.Play();
    EXPECT_TRUE(editing) << "the material field should be edited";
    EXPECT_TRUE(app.screen->database.samples.empty()) << "redo inside the field must not bring the recording back";
}

// ---------------------------------------------------------------------------------------------
// Drops of several files, and feedback in both views.

TEST(Drops, SeveralFilesAreOneLineAndOneStep)
{
    Headless app;
    SaveEarlierRun(app, "1a 5000 2 Iron\n");
    TempDir dir;
    // Across the drop 300, 301 and 302 are new and 1a is known already, which gives the 3 and the
    // 1 in the line. The third path, gone.txt, is never written: it counts among the 3 files and
    // as the unreadable one.
    WriteFile(dir.path / "a.txt", "300 7000 2 Iron\n301 6000 2 Gold\n");
    WriteFile(dir.path / "b.txt", "1a 5000 2 Iron\n302 4000 1 Copper\n");
    const std::vector<std::string> paths = {
        (dir.path / "a.txt").string(), (dir.path / "b.txt").string(), (dir.path / "gone.txt").string()};
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    StderrCapture quiet;
    std::string dropped, undone;
    scenario.At(firstInputFrame, [&] { scenario.DropAll(paths); });
    scenario.At(firstInputFrame + 2, [&] {
        dropped = scenario.drawn;
        scenario.UndoKeys();
    });
    scenario.At(firstInputFrame + 5, [&] { undone = scenario.drawn; });
    scenario.Play();

    EXPECT_TRUE(Contains(dropped, "Imported 3 samples from 3 files (1 already known, 1 file unreadable)")) << dropped;
    EXPECT_FALSE(Contains(dropped, "a.txt")) << "one line for the whole drop:\n" << dropped;
    EXPECT_TRUE(Contains(undone, "Took back 3 samples from 3 files")) << undone;
    // One undo has to remove the samples of both readable files and still keep 1a, which the drop
    // only repeated.
    EXPECT_EQ(ReadFile(app.storage.DataFile()), "1a 5000 2 Iron\n");
}

// Without the events that frame a drop (not every platform sends them), the files that arrive
// together are still summed up together.
TEST(Drops, FilesArrivingInOneFrameAreOneLine)
{
    Headless app;
    TempDir dir;
    WriteFile(dir.path / "a.txt", "300 7000 2 Iron\n");
    WriteFile(dir.path / "b.txt", "301 6000 2 Gold\n");
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    StderrCapture quiet;
    std::string dropped;
    scenario.At(firstInputFrame, [&] {
        // Two separate drops sent in the same frame, unlike DropAll above; a line for each file
        // would show here as "from b.txt" without the sum.
        scenario.Drop((dir.path / "a.txt").string());
        scenario.Drop((dir.path / "b.txt").string());
    });
    scenario.At(firstInputFrame + 2, [&] { dropped = scenario.drawn; });
    scenario.Play();
    EXPECT_TRUE(Contains(dropped, "Imported 2 samples from 2 files")) << dropped;
    EXPECT_EQ(app.screen->database.samples.size(), 2u);
}

TEST(Feedback, ImportLineShowsInTheResultViewToo)
{
    Headless app;
    TempDir dir;
    WriteFile(dir.path / "friend.txt", "300 7000 2 Iron\n");
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    StderrCapture quiet;
    std::string drawn;
    bool resultView = false;
    scenario.At(firstInputFrame, [&] {
        scenario.Keys({SDLK_8, SDLK_0, SDLK_0, SDLK_0});
        scenario.Drop((dir.path / "friend.txt").string());
    });
    scenario.At(firstInputFrame + 2, [&] {
        drawn = scenario.drawn;
        // ImGui reports the item submitted last, so this holds only while the Add button is the
        // final item of the result view. An item added after it would make the test fail though
        // the view is right.
        resultView = ImGui::GetItemID() == ImGui::GetID("Add");
    });
    scenario.Play();
    EXPECT_TRUE(resultView) << "the result view should show at 8000";
    EXPECT_TRUE(Contains(drawn, "Imported 1 sample from friend.txt")) << drawn;
}

// ---------------------------------------------------------------------------------------------
// Contrast of the error and warning lines against the panel, read from the pixels drawn.

double Luminance(const Rgba& c)
{
    // Undoes the sRGB curve for one channel of 0 to 255: 10 is 0.039 and takes the straight part,
    // giving about 0.003, while 128 takes the power and gives about 0.216. The weights below add
    // up to 1, so white has luminance 1 and black 0.
    const auto linear = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double Contrast(const Rgba& a, const Rgba& b)
{
    // The 0.05 keeps the division defined for black. The ratio runs from 1 for equal colours to
    // 1.05 / 0.05 = 21 for black on white, and the larger value goes on top, so the order of the
    // arguments does not matter.
    const double x = Luminance(a) + 0.05;
    const double y = Luminance(b) + 0.05;
    return std::max(x, y) / std::min(x, y);
}

// The background is the commonest colour of the area; the text's own colour is the one of its
// fully covered pixels, which stand out from the background the most among pixels of its hue.
double TextContrast(const std::vector<Rgba>& area, const std::function<bool(const Rgba&)>& hue)
{
    std::map<std::tuple<int, int, int>, int> counts;
    for (const Rgba& p : area)
        ++counts[{p.r, p.g, p.b}];
    // The area must hold at least one pixel: for an empty one max_element returns the end, which
    // may not be dereferenced.
    const auto common = std::max_element(counts.begin(), counts.end(),
        [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    const Rgba background{std::get<0>(common), std::get<1>(common), std::get<2>(common), 255};
    // Stays 0 when no pixel has the hue, so a line that was not drawn, or drawn in another colour,
    // fails the check against 4.5.
    double best = 0.0;
    for (const Rgba& p : area)
        if (hue(p))
            best = std::max(best, Contrast(p, background));
    return best;
}

TEST(Contrast, ErrorAndWarningLinesStandOutFromThePanel)
{
    Headless app;
    SaveEarlierRun(app, "1a 9000 3 Gold\n");
    TempDir dir;
    // The id of the earlier run's sample with another value, 9001 instead of 9000: a conflict, so
    // nothing is imported and the line is a warning.
    WriteFile(dir.path / "theirs.txt", "1a 9001 3 Gold\n");
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    StderrCapture quiet;
    std::string errorDrawn, warningDrawn;
    double errorContrast = 0.0, warningContrast = 0.0;
    // Rows 480 to 699 over a width of 480, the part of the panel whose pixels are read. A feedback
    // line drawn outside it would go unmeasured.
    const SDL_Rect bottom{0, 480, 480, 220};
    int frame = firstInputFrame;
    scenario.At(frame, [&] {
        // 0.8 % off: no match, so the line is an error.
        scenario.value = 12100;
        scenario.quantity = 4;
        scenario.material = "Gold";
    });
    scenario.At(frame += 2, [&] { errorDrawn = scenario.drawn; });
    scenario.At(frame += 1, [&] {
        // Red has to lead both other channels by more than 60, which leaves out greys and also
        // yellow, where red and green lie close together.
        errorContrast = TextContrast(scenario.Area(bottom), [](const Rgba& p) { return p.r > p.g + 60 && p.r > p.b + 60; });
        // Clears the entry only after its pixels have been measured, so that the warning is not
        // read beside the error line of 12100.
        scenario.value = 0;
        scenario.Drop((dir.path / "theirs.txt").string());
    });
    scenario.At(frame += 2, [&] { warningDrawn = scenario.drawn; });
    scenario.At(frame += 1, [&] {
        warningContrast = TextContrast(scenario.Area(bottom),
            [](const Rgba& p) { return p.r > p.b + 60 && p.g > p.b + 30 && p.r >= p.g; });
    });
    scenario.Play();

    // 12100 / 4 = 3025 lies 25 above Gold's unit of 9000 / 3 = 3000, and 25 / 3000 is 0.83 %.
    EXPECT_TRUE(Contains(errorDrawn, "Error 0.83%")) << errorDrawn;
    // 4.5 to 1 is the least contrast WCAG asks for normal text at level AA.
    EXPECT_GE(errorContrast, 4.5) << "the error line against the panel";
    EXPECT_TRUE(Contains(warningDrawn, "Nothing new in theirs.txt (1 conflict)")) << warningDrawn;
    EXPECT_GE(warningContrast, 4.5) << "the warning line against the panel";
}

// ---------------------------------------------------------------------------------------------
// The "(?)" in the statistics view names what a new user would not find on the panel.

TEST(Help, TheMarkNamesTheKeysAndActions)
{
    Headless app;
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    std::string before, hovered;
    scenario.At(firstInputFrame, [&] {
        before = scenario.drawn;
        // The rectangle is that of the item submitted last, so the mark must stay the final item
        // of the statistics view; otherwise the mouse would hover over something else and no help
        // would show.
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        scenario.MouseMove(ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f));
    });
    scenario.At(firstInputFrame + 3, [&] { hovered = scenario.drawn; });
    scenario.Play();

    EXPECT_TRUE(Contains(before, "(?)")) << before;
    EXPECT_FALSE(Contains(before, "Tab:")) << "the help shows on hovering only:\n" << before;
    const std::string command = commandKeyName;
    // Each fragment is looked for on its own, so a failure names the one that is absent, and the
    // help may be reordered or extended without touching the test.
    for (const std::string& part : {std::string("Enter: go to the material field"), std::string("Tab: complete"),
             command + "+Z / " + command + "+Y: undo / redo", std::string("delete the sample"),
             std::string("Drop a file of samples"), std::string("Tab / Shift+Tab: walk"),
             std::string("Alt+1 / Alt+2 / Alt+3: take that candidate row"), command + "+F: filter",
             std::string("An entry asked about: Enter records it, Escape goes back, Tab takes the name suggested"),
             command + "+Q: close"})
        EXPECT_TRUE(Contains(hovered, part)) << "expected \"" << part << "\" in:\n" << hovered;
}

} // namespace
