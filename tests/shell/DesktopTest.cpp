// The window's desktop side, headless: title bar regions and buttons, the frame cleared before
// drawing, where the settings and assets are found, and tear-down when the screen fails to build.
#include "assets/Assets.h"
#include "shell/Program.h"
#include "support/UiHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace minaura;
using namespace minaura::test;

namespace {

// Used in failure messages alone. The resize values share one text, because the title bar's rule
// is expected to give only the two named here.
const char* RegionName(SDL_HitTestResult region)
{
    switch (region) {
    case SDL_HITTEST_NORMAL:
        return "normal";
    case SDL_HITTEST_DRAGGABLE:
        return "draggable";
    default:
        return "a resize or other region";
    }
}

// Half the size is added to the corner, so the close button of the sample layout, {455, 3, 21,
// 21}, gives (465.5, 13.5), the point of the case "CloseButtonCentre".
SDL_FPoint Centre(const SDL_FRect& rect)
{
    return SDL_FPoint{rect.x + rect.w * 0.5f, rect.y + rect.h * 0.5f};
}

// ---------------------------------------------------------------------------------------------
// Title bar: which points drag the window.

struct RegionCase {
    // Becomes the last part of the test's name, so it must be unique in its list and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    SDL_FPoint point;
    SDL_HitTestResult expected;
};
// GoogleTest finds this by the type of its argument, so it must stay in the namespace of
// RegionCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const RegionCase& c, std::ostream* out) { *out << c.name; }

// The layout of a 480-wide panel in the dark style at scale 1.
const TitleBarLayout layout{{0.0f, 0.0f, 480.0f, 27.0f}, {455.0f, 3.0f, 21.0f, 21.0f}, {430.0f, 3.0f, 21.0f, 21.0f}};

class TitleBarRegions : public testing::TestWithParam<RegionCase> {};

TEST_P(TitleBarRegions, OnlyTheBarOutsideItsButtonsDrags)
{
    const RegionCase& c = GetParam();
    const SDL_HitTestResult region = HitTestRegion(layout, c.point);
    EXPECT_EQ(region, c.expected) << "at (" << c.point.x << ", " << c.point.y << ") expected "
                                  << RegionName(c.expected) << ", got " << RegionName(region);
}

INSTANTIATE_TEST_SUITE_P(Points, TitleBarRegions,
    testing::Values(RegionCase{"TitleText", {30.0f, 13.0f}, SDL_HITTEST_DRAGGABLE},
        RegionCase{"BarTopLeftCorner", {0.0f, 0.0f}, SDL_HITTEST_DRAGGABLE},
        RegionCase{"BarRightEdgeBesideClose", {479.0f, 13.0f}, SDL_HITTEST_DRAGGABLE},
        RegionCase{"GapBetweenTheButtons", {453.0f, 13.0f}, SDL_HITTEST_DRAGGABLE},
        RegionCase{"AboveTheButtons", {465.0f, 1.0f}, SDL_HITTEST_DRAGGABLE},
        RegionCase{"CloseButtonCentre", {465.5f, 13.5f}, SDL_HITTEST_NORMAL},
        RegionCase{"CloseButtonTopLeftCorner", {455.0f, 3.0f}, SDL_HITTEST_NORMAL},
        RegionCase{"MinimiseButtonCentre", {440.5f, 13.5f}, SDL_HITTEST_NORMAL},
        RegionCase{"MinimiseButtonLastColumn", {450.9f, 13.0f}, SDL_HITTEST_NORMAL},
        RegionCase{"JustRightOfMinimiseButton", {451.0f, 13.0f}, SDL_HITTEST_DRAGGABLE},
        RegionCase{"BelowTheButtons", {465.0f, 25.0f}, SDL_HITTEST_DRAGGABLE},
        RegionCase{"FirstRowBelowTheBar", {30.0f, 27.0f}, SDL_HITTEST_NORMAL},
        RegionCase{"PanelBody", {240.0f, 350.0f}, SDL_HITTEST_NORMAL},
        RegionCase{"BottomRightCorner", {479.0f, 699.0f}, SDL_HITTEST_NORMAL}),
    [](const testing::TestParamInfo<RegionCase>& info) { return std::string(info.param.name); });

// The origin is the telling point: a bar of no size must not hold even its own corner, so the
// comparison with the far edge has to be strict.
TEST(TitleBarRegions, NothingDragsBeforeTheFirstFrame)
{
    const TitleBarLayout empty;
    EXPECT_EQ(HitTestRegion(empty, SDL_FPoint{0.0f, 0.0f}), SDL_HITTEST_NORMAL);
    EXPECT_EQ(HitTestRegion(empty, SDL_FPoint{10.0f, 5.0f}), SDL_HITTEST_NORMAL);
}

// The layout the engine publishes is where the toolkit really draws and handles the buttons.
TEST(TitleBar, LayoutMatchesThePanelAndItsCloseButton)
{
    Headless app(EngineUse::Own);
    Scenario scenario(*app.engine, *app.screen);
    // The frame in which the loop ends is the result of this test, so nothing but the click or the
    // fallback below may end it.
    scenario.noAutoQuit = true;
    ImRect bar;
    float fontSize = 0.0f;
    scenario.At(firstInputFrame, [&] {
        // The current window exists only while a frame is being built, so the rectangle and font
        // size are copied out here and compared after the loop has ended.
        bar = ImGui::GetCurrentWindow()->TitleBarRect();
        fontSize = ImGui::GetFontSize();
        scenario.Click(Centre(app.engine->titleBar.closeButton).x, Centre(app.engine->titleBar.closeButton).y);
    });
    // A fallback for a click that misses: the loop still ends, and the last expectation fails
    // instead of the test running on without end.
    scenario.At(firstInputFrame + 30, [&] { scenario.Quit(); });
    scenario.Play();

    const TitleBarLayout& published = app.engine->titleBar;
    EXPECT_EQ(published.bar.x, bar.Min.x);
    EXPECT_EQ(published.bar.y, bar.Min.y);
    EXPECT_EQ(published.bar.w, 480.0f) << "the bar should span the window";
    EXPECT_EQ(published.bar.h, bar.GetHeight());
    // The toolkit's close button is a square with sides of the font size. The sample layout above
    // shows the same: a button of 21 in a bar of 21 + 2 * 3 = 27.
    EXPECT_EQ(published.closeButton.w, fontSize);
    EXPECT_LT(published.minimiseButton.x + published.minimiseButton.w, published.closeButton.x)
        << "the minimise button should stand left of the close button, apart from it";
    EXPECT_EQ(published.minimiseButton.y, published.closeButton.y);
    // The fallback cannot end the loop before its own frame, so a lower count means that the click
    // did it.
    EXPECT_LT(scenario.frame, firstInputFrame + 30) << "a click on the published close button should end the loop";
}

TEST(TitleBar, MinimiseButtonMinimisesWithoutClosing)
{
    Headless app(EngineUse::Own);
    SdlLogCapture log;
    Scenario scenario(*app.engine, *app.screen);
    scenario.noAutoQuit = true;
    ImGuiID itemUnderMouse = 0;
    scenario.At(firstInputFrame, [&] {
        // Read inside the callback, not before Play, because the engine publishes the layout as it
        // draws its frames.
        const SDL_FPoint centre = Centre(app.engine->titleBar.minimiseButton);
        scenario.Click(centre.x, centre.y);
    });
    // One frame later than the click, so that the toolkit has taken in the new mouse position and
    // worked out which item lies under it.
    scenario.At(firstInputFrame + 1, [&] { itemUnderMouse = ImGui::GetHoveredID(); });
    scenario.At(firstInputFrame + 10, [&] { scenario.Quit(); });
    scenario.Play();
    // The Quit planned for the tenth frame leaves the count at twelve once the loop has wound up.
    // A lower count would mean that the click had ended it.
    EXPECT_EQ(scenario.frame, firstInputFrame + 12) << "the minimise button must not end the loop";
    // Rebuilds the toolkit's ID by hand: the hash of the window's name is the seed for the hash of
    // the item's label. Renaming the window or the button changes the ID, and this line must
    // follow.
    EXPECT_EQ(itemUnderMouse, ImHashStr("#MINIMISE", 0, ImHashStr("Minaura")))
        << "the item under the click should be the minimise button";
    // The offscreen driver cannot minimise, and says so; a driver that can marks the window.
    const bool minimised = (SDL_GetWindowFlags(app.engine->window) & SDL_WINDOW_MINIMIZED) != 0;
    // Matches the wording of the logged message, so a change to that text has to be made here as
    // well.
    const bool tried = log.Joined().find("Couldn't minimise the window") != std::string::npos;
    EXPECT_TRUE(minimised || tried) << "the click should have asked SDL to minimise the window; the log holds:\n"
                                    << log.Joined();
}

// ---------------------------------------------------------------------------------------------
// Each frame starts from the panel's background, so nothing drawn before shows through, and the
// panel looks as the toolkit's translucent fill over black would: its body grey 14 (0.06 at alpha
// 0.94), its outer border still drawn.

TEST(Frame, StaleDrawingDoesNotShowThroughThePanel)
{
    Headless app(EngineUse::Own);
    Scenario scenario(*app.engine, *app.screen);
    Rgba before;
    Rgba after;
    Rgba border;
    scenario.At(firstInputFrame, [&] {
        before = scenario.Pixel(240, 420);
        SDL_SetRenderDrawColor(app.engine->renderer, 255, 0, 0, SDL_ALPHA_OPAQUE);
        // A null rectangle fills the whole target. The paint goes on after the first pixel is
        // read, and the next frame has to cover it.
        SDL_RenderFillRect(app.engine->renderer, nullptr);
    });
    scenario.At(firstInputFrame + 1, [&] {
        after = scenario.Pixel(240, 420);
        border = scenario.Pixel(0, 420);
    });
    scenario.Play();
    // Red is compared because it is the channel the paint raises. With a fill of alpha 0.94
    // straight over the paint, about 0.06 * 255 = 15 of red would be added to the panel's 14.
    EXPECT_EQ(after.r, before.r) << "red painted before the frame showed through: (" << after.r << ", " << after.g
                                 << ", " << after.b << ") where (" << before.r << ", " << before.g << ", "
                                 << before.b << ") was";
    // 0.06 * 0.94 * 255 is about 14.4, hence 14. The fixed number is needed beside the comparison
    // above, which would also pass if both frames were wrong in the same way.
    EXPECT_TRUE(after.r == 14 && after.g == 14 && after.b == 14)
        << "the panel's body should be grey 14, as the toolkit's fill over black gives it, got (" << after.r << ", "
        << after.g << ", " << after.b << ")";
    // Column 0 is the window's left edge, where the border lies. The margin of 20 tells the border
    // from the body without fixing its exact shade.
    EXPECT_GT(border.r, after.r + 20) << "the panel's left border should be drawn, got grey " << border.r;
}

// ---------------------------------------------------------------------------------------------
// The toolkit's settings file.

TEST(Settings, GoToThePreferencesFolderNotTheWorkingDirectory)
{
    TempDir workingDir;
    const std::filesystem::path previous = std::filesystem::current_path();
    // Done before the engine starts, so that a settings file named without a folder would land in
    // the temporary directory, where the last check looks for it.
    std::filesystem::current_path(workingDir.path);
    Headless app(EngineUse::Own);
    const std::filesystem::path settingsFile = app.storage.Root() / "minaura" / "settings" / "imgui.ini";
    // Copied into a string while the toolkit's context lives, since its settings cannot be asked
    // for afterwards. A null name means that no file is written, and a string must not be built
    // from null.
    const std::string iniName = ImGui::GetIO().IniFilename ? ImGui::GetIO().IniFilename : "";
    Scenario scenario(*app.engine, *app.screen);
    scenario.Play();
    // The toolkit writes its settings when its context goes, with the engine.
    app.screen.reset();
    // The checks on the disk have to come after this, because the settings are written at the
    // latest when the context is destroyed.
    app.ownEngine.reset();
    // Put back before the temporary directory is removed at the end of the test, as some systems
    // refuse to delete a directory that is in use.
    std::filesystem::current_path(previous);
    EXPECT_EQ(iniName, settingsFile.string());
    EXPECT_TRUE(std::filesystem::is_regular_file(settingsFile)) << "expected the settings in " << settingsFile;
    EXPECT_FALSE(std::filesystem::exists(workingDir.path / "imgui.ini"))
        << "nothing should be written into the working directory";
}

// ---------------------------------------------------------------------------------------------
// Asset lookup: the working directory, then beside the program, then the installed data folder.

struct LookupCase {
    const char* name;
    bool inWorkingDir;
    bool besideProgram;
    bool inDataDir;
    int expectedFolder; // 0, 1, 2 as searched; -1 for none
};
void PrintTo(const LookupCase& c, std::ostream* out) { *out << c.name; }

class AssetLookup : public testing::TestWithParam<LookupCase> {};

// Each case lays out three real folders and asks for one name. A folder that should not win holds
// a directory called "rocks.png", so a lookup that only asks whether the path exists would stop
// too early.
TEST_P(AssetLookup, FirstFolderHoldingTheFileWins)
{
    const LookupCase& c = GetParam();
    TempDir working;
    TempDir program;
    TempDir data;
    const bool present[3] = {c.inWorkingDir, c.besideProgram, c.inDataDir};
    const std::filesystem::path roots[3] = {working.path, program.path, data.path};
    for (int i = 0; i < 3; ++i) {
        if (present[i])
            WriteFile(roots[i] / "rocks.png", "folder " + std::to_string(i));
        else
            std::filesystem::create_directory(roots[i] / "rocks.png"); // a folder of that name never counts
    }
    // Joining with an empty name adds the closing separator, which lets folder and file name be
    // put together as plain strings. The empty first entry leaves the bare name, which the system
    // resolves against the working directory.
    const std::vector<std::string> folders{"", (program.path / "").string(), (data.path / "").string()};
    const std::string expected[3] = {"rocks.png", folders[1] + "rocks.png", folders[2] + "rocks.png"};

    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(working.path);
    const std::string found = FindAsset("rocks.png", folders);
    std::filesystem::current_path(previous);

    // Finding the file in the working directory and finding it nowhere both give "rocks.png", so a
    // caller cannot tell the two apart by the result.
    EXPECT_EQ(found, c.expectedFolder < 0 ? std::string("rocks.png") : expected[c.expectedFolder]);
}

// In "BesideProgramBeforeDataDir" the working directory has only a directory of that name, so the
// search passes on to the program's folder and stops there, though the data folder has the file
// too.
INSTANTIATE_TEST_SUITE_P(Folders, AssetLookup,
    testing::Values(LookupCase{"OnlyWorkingDirectory", true, false, false, 0},
        LookupCase{"WorkingDirectoryBeforeAllOthers", true, true, true, 0},
        LookupCase{"BesideProgramBeforeDataDir", false, true, true, 1},
        LookupCase{"OnlyDataDir", false, false, true, 2},
        LookupCase{"WorkingDirectoryAndDataDir", true, false, true, 0},
        LookupCase{"NowhereGivesTheBareName", false, false, false, -1}),
    [](const testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

TEST(AssetLookup, SearchesWorkingDirectoryThenProgramFolderThenItsDataFolder)
{
    const std::vector<std::string> folders = AssetFolders();
    // An assertion that stops the test, because the lines below index all three entries.
    ASSERT_EQ(folders.size(), 3u);
    const std::string base = SDL_GetBasePath();
    EXPECT_EQ(folders[0], "") << "the working directory comes first";
    EXPECT_EQ(folders[1], base);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // path begins with the program's folder.
    EXPECT_EQ(folders[2].rfind(base, 0), 0u) << "the data folder should be found from the program's folder, got "
                                             << folders[2];
    const std::string tail = "share/minaura/";
    // The closing slash is part of the rule, since the file name is appended to the folder as it
    // stands.
    EXPECT_EQ(folders[2].substr(folders[2].size() - tail.size()), tail);
}

// ---------------------------------------------------------------------------------------------
// A screen that fails to build: the engine is still torn down, and the failure is reported.

bool engineUpDuringScreen = false;

// Records what was up in a variable outside the class, because an object whose constructor throws
// never exists for the test to ask. The base class is complete by then, so its destructor still
// runs as the exception leaves.
class ThrowingScreen : public Minaura {
public:
    explicit ThrowingScreen(SDL_Renderer* renderer) : Minaura(renderer)
    {
        engineUpDuringScreen = SDL_WasInit(SDL_INIT_VIDEO) != 0 && ImGui::GetCurrentContext() != nullptr;
        throw std::runtime_error("the screen could not be built");
    }
};

TEST(Program, ThrowingScreenStillTearsDownTheEngine)
{
    UseHeadlessVideo();
    IsolatedUserStorage storage;
    SdlLogCapture log;
    // The exception must be caught inside this call and turned into a status. If it escaped, the
    // test would fail here and the tear-down checks would not be reached.
    const int status = RunProgram<ThrowingScreen>();
    // Gives the checks below their meaning: had the engine never started, there would be nothing
    // to shut down and they would pass all the same.
    EXPECT_TRUE(engineUpDuringScreen) << "the screen should have been built while the engine was up";
    EXPECT_EQ(status, 1);
    // An argument of 0 asks for the mask of all initialised subsystems, so 0 in return means that
    // none is left running.
    EXPECT_EQ(SDL_WasInit(0), 0u) << "SDL should have been shut down";
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr) << "the UI context should have been destroyed";
    EXPECT_NE(log.Joined().find("Minaura stopped: the screen could not be built"), std::string::npos)
        << "the SDL log should give the reason; it holds:\n"
        << log.Joined();
}

// An empty status means that the program should go on and start; a value is the exit code, 0 after
// help or version and 2 for an argument it refuses.
struct ArgumentsCase {
    const char* name;
    std::vector<const char*> args; // after the program's name
    std::optional<int> status;
    const char* out;  // the start of standard output
    const char* err;  // all of standard error
    std::vector<std::string> files{}; // the files to import at start
};
// A macro and not a constant, so that the compiler can join it to the literals next to it in the
// cases.
#define USAGE "usage: minaura [--help | --version | [--] FILE...]\n"
void PrintTo(const ArgumentsCase& c, std::ostream* out) { *out << c.name; }

class Arguments : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(Arguments, HelpAndVersionPrintFilesAreTakenAndUnknownOptionsAreNamed)
{
    const ArgumentsCase& c = GetParam();
    std::vector<const char*> argv{"minaura"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::ostringstream out, err;
    std::vector<std::string> files;
    EXPECT_EQ(HandleArguments(static_cast<int>(argv.size()), argv.data(), out, err, &files), c.status);
    // Only the start is compared, so the help text can grow without touching the cases, while
    // standard error has to match in full.
    EXPECT_EQ(out.str().rfind(c.out, 0), 0u) << "stdout was: " << out.str();
    EXPECT_EQ(err.str(), c.err);
    // Checked for refused command lines too: with "a.txt" and then "-x" the list must stay empty,
    // although a good file name came first.
    EXPECT_EQ(files, c.files) << "the files to import at start";
}

// A lone "-" counts as a file, and after "--" even "--help" does. Help and version accept nothing
// after them, so "--version a.txt" is refused, and the message names the extra argument, not the
// option.
INSTANTIATE_TEST_SUITE_P(Program, Arguments,
    testing::Values(ArgumentsCase{"None", {}, std::nullopt, "", ""},
        ArgumentsCase{"Help", {"--help"}, 0, "usage: minaura [--help | --version | [--] FILE...]\n\nTells what", ""},
        ArgumentsCase{"ShortHelp", {"-h"}, 0, "usage: minaura", ""},
        ArgumentsCase{"Version", {"--version"}, 0, "Minaura " MINAURA_VERSION "\n", ""},
        ArgumentsCase{"Unknown", {"--bogus"}, 2, "", "minaura: unknown argument \"--bogus\"; " USAGE},
        ArgumentsCase{"AFile", {"data.txt"}, std::nullopt, "", "", {"data.txt"}},
        ArgumentsCase{"Files", {"a.txt", "b c.txt", "-"}, std::nullopt, "", "", {"a.txt", "b c.txt", "-"}},
        ArgumentsCase{"OptionAmongFiles", {"a.txt", "-x"}, 2, "", "minaura: unknown argument \"-x\"; " USAGE},
        ArgumentsCase{"DashesEndOptions", {"--", "-x", "--help"}, std::nullopt, "", "", {"-x", "--help"}},
        ArgumentsCase{"FileAfterVersion", {"--version", "a.txt"}, 2, "", "minaura: unknown argument \"a.txt\"; " USAGE},
        ArgumentsCase{"ExtraAfterHelp", {"--help", "me"}, 2, "", "minaura: unknown argument \"me\"; " USAGE}),
    [](const testing::TestParamInfo<ArgumentsCase>& info) { return std::string(info.param.name); });

} // namespace
