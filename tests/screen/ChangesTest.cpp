// Changes to the learned samples played headless through the real frame loop and real user
// storage: Ctrl+Z undo of this run's recordings, the feedback line and the unsaved warning, import
// by dropping a file on the window, the damaged-file line, and names that survive a restart.
#include "screen/Palette.h"
#include "support/SampleSupport.h"
#include "support/UiHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace minaura;
using namespace minaura::test;

namespace {

// ---------------------------------------------------------------------------------------------
// Undo.

TEST(Undo, TakesBackThisRunsRecordingsLastFirstAndNoFurther)
{
    // The steps given to At run during Play and capture by reference, so each local they fill must
    // be declared before Play and outlive it. The frame number is different: `frame += 3` is
    // worked out while scheduling, so reusing one counter gives each step its own fixed frame.
    Headless app;
    const Database::Sample earlier{0x1a, 5000, 2, "Iron"};
    // This sample is stored before the scenario starts and so is not one of this run's recordings.
    // It is the one the third undo could wrongly reach, since only two samples are recorded below.
    SaveEarlierRun(app, {earlier});
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    StderrCapture err;
    Database::Sample first, second;
    std::string afterFirstUndo, afterSecondUndo, afterThirdUndo, fileAfterFirstUndo;
    int frame = firstInputFrame;
    // Both recordings are made before the first undo key, so the undo has two candidates and must
    // choose the later one, 6000.
    scenario.At(frame, [&] {
        first = Record(*app.screen, 9000, 3, "Gold");
        second = Record(*app.screen, 6000, 2, "Gold");
        scenario.UndoKeys();
    });
    scenario.At(frame += 3, [&] {
        afterFirstUndo = scenario.drawn;
        // The file has to be read before the next undo is sent, because that undo saves again and
        // the state after the first one would be gone.
        fileAfterFirstUndo = ReadFile(app.storage.DataFile());
        scenario.UndoKeys();
    });
    scenario.At(frame += 3, [&] {
        afterSecondUndo = scenario.drawn;
        scenario.UndoKeys();
    });
    scenario.At(frame += 3, [&] { afterThirdUndo = scenario.drawn; });
    scenario.Play();

    const std::string text = err.Text();
    // The whole stderr text is compared, so this also proves that the third undo deletes nothing.
    // The order is add 9000, add 6000, delete 6000, delete 9000.
    const std::string expectedLines = SampleLine("Added new sample: ", first) + SampleLine("Added new sample: ", second) +
                                      SampleLine("Deleted sample: ", second) + SampleLine("Deleted sample: ", first);
    EXPECT_EQ(text, expectedLines) << "last recorded, first taken back";
    EXPECT_TRUE(Contains(afterFirstUndo, "Undone 2x Gold (6000)")) << afterFirstUndo;
    // One sample from before plus two recorded, less one undone, leaves 2.
    EXPECT_TRUE(Contains(afterFirstUndo, "2 samples loaded")) << afterFirstUndo;
    // The space after the id closes it, so a longer id that starts with the same digits is not
    // mistaken for this one.
    EXPECT_FALSE(Contains(fileAfterFirstUndo, Hex(second.id) + " ")) << "the undo is saved:\n" << fileAfterFirstUndo;
    EXPECT_TRUE(Contains(fileAfterFirstUndo, Hex(first.id) + " 9000 3 Gold\n")) << fileAfterFirstUndo;
    EXPECT_TRUE(Contains(afterSecondUndo, "Undone 3x Gold (9000)")) << afterSecondUndo;
    EXPECT_TRUE(Contains(afterThirdUndo, "Nothing to undo")) << afterThirdUndo;
    EXPECT_TRUE(Contains(afterThirdUndo, "1 samples loaded")) << "the earlier run's sample stays:\n" << afterThirdUndo;
    EXPECT_EQ(app.screen->database.samples.size(), 1u);
    EXPECT_TRUE(app.screen->database.samples.contains(earlier.id));
    // With both recordings undone the file holds just the earlier sample again: the id in hex
    // without a prefix, then value, quantity and name.
    EXPECT_EQ(ReadFile(app.storage.DataFile()), "1a 5000 2 Iron\n");
}

// Covers the two ways an undo could go wrong over a restart: the undone sample coming back from
// the file, and the surviving one being undone by a run that did not record it.
TEST(Undo, ReachesNoRecordingOfAnEarlierRunAfterARestart)
{
    Headless app;
    Database::Sample first, second;
    {
        // This scenario is tied to the engine and screen as they are before the restart, so its
        // scope ends first; the second one is built from app.engine and app.screen afterwards.
        Scenario scenario(*app.engine, *app.screen);
        StderrCapture quiet;
        scenario.At(firstInputFrame, [&] {
            first = Record(*app.screen, 9000, 3, "Gold");
            second = Record(*app.screen, 6000, 2, "Gold");
            scenario.UndoKeys();
        });
        scenario.Play();
    }
    {
        StderrCapture quiet;
        app.Restart();
    }
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    // Capturing starts after the restart, so the empty text expected below speaks for the second
    // run alone and not for the deletion made in the first.
    StderrCapture err;
    std::string loaded, afterUndo;
    scenario.At(firstInputFrame, [&] {
        // Taken before the undo key is sent, so it shows what the restart loaded: two recorded
        // less one undone is 1.
        loaded = scenario.drawn;
        scenario.UndoKeys();
    });
    scenario.At(firstInputFrame + 3, [&] { afterUndo = scenario.drawn; });
    scenario.Play();

    EXPECT_TRUE(Contains(loaded, "1 samples loaded")) << "the undone sample must not come back:\n" << loaded;
    EXPECT_TRUE(app.screen->database.samples.contains(first.id));
    EXPECT_FALSE(app.screen->database.samples.contains(second.id));
    EXPECT_TRUE(Contains(afterUndo, "Nothing to undo")) << afterUndo;
    EXPECT_EQ(err.Text(), "") << "nothing is deleted";
    EXPECT_EQ(ReadFile(app.storage.DataFile()), Hex(first.id) + " 9000 3 Gold\n");
}

// A deletion is a step of its own: it is taken back before the recordings made before it.
TEST(Undo, TakesBackADeletionBeforeTheRecordingsBeforeIt)
{
    Headless app;
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    StderrCapture err;
    Database::Sample first, second;
    std::string afterFirstUndo, fileAfterFirstUndo;
    int frame = firstInputFrame;
    scenario.At(frame, [&] {
        first = Record(*app.screen, 9000, 3, "Gold");
        second = Record(*app.screen, 6000, 2, "Gold");
        // The steps to take back are now add 9000, add 6000, delete 6000. The first undo must
        // therefore restore 6000 and not delete 9000, the last recording still present.
        EXPECT_TRUE(app.screen->DeleteSample(second.id));
        scenario.UndoKeys();
    });
    scenario.At(frame += 3, [&] {
        afterFirstUndo = scenario.drawn;
        fileAfterFirstUndo = ReadFile(app.storage.DataFile());
        // Two presses in one step must count as two undos. After the restore, the first deletes
        // 6000 again and the second deletes 9000, leaving no samples.
        scenario.UndoKeys();
        scenario.UndoKeys();
    });
    scenario.Play();

    EXPECT_TRUE(Contains(afterFirstUndo, "Restored 2x Gold (6000)")) << afterFirstUndo;
    // The restored sample has to return under its old id, not a fresh one; the log comparison
    // below relies on this too, as it expects the same added line for it twice.
    EXPECT_TRUE(Contains(fileAfterFirstUndo, Hex(second.id) + " 6000 2 Gold\n")) << fileAfterFirstUndo;
    EXPECT_TRUE(app.screen->database.samples.empty());
    // Six lines in order: both recordings, the deletion, its undo as an added line, then both
    // recordings deleted from last to first.
    const std::string expected = SampleLine("Added new sample: ", first) + SampleLine("Added new sample: ", second) +
                                 SampleLine("Deleted sample: ", second) + SampleLine("Added new sample: ", second) +
                                 SampleLine("Deleted sample: ", second) + SampleLine("Deleted sample: ", first);
    EXPECT_EQ(err.Text(), expected);
    EXPECT_EQ(ReadFile(app.storage.DataFile()), "");
}

// One key press that must not undo anything: Z with the modifiers in `mod`, sent either to the
// bare screen or, with `inTextField`, while the material field is being edited.
struct KeyCase {
    const char* name;
    SDL_Keymod mod;
    bool inTextField;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of KeyCase.
// Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class NotUndo : public testing::TestWithParam<KeyCase> {};

TEST_P(NotUndo, OtherChordsAndTextFieldsLeaveRecordingsAlone)
{
    const KeyCase& c = GetParam();
    Headless app;
    Scenario scenario(*app.engine, *app.screen);
    StderrCapture err;
    int frame = firstInputFrame;
    scenario.At(frame, [&] {
        Record(*app.screen, 9000, 3, "Gold");
        // The field case needs a material field to click, so a second value, quantity and name are
        // put in place after the recording. They are never recorded, which is why one sample is
        // still expected at the end.
        if (c.inTextField) {
            scenario.value = 12010;
            scenario.quantity = 4;
            scenario.material = "Gold";
        }
    });
    if (c.inTextField) {
        // The click waits 3 frames for the new input to be on screen, and the key waits 5 more so
        // that the field has the keyboard by then.
        scenario.At(frame += 3, [&] { scenario.Click(MaterialFieldEnd()); });
        frame += 5;
    }
    scenario.At(frame, [&] {
        if (c.inTextField) {
            // Guards the case itself: without keyboard focus in the field it would test the wrong
            // situation. A failed ASSERT inside a lambda leaves just the lambda, so the key is
            // then not sent but Play still runs to its end.
            ASSERT_TRUE(ImGui::GetIO().WantCaptureKeyboard) << "the material field should be edited";
        }
        scenario.KeyDown(SDLK_Z, SDL_SCANCODE_Z, c.mod);
        scenario.KeyUp(SDLK_Z, SDL_SCANCODE_Z);
    });
    scenario.Play();
    // The recording made in the first step must still be there; an undo would have left 0 samples
    // and a deleted line on stderr.
    EXPECT_EQ(app.screen->database.samples.size(), 1u);
    EXPECT_FALSE(Contains(err.Text(), "Deleted sample: ")) << err.Text();
}

// The Shift and Alt cases add one key to the undo chord, so a check that merely looks for the
// command modifier would fail them. The field case sends the plain chord, with the left Ctrl or
// GUI key to match commandModifier, so that the focus alone must stop it. Joining two masks with |
// can give an int, hence the casts to SDL_Keymod. The last argument turns each name into part of a
// test name, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Undo, NotUndo,
    testing::Values(KeyCase{"PlainZ", SDL_KMOD_NONE, false},
        KeyCase{"WithShiftIsNotUndo", SDL_Keymod(commandModifier | SDL_KMOD_LSHIFT), false},
        KeyCase{"WithAltIsNotUndo", SDL_Keymod(commandModifier | SDL_KMOD_LALT), false},
        KeyCase{"InsideTheMaterialField", SDL_Keymod(commandModifier == SDL_KMOD_GUI ? SDL_KMOD_LGUI : SDL_KMOD_LCTRL), true}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The feedback line, and the warning while the samples are only in memory.

// Red text in the lower part of the panel, where the feedback lines stand.
int RedPixelsAtTheBottom(const Scenario& scenario)
{
    // The area covers rows 520 to 699 over a width of 480. The limits are loose so that the
    // blended edges of red letters count too: (200, 60, 60) adds 1, while white fails on green and
    // blue and adds 0.
    int red = 0;
    for (const Rgba& p : scenario.Area(SDL_Rect{0, 520, 480, 180}))
        red += p.r >= 150 && p.g <= 110 && p.b <= 110;
    return red;
}

// Follows one feedback line through success, failure and recovery by moving the scenario's clock
// instead of waiting. The three samples differ in value, so each message can be tied to its own
// recording.
TEST(Feedback, SavedLineFadesAndAFailedSaveStaysRedUntilASaveSucceeds)
{
    Headless app;
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    StderrCapture err;
    SdlLogCapture log;
    std::string saved, faded, failed, stillFailed, recovered;
    // Starting at -1 makes a step that never ran fail its check: -1 is not above 20, and it is not
    // the 0 expected after recovery.
    int redFailed = -1, redRecovered = -1;
    int frame = firstInputFrame;
    scenario.At(frame, [&] { Record(*app.screen, 6000, 2, "Gold"); });
    scenario.At(frame += 2, [&] {
        saved = scenario.drawn;
        // Moves the clock past the life of the saved line; the next step, two frames later, reads
        // what is left.
        scenario.time += 6.0;
    });
    scenario.At(frame += 2, [&] {
        faded = scenario.drawn;
        // A folder where the file belongs makes every save fail.
        std::filesystem::remove(app.storage.DataFile());
        // The file must be removed first, since a directory cannot be created where a regular file
        // stands.
        std::filesystem::create_directory(app.storage.DataFile());
        Record(*app.screen, 9000, 3, "Gold");
    });
    scenario.At(frame += 2, [&] { failed = scenario.drawn; });
    scenario.At(frame += 1, [&] {
        // Counted before the clock moves on, so the red belongs to the fresh failure. The text 60
        // seconds later is checked separately.
        redFailed = RedPixelsAtTheBottom(scenario);
        scenario.time += 60.0;
    });
    scenario.At(frame += 2, [&] {
        stillFailed = scenario.drawn;
        // filesystem::remove takes away a directory only when it is empty, so this step relies on
        // the failed save having left nothing inside. With the path free, the next recording can
        // be saved.
        std::filesystem::remove(app.storage.DataFile());
        Record(*app.screen, 5000, 2, "Iron");
    });
    scenario.At(frame += 2, [&] { recovered = scenario.drawn; });
    scenario.At(frame += 1, [&] { redRecovered = RedPixelsAtTheBottom(scenario); });
    scenario.Play();

    EXPECT_TRUE(Contains(saved, "Saved 2x Gold (6000)")) << saved;
    EXPECT_FALSE(Contains(faded, "Saved")) << "the line goes after a few seconds:\n" << faded;
    EXPECT_TRUE(Contains(failed, "Recorded 3x Gold (9000)")) << failed;
    EXPECT_TRUE(Contains(failed, "Not saved: data.txt is not a regular file")) << failed;
    EXPECT_GT(redFailed, 20) << "the unsaved warning is red";
    EXPECT_TRUE(Contains(stillFailed, "Not saved: ")) << "the warning stays until a save succeeds:\n" << stillFailed;
    EXPECT_TRUE(Contains(recovered, "Saved 2x Iron (5000)")) << recovered;
    EXPECT_FALSE(Contains(recovered, "Not saved")) << recovered;
    // Text alone would not show a leftover red line in other words, so after the recovery no red
    // pixel may remain in the area.
    EXPECT_EQ(redRecovered, 0);
    EXPECT_TRUE(Contains(recovered, "3 samples loaded")) << "the sample kept in memory is saved with the next:\n"
                                                        << recovered;
    const std::string file = ReadFile(app.storage.DataFile());
    // The sample whose own save failed must be written by the save of the next one. Its id was
    // generated, so the match starts at the space after it.
    EXPECT_TRUE(Contains(file, " 9000 3 Gold\n")) << file;
}

// ---------------------------------------------------------------------------------------------
// Import by dropping a file on the window.

TEST(Import, MergesNewSamplesKeepsLocalOnesAndSkipsABadLine)
{
    Headless app;
    // Two local samples, one that the imported file repeats exactly and one whose id it uses with
    // another value.
    const Database::Sample known{0x100, 9000, 3, "Gold"};
    const Database::Sample local{0x200, 6000, 2, "Gold"};
    SaveEarlierRun(app, {known, local});
    TempDir dir;
    const std::filesystem::path friendFile = dir.path / "friend.txt";
    WriteFile(friendFile, "300 7000 2 Iron\n"
                          "100 9000 3 Gold\n"
                          "200 6500 2 Gold\n"
                          "0 4000 1 Copper\n"
                          "zz not a sample\n"
                          "400 1 1 Lost\n");
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    StderrCapture err;
    std::string drawn;
    scenario.At(firstInputFrame, [&] { scenario.Drop(friendFile.string()); });
    scenario.At(firstInputFrame + 2, [&] { drawn = scenario.drawn; });
    scenario.Play();

    EXPECT_TRUE(Contains(drawn, "Imported 3 samples from friend.txt (1 already known, 1 conflict, skipped unreadable line 5)"))
        << drawn;
    EXPECT_TRUE(Contains(drawn, "5 samples loaded")) << drawn;
    const Database& database = app.screen->database;
    ASSERT_EQ(database.samples.size(), 5u);
    EXPECT_EQ(Lookup(database.samples, 0x300), (Database::Sample{0x300, 7000, 2, "Iron"}));
    EXPECT_EQ(Lookup(database.samples, 0x200), local) << "a conflict keeps the local sample";
    EXPECT_EQ(Lookup(database.samples, 0x400), (Database::Sample{0x400, 1, 1, "Lost"})) << "the line after the bad one is read";
    // The id cannot be known beforehand, so the sample is looked for through its material's
    // profile.
    EXPECT_EQ(database.profiles.at("Copper").count, 1) << "an id 0 gets a fresh id";

    const std::string file = ReadFile(app.storage.DataFile());
    // Sample 200 must be saved with its local value 6000, not the imported 6500. The Copper text
    // begins with a space because the id before it was generated.
    for (const char* line : {"300 7000 2 Iron\n", "100 9000 3 Gold\n", "200 6000 2 Gold\n", " 4000 1 Copper\n"})
        EXPECT_TRUE(Contains(file, line)) << "the import is saved; file holds:\n" << file;
    const std::string lines = err.Text();
    // Known, conflicting and unreadable lines must print nothing, so the number of line ends
    // equals the 3 samples added.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3) << "one line for each sample added:\n" << lines;
}

// One dropped path that must leave the samples alone. `make` creates what the case needs inside
// the given folder and returns the path to drop, which need not exist.
struct DropCase {
    const char* name;
    std::function<std::filesystem::path(const std::filesystem::path& dir)> make;
    const char* shown; // empty: the message ReadImportFile gives for the path
};
void PrintTo(const DropCase& c, std::ostream* out) { *out << c.name; }

class DropWithoutChange : public testing::TestWithParam<DropCase> {};

// Compares the samples, the bytes of data.txt and stderr with the state before the drop. A message
// alone would not reveal a needless change behind it.
TEST_P(DropWithoutChange, SaysWhatItFoundAndChangesNothing)
{
    const DropCase& c = GetParam();
    Headless app;
    const Database::Sample known{0x100, 9000, 3, "Gold"};
    SaveEarlierRun(app, {known});
    // Read after the earlier run is saved and before the drop, as the reference for the comparison
    // at the end.
    const std::string before = ReadFile(app.storage.DataFile());
    TempDir dir;
    const std::filesystem::path path = c.make(dir.path);
    std::string expected = c.shown;
    // For a path that cannot be read the expected text comes from ReadImportFile itself, called
    // here on the same path. The test then checks that the screen passes this message on, without
    // fixing its wording. The assertion stops a case that turns out to be readable, as it would
    // have no message to compare.
    if (expected.empty()) {
        std::string text;
        ASSERT_FALSE(ReadImportFile(path.string(), text, expected)) << "the case should be unreadable";
    }
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    StderrCapture err;
    std::string drawn;
    scenario.At(firstInputFrame, [&] { scenario.Drop(path.string()); });
    scenario.At(firstInputFrame + 2, [&] { drawn = scenario.drawn; });
    scenario.Play();

    EXPECT_TRUE(Contains(drawn, expected)) << "expected \"" << expected << "\", drew:\n" << drawn;
    EXPECT_TRUE(Contains(drawn, "1 samples loaded")) << drawn;
    EXPECT_EQ(app.screen->database.samples.size(), 1u);
    EXPECT_EQ(ReadFile(app.storage.DataFile()), before);
    EXPECT_EQ(err.Text(), "");
}

// Returns the path it has just written, so that a case can create its file and name it in a single
// expression.
std::filesystem::path Written(const std::filesystem::path& path, const std::string& text)
{
    WriteFile(path, text);
    return path;
}

INSTANTIATE_TEST_SUITE_P(Import, DropWithoutChange,
    testing::Values(
        DropCase{"OnlyKnownSamples", [](const auto& d) { return Written(d / "mine.txt", "100 9000 3 Gold\n"); },
            "Nothing new in mine.txt (1 already known)"},
        DropCase{"OnlyAConflict", [](const auto& d) { return Written(d / "theirs.txt", "100 9001 3 Gold\n"); },
            "Nothing new in theirs.txt (1 conflict)"},
        DropCase{"EmptyFile", [](const auto& d) { return Written(d / "empty.txt", ""); }, "No samples in empty.txt"},
        DropCase{"BadFirstLine", [](const auto& d) { return Written(d / "notes.txt", "hello\n100 9000 3 Gold\n"); },
            "Nothing new in notes.txt (1 already known, skipped unreadable line 1)"},
        DropCase{"Folder",
            [](const auto& d) {
                std::filesystem::create_directory(d / "samples");
                return d / "samples";
            },
            ""},
        DropCase{"BinaryFile", [](const auto& d) { return Written(d / "photo.png", std::string("\x89PNG\0\0\0\x0d", 8)); },
            ""},
        DropCase{"Missing", [](const auto& d) { return d / "gone.txt"; }, ""}),
    [](const testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

// Each tone of the feedback line draws in its own colour: plain in the text colour, a warning in
// amber, an error in red. Each is brought about by dropping a file that changes no sample, so only
// the feedback line differs from the frame before it.
TEST(Feedback, EachToneDrawsItsOwnColour)
{
    // The values 0, 1 and 2 also serve as indexes into `colours` below, so the array must grow
    // with the enum.
    enum Tone { plain, warning, error };
    const struct {
        const char* name;
        std::function<std::filesystem::path(const std::filesystem::path& dir)> make;
        Tone tone;
    } cases[] = {
        {"only known samples", [](const auto& d) { return Written(d / "mine.txt", "100 9000 3 Gold\n"); }, plain},
        {"a conflict", [](const auto& d) { return Written(d / "theirs.txt", "100 9001 3 Gold\n"); }, warning},
        {"a folder", [](const auto& d) {
             std::filesystem::create_directory(d / "samples");
             return d / "samples";
         }, error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own app, so no feedback line from an earlier case can end up in its
        // pixels.
        Headless app;
        SaveEarlierRun(app, {{0x100, 9000, 3, "Gold"}});
        TempDir dir;
        const std::filesystem::path path = c.make(dir.path);
        Scenario scenario(*app.engine, *app.screen);
        StderrCapture err;
        // As Dear ImGui turns a colour into bytes.
        const auto ToRgba = [](float r, float g, float b) {
            // Clamps to 0..1, then rounds by adding a half before cutting off: 0.5 gives 127.5 +
            // 0.5 = 128, and 1.0 gives 255.
            const auto byte = [](float x) { return int(std::clamp(x, 0.0f, 1.0f) * 255.0f + 0.5f); };
            return Rgba{byte(r), byte(g), byte(b), 255};
        };
        Rgba colours[3];
        std::vector<Rgba> before, after;
        // The text colour is read inside a step because it comes from the live ImGui style, which
        // has to be the one the frames are drawn with.
        scenario.At(firstInputFrame, [&] {
            const ImVec4 text = ImGui::GetStyle().Colors[ImGuiCol_Text];
            colours[plain] = ToRgba(text.x, text.y, text.z);
            colours[warning] = ToRgba(warningColour.x, warningColour.y, warningColour.z);
            colours[error] = ToRgba(errorColour.x, errorColour.y, errorColour.z);
        });
        scenario.At(firstInputFrame + 1, [&] {
            // The reference pixels must be read before the file is dropped. Both readings use the
            // same area, so whatever stands there in both cancels out in the subtraction below.
            before = scenario.Area(SDL_Rect{0, 520, 480, 180});
            scenario.Drop(path.string());
        });
        scenario.At(firstInputFrame + 3, [&] { after = scenario.Area(SDL_Rect{0, 520, 480, 180}); });
        scenario.Play();

        // Glyph pixels fully covered by the text take its colour exactly; edges blend.
        const auto count = [](const std::vector<Rgba>& pixels, const Rgba& colour) {
            // A pixel counts when each channel is within 6 of the colour, which allows for small
            // rounding differences but leaves out most blended edges.
            int n = 0;
            for (const Rgba& p : pixels)
                n += std::abs(p.r - colour.r) <= 6 && std::abs(p.g - colour.g) <= 6 && std::abs(p.b - colour.b) <= 6;
            return n;
        };
        // Two empty readings would give a difference of 0 for each tone and hide the real cause,
        // so the test stops here instead.
        ASSERT_FALSE(before.empty() || after.empty()) << "no pixels read back";
        for (const Tone tone : {plain, warning, error}) {
            // The difference matters, not the total, since other text in the area may already use
            // the plain colour. The case's own tone must gain more than 30 pixels; the others may
            // gain up to 3, for edge pixels that happen to blend close to their colour.
            const int added = count(after, colours[tone]) - count(before, colours[tone]);
            if (tone == c.tone)
                EXPECT_GT(added, 30) << "the feedback line must draw in its tone's colour (tone " << tone << ")";
            else
                EXPECT_LE(added, 3) << "the feedback line must not draw in the colour of tone " << tone;
        }
    }
}

// `result` is filled by position: samples added, already known, conflicts, the first unreadable
// line, the number of unreadable lines, and whether memory ran out. Reordering the members of
// ImportResult would change the meaning of each row below.
struct SummaryCase {
    ImportResult result;
    const char* expected;
};

// Checks the wording directly, without an app. Singular and plural are both covered, and so is the
// difference between "Nothing new", where samples were found but none added, and "No samples",
// where no readable one was found.
TEST(Import, SummaryCountsInWordsAndLeavesOutZeros)
{
    const SummaryCase cases[] = {
        {{1, 0, 0, 0}, "Imported 1 sample from f.txt"},
        {{12, 3, 1, 17, 2}, "Imported 12 samples from f.txt (3 already known, 1 conflict, skipped 2 unreadable lines from line 17)"},
        {{2, 0, 2, 0}, "Imported 2 samples from f.txt (2 conflicts)"},
        {{5, 1, 0, 0}, "Imported 5 samples from f.txt (1 already known)"},
        {{3, 0, 0, 9, 1}, "Imported 3 samples from f.txt (skipped unreadable line 9)"},
        {{3, 0, 0, 9, 1, true}, "Imported 3 samples from f.txt (skipped unreadable line 9, stopped: out of memory)"},
        {{0, 4, 0, 0}, "Nothing new in f.txt (4 already known)"},
        {{0, 0, 0, 0}, "No samples in f.txt"},
        {{0, 0, 0, 1, 1}, "No samples in f.txt (skipped unreadable line 1)"},
    };
    for (const SummaryCase& c : cases)
        EXPECT_EQ(ImportSummary("f.txt", c.result), c.expected);
}

// ---------------------------------------------------------------------------------------------
// A damaged data.txt, and names that come back from the file as they were recorded.

// Moves the mouse down a column one step a frame until the button with this label is under it,
// then clicks it; `found` tells whether it was.
void ScheduleFindAndClick(Scenario& scenario, int fromFrame, const char* label, float x, float top, float bottom,
                          bool& found)
{
    // The step must be smaller than the button's height, or the mouse could jump over it. From 400
    // to 690 this gives int(290 / 6) + 1 = 49 steps, so callbacks on 50 frames.
    constexpr float step = 6.0f;
    const int steps = static_cast<int>((bottom - top) / step) + 1;
    for (int i = 0; i <= steps; ++i) {
        // The position and index are copied because they are gone by the time the step runs. The
        // scenario and `found` are held by reference and must live until Play has ended.
        scenario.At(fromFrame + i, [&scenario, &found, label, x, top, i] {
            if (found)
                return;
            // ImGui knows what is hovered only after a frame with the mouse there, so each step
            // judges the position set by the one before, and the click goes to `i - 1`. GetID
            // depends on the current ID stack, so the step must run within the window that holds
            // the button.
            if (i > 0 && ImGui::GetHoveredID() == ImGui::GetID(label)) {
                found = true;
                scenario.Click(x, top + (i - 1) * step);
                return;
            }
            scenario.MouseMove(ImVec2(x, top + i * step));
        });
    }
}

// Follows the notice from the restart that finds the damage to the click that removes it, and
// checks that the readable samples stay loaded throughout.
TEST(DamagedFile, SaysHowManyLinesWereSkippedAndWhereTheCopyIsUntilDismissed)
{
    Headless app;
    WriteFile(app.storage.DataFile(), "1a 9000 3 Gold\n2b 6000 2 Gold\nzz\n3c 1 1 Kept\nyy\n");
    {
        StderrCapture quiet;
        SdlLogCapture log;
        app.Restart();
    }
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    std::string shown, dismissed;
    bool found = false;
    scenario.At(firstInputFrame, [&] { shown = scenario.drawn; });
    ScheduleFindAndClick(scenario, firstInputFrame + 1, "Dismiss", 30.0f, 400.0f, 690.0f, found);
    // The search can last until frame 50 after the first input frame, so reading at 60 leaves time
    // for even the latest click to take effect.
    scenario.At(firstInputFrame + 60, [&] { dismissed = scenario.drawn; });
    scenario.Play();

    EXPECT_TRUE(Contains(shown, "data.txt has 2 unreadable lines")) << shown;
    EXPECT_TRUE(Contains(shown, "the first at line 3")) << shown;
    EXPECT_TRUE(Contains(shown, "kept as data.txt.unread-1")) << shown;
    EXPECT_TRUE(Contains(shown, "3 samples loaded")) << "the lines around the damage load: " << shown;
    // Without the click the notice would still be there, and the next check would fail for a
    // misleading reason.
    ASSERT_TRUE(found) << "no Dismiss button under the list";
    EXPECT_FALSE(Contains(dismissed, "unreadable")) << dismissed;
    EXPECT_TRUE(Contains(dismissed, "3 samples loaded")) << dismissed;
}

// A data.txt that is there but cannot be read is told at start, not at the first save.
TEST(DamagedFile, AFileThatCannotBeReadIsToldAtStart)
{
    Headless app;
    // Creates a directory at the path of the data file itself, which exists but is not a regular
    // file.
    std::filesystem::create_directories(app.storage.DataFile());
    {
        SdlLogCapture log;
        app.Restart();
    }
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    std::string shown;
    // Nothing has been recorded or dropped by this frame, so the message can come only from
    // loading.
    scenario.At(firstInputFrame, [&] { shown = scenario.drawn; });
    scenario.Play();
    EXPECT_TRUE(Contains(shown, "data.txt cannot be read")) << shown;
    EXPECT_TRUE(Contains(shown, "not a regular file")) << shown;
}

// The counterpart to the damage tests: a file with just readable lines must bring up neither the
// notice nor its button.
TEST(DamagedFile, NoLineForAWholeFile)
{
    Headless app;
    SaveEarlierRun(app, {{0x1a, 9000, 3, "Gold"}});
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    std::string shown;
    scenario.At(firstInputFrame, [&] { shown = scenario.drawn; });
    scenario.Play();
    EXPECT_FALSE(Contains(shown, "unreadable")) << shown;
    EXPECT_FALSE(Contains(shown, "Dismiss")) << shown;
}

// Spaces and tabs around a typed name must be gone before it is stored, and the space inside it
// must stay. Otherwise the same material could have one name in memory and another after a
// restart.
TEST(Names, RecordedNameIsTheNameTheFileGivesBack)
{
    Headless app;
    Scenario scenario(*app.engine, *app.screen);
    StderrCapture err;
    scenario.At(firstInputFrame, [&] {
        // The fields are set and AddSample is called directly, so the result does not depend on
        // keys or on how the text field edits.
        scenario.value = 9000;
        scenario.quantity = 3;
        scenario.material = " \t Gold Ore  ";
        app.screen->AddSample();
    });
    scenario.Play();
    ASSERT_EQ(app.screen->database.samples.size(), 1u);
    // Taken as a copy, not a reference, because it is compared with the loaded sample after the
    // restart.
    const Database::Sample recorded = app.screen->database.samples.begin()->second;
    EXPECT_EQ(recorded.material, "Gold Ore");
    StderrCapture quiet;
    app.Restart();
    ASSERT_EQ(app.screen->database.samples.size(), 1u);
    // The restart has to give back the same sample as a whole, not merely the same name.
    EXPECT_EQ(app.screen->database.samples.begin()->second, recorded);
    EXPECT_TRUE(app.screen->database.profiles.contains("Gold Ore"));
}

} // namespace
