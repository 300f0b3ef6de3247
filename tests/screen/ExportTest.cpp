// Where the samples live and how they leave and come in, played headless through the real frame
// loop: "Export CSV" writes samples.csv beside data.txt byte for byte and names its path, "Data
// folder" hands the folder's URL to the system's opener, and files named on the command line
// are imported as one drop: one feedback line, one step to undo.
#include "database/CsvExport.h"
#include "screen/DataFiles.h"
#include "shell/Program.h"
#include "support/UiHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace minaura;
using namespace minaura::test;

namespace {

// The drawn text with wrapped lines joined again: a long line wraps at a blank, or inside a word
// that is wider than the panel.
std::string Unwrapped(std::string drawn)
{
    std::erase(drawn, '\n');
    return drawn;
}

// The centre of the button with this label, as the frame presented last showed it.
ImVec2 ButtonAt(const Scenario& scenario, const char* label)
{
    const std::optional<TextRun> run = scenario.shown.Find(label);
    EXPECT_TRUE(run) << "no \"" << label << "\" on the panel";
    return run ? run->Centre() : ImVec2(0.0f, 0.0f);
}

// Samples whose materials a CSV reader would split or trim, with ids that carry no recording time,
// exported by a click: samples.csv beside data.txt holds exactly their lines, and the feedback line
// names its whole path.
TEST(Export, TheButtonWritesTheCsvBesideDataTxtAndNamesIt)
{
    Headless app;
    Seed(app.screen->database, {{0x11, 9000, 3, "Iron, raw"}, {0x12, 6000, 2, "The \"Big\" One"},
                                   {0x13, 5000, 2, "\""}, {0x14, 7000, 7, "Zinc;Tin"}, {0x15, 4000, 1, "Quarz \xc3\xa4"}});
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    std::string drawn;
    scenario.At(firstInputFrame, [&] { scenario.Click(ButtonAt(scenario, "Export CSV")); });
    scenario.At(firstInputFrame + 3, [&] { drawn = scenario.drawn; });
    scenario.Play();

    const std::filesystem::path csv = app.storage.Folder() / "samples.csv";
    EXPECT_EQ(ReadFile(csv), "id,value,quantity,material,recorded,unit value\r\n"
                             "11,9000,3,\"Iron, raw\",,3000\r\n"
                             "12,6000,2,\"The \"\"Big\"\" One\",,3000\r\n"
                             "13,5000,2,\"\"\"\",,2500\r\n"
                             "14,7000,7,Zinc;Tin,,1000\r\n"
                             "15,4000,1,Quarz \xc3\xa4,,4000\r\n");
    EXPECT_TRUE(Contains(Unwrapped(drawn), Unwrapped("Exported 5 samples to " + csv.string()))) << drawn;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(app.storage.Folder()))
        if (!entry.path().filename().string().starts_with("data.txt"))
            left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, (std::vector<std::string>{"samples.csv"})) << "beside data.txt and its lock, no temporary is left";
}

// Where samples.csv cannot be written (a folder stands in its place), the line says so in red and
// the folder stays as it was.
TEST(Export, AFailedExportSaysWhy)
{
    Headless app;
    const std::filesystem::path csv = app.storage.Folder() / "samples.csv";
    std::filesystem::create_directories(csv);
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    std::string drawn;
    scenario.At(firstInputFrame, [&] { scenario.Click(ButtonAt(scenario, "Export CSV")); });
    scenario.At(firstInputFrame + 3, [&] { drawn = scenario.drawn; });
    scenario.Play();

    EXPECT_TRUE(Contains(drawn, "Couldn't export the samples: ")) << drawn;
    EXPECT_TRUE(std::filesystem::is_directory(csv));
}

// "Data folder" hands the folder's file URL to the desktop's opener; here a stand-in for
// xdg-open early on PATH writes down what it was given.
TEST(DataFolder, TheButtonOpensTheFolderByItsFileUrl)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows opens the URL with the shell, which has no stand-in here";
#else
    Headless app;
    TempDir bin;
    const std::filesystem::path opener = bin.path / "xdg-open";
    const std::filesystem::path given = bin.path / "given.txt";
    WriteFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + given.string() + ".part\" && mv \"" + given.string() +
                          ".part\" \"" + given.string() + "\"\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    const char* oldPath = SDL_getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    SetEnvironment("PATH", (bin.path.string() + ":" + savedPath).c_str());
    Scenario scenario(*app.engine, *app.screen);
    scenario.At(firstInputFrame, [&] { scenario.Click(ButtonAt(scenario, "Data folder")); });
    scenario.Play();
    // The opener runs on its own; a few seconds are plenty.
    for (int i = 0; i < 100 && !std::filesystem::exists(given); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SetEnvironment("PATH", savedPath.c_str());

    EXPECT_EQ(ReadFile(given), FileUrl(app.storage.Folder().string() + "/") + "\n");
    EXPECT_TRUE(ReadFile(given).starts_with("file:///")) << ReadFile(given);
#endif
}

// `minaura friend.txt other.txt`: both files come in as one drop when the window starts, one line
// says what came, data.txt holds it, and one Ctrl+Z takes all of it back.
TEST(CommandLine, FilesNamedAreImportedAsOneStep)
{
    Headless app;
    TempDir dir;
    const std::filesystem::path friendFile = dir.path / "friend.txt";
    const std::filesystem::path otherFile = dir.path / "other samples.txt";
    WriteFile(friendFile, "300 7000 2 Iron\n0 4000 1 Copper\n");
    WriteFile(otherFile, "500 9000 3 Gold\n");
    const std::string friendPath = friendFile.string();
    const std::string otherPath = otherFile.string();
    const std::vector<const char*> argv{"minaura", friendPath.c_str(), otherPath.c_str()};
    std::ostringstream out, err;
    std::vector<std::string> files;
    ASSERT_EQ(HandleArguments(int(argv.size()), argv.data(), out, err, &files), std::nullopt) << err.str();

    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    std::string imported, undone;
    size_t afterImport = 0;
    std::string fileAfterImport;
    ImportAtStart(app.engine->window, files);
    scenario.At(1, [&] {
        imported = scenario.drawn;
        afterImport = app.screen->database.samples.size();
        fileAfterImport = ReadFile(app.storage.DataFile());
    });
    scenario.At(firstInputFrame, [&] { scenario.UndoKeys(); });
    scenario.At(firstInputFrame + 3, [&] { undone = scenario.drawn; });
    {
        StderrCapture quiet;
        scenario.Play();
    }

    EXPECT_TRUE(Contains(imported, "Imported 3 samples from 2 files")) << imported;
    EXPECT_EQ(afterImport, 3u);
    EXPECT_TRUE(Contains(fileAfterImport, "300 7000 2 Iron\n") && Contains(fileAfterImport, "500 9000 3 Gold\n"))
        << "data.txt holds:\n" << fileAfterImport;
    EXPECT_TRUE(Contains(undone, "Took back 3 samples from 2 files")) << undone;
    EXPECT_TRUE(app.screen->database.samples.empty()) << "one Ctrl+Z takes back both files";
    EXPECT_EQ(ReadFile(app.storage.DataFile()), "");
}

} // namespace
