// The predictor screen played headless: its two views, the rock with its tint and pulse, the error
// row, the entry fields, recording samples, the quantity and name guards, the quantity's range and
// the frames cut from the sheet.
#include "support/Patterns.h"
#include "support/UiHarness.h"

#include <SDL3_image/SDL_image.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

using namespace minaura;
using namespace minaura::test;

namespace {

// Side of the drawn rock in pixels, twice the 128-pixel frames cut from the sheet. Rock() and the
// tint checks take their positions from it.
constexpr float rockSize = 256.0f;

// Serves the failure messages. Alpha is printed too, although Near leaves it out of the
// comparison.
std::string Describe(const Rgba& c)
{
    std::ostringstream text;
    text << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
    return text.str();
}

// Compares channel by channel, so a tolerance of 3 accepts (10, 10, 10) against (13, 7, 10) but
// not against (14, 10, 10). Alpha is ignored; SheetCutting, which needs it, compares the four
// channels itself.
bool Near(const Rgba& a, const Rgba& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// A colour given in 0..1 as the 8-bit pixel it becomes when drawn opaque.
Rgba ToPixel(float r, float g, float b)
{
    // Rounds to nearest instead of cutting off: 0.847 becomes 216 (215.985 before rounding) and
    // 0.5 becomes 128 (127.5 before rounding).
    const auto byte = [](float v) { return static_cast<int>(std::lround(v * 255.0f)); };
    return Rgba{byte(r), byte(g), byte(b), 255};
}

// `over` drawn with `alpha` on top of `under`.
Rgba Blend(const Rgba& under, const Rgba& over, float alpha)
{
    // Alpha 0 leaves `under` and alpha 1 gives `over`. With 40 under 216 at alpha 0.34 the result
    // is 40 + 176 * 0.34 = 99.84, so 100. The pulse check gets its expected pixel this way.
    const auto mix = [alpha](int u, int o) { return static_cast<int>(std::lround(u + (o - u) * alpha)); };
    return Rgba{mix(under.r, over.r), mix(under.g, over.g), mix(under.b, over.b), 255};
}

// Wide enough for shades of the error colour, but the smoothed edges of letters fade into the
// background and may fall below 120. Tests therefore ask for more than a handful of such pixels,
// not for an exact number.
bool IsRed(const Rgba& c)
{
    return c.r >= 120 && c.g <= 60 && c.b <= 60;
}

// A rectangle of the frame presented last, read back in one go.
class Capture {
public:
    // Corner and size are cut to whole pixels one by one. The body relies on left, top, width and
    // height being set already, and members are set in the order they are declared, so `pixels`
    // has to stay the last of them.
    Capture(SDL_Renderer* renderer, const ImRect& area)
        : left(static_cast<int>(area.Min.x)), top(static_cast<int>(area.Min.y)),
          width(static_cast<int>(area.GetWidth())), height(static_cast<int>(area.GetHeight()))
    {
        const SDL_Rect rect{left, top, width, height};
        pixels = TakePixels(SDL_RenderReadPixels(renderer, &rect));
    }

    // SDL clips a read that reaches past the drawing area, which leaves fewer pixels than asked
    // for. Counts over such a capture would say little about the area, so tests assert this before
    // they use Count.
    bool Complete() const { return pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height); }

    // Takes any condition on a pixel, so the same capture serves to count red text or pixels that
    // differ from a background.
    int Count(const std::function<bool(const Rgba&)>& test) const
    {
        int count = 0;
        for (const Rgba& p : pixels)
            count += test(p) ? 1 : 0;
        return count;
    }

    // The area really asked for, after cutting to whole pixels; Complete() measures `pixels`
    // against this width and height.
    int left, top, width, height;
    std::vector<Rgba> pixels;
};

// The rows at the bottom of the result view, found from the "Add" button, the last item it draws.
struct EntryRows {
    // Rectangles in window pixels, top to bottom as they stand on the panel, with quantity and
    // material side by side in one row.
    ImRect error, quantity, material, add;
};

// Call it inside an action while "Add" is still the toolkit's last item: submitting anything else
// first would make GetItemRectMin and GetItemRectMax describe that item, and the rows would be
// worked out from the wrong place.
EntryRows LocateEntryRows()
{
    const ImRect add(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    const ImGuiStyle& style = ImGui::GetStyle();
    // Steps upwards from the button. With "Add" at y 500, a spacing of 4, a frame height of 20 and
    // a text line of 13, the fields span 476 to 496 and the error row 459 to 472. A change to the
    // order or spacing of these rows on the screen has to be followed here.
    const float fieldsTop = add.Min.y - style.ItemSpacing.y - ImGui::GetFrameHeight();
    const float fieldsBottom = fieldsTop + ImGui::GetFrameHeight();
    const float errorTop = fieldsTop - style.ItemSpacing.y - ImGui::GetTextLineHeight();
    // "Add" spans the full width of the rows, so its left and right edges serve for the others
    // too. The quantity field takes the first 200 pixels and the material field what is left after
    // one spacing.
    return EntryRows{ImRect(add.Min.x, errorTop, add.Max.x, fieldsTop - style.ItemSpacing.y),
        ImRect(add.Min.x, fieldsTop, add.Min.x + 200.0f, fieldsBottom),
        ImRect(add.Min.x + 200.0f + style.ItemSpacing.x, fieldsTop, add.Max.x, fieldsBottom), add};
}

// Plays a Scenario through the real frame loop and, around each frame of the screen, pins the
// animation clock when asked, notes where the screen starts drawing and collects the text it draws
// (the toolkit's own text capture), so actions can tell what the screen put on the panel.
class Session {
public:
    // The references are bound to the scenario's own, so `scenario` has to be declared before
    // them: members are set in the order of declaration.
    explicit Session(Headless& app)
        : scenario(*app.engine, *app.screen), value(scenario.value), time(scenario.time),
          material(scenario.material), quantity(scenario.quantity), database(scenario.database), app(app)
    {
        // Asks the scenario to collect the text of a frame, which Drawn() hands out.
        scenario.captureDrawn = true;
    }

    // The maximum lets actions be given in any order of frames and still has Play() end after the
    // latest. Returning the session allows calls to be chained.
    Session& At(int frame, std::function<void()> action)
    {
        lastFrame = std::max(lastFrame, frame);
        scenario.At(frame, std::move(action));
        return *this;
    }

    // Runs until `settle` frames after the latest action, so what that action sent in still has
    // some frames to take effect. A test whose last input needs longer adds a later, empty action
    // or passes a larger value.
    void Play(int settle = 4)
    {
        scenario.noAutoQuit = true;
        // The end of the run is an action of its own, placed straight on the scenario so that
        // lastFrame stays as the test's actions left it.
        scenario.At(lastFrame + settle, [this] { scenario.Quit(); });
        // The session itself is handed to the loop, not the scenario, so that its RenderResult
        // runs around the scenario's. Running the scenario directly would leave `start` and
        // `avail` unset and the clock unpinned.
        app.engine->Run(*this);
    }

    // Order matters here: the clock is pinned before the screen reads it, and the position is
    // noted before anything is drawn, because drawing moves the toolkit's cursor. The scenario
    // then draws the screen.
    void RenderResult()
    {
        if (pinnedTime)
            time = *pinnedTime;
        // Together with `avail` this is what Rock() works from, so Rock() holds for the frame
        // being drawn, not before the first one.
        start = ImGui::GetCursorScreenPos();
        avail = ImGui::GetContentRegionAvail().x;
        scenario.RenderResult();
    }
    // Input passes through unchanged; the session adds something to drawing alone.
    bool HandleEvent(const SDL_Event& event) { return scenario.HandleEvent(event); }

    // Inside an action: what the screen drew in this frame, as text.
    std::string Drawn() const { return scenario.drawn; }
    // Inside an action: the result view ends with its "Add" button; the statistics view with a text.
    bool ResultViewDrawn() const { return ImGui::GetItemID() == ImGui::GetID("Add"); }
    // Inside an action: where the 256 px rock stands; its x is set in panel coordinates.
    ImRect Rock() const
    {
        // Centres the rock in the width that was free before drawing: with 400 pixels free it
        // starts (400 - 256) / 2 = 72 pixels right of the window's edge. The result is rounded
        // down to a whole pixel.
        const float left = std::floor(ImGui::GetWindowPos().x + (avail - rockSize) * 0.5f);
        return ImRect(left, start.y, left + rockSize, start.y + rockSize);
    }
    // Actions run before their own frame is presented, so the pixels are one frame older than the
    // layout and text seen in the same action. A state set before the run can be read back from
    // the second frame on.
    Capture Read(const ImRect& area) const { return Capture(app.engine->renderer, area); }
    // Positions are cut to whole pixels, so half-pixel centres land on the pixel to their upper
    // left.
    Rgba PixelAt(float x, float y) const { return scenario.Pixel(static_cast<int>(x), static_cast<int>(y)); }

    Scenario scenario;
    // These refer to the scenario's state, not to copies: reading one in an action gives the value
    // at that moment, and writing one changes what the next frame starts from.
    int32_t& value;
    double& time;
    std::string& material;
    int32_t& quantity;
    Database& database;
    // When set, it is written to the clock before every frame, so the animation stands still at
    // that time; when empty, the clock runs on.
    std::optional<double> pinnedTime;

private:
    Headless& app;
    ImVec2 start;
    float avail = 0.0f;
    // The latest frame given to At(), from which Play() counts its settling frames.
    int lastFrame = 0;
};

// A sample without its ID, which SeedNew generates. `value` is the scan value of the whole lot, so
// {9000, 3, "Gold"} teaches a unit value of 3000.
struct SeedSample {
    int32_t value;
    int32_t quantity;
    const char* material;
};

// Samples put straight into the screen's database; their console lines are not part of any check.
void SeedNew(Database& database, const std::vector<SeedSample>& samples)
{
    // Catches what AddSample prints until the seeding is over. Tests that check the console output
    // start their own capture after this one has ended, so the seeds do not show up in it.
    StderrCapture quiet;
    for (const SeedSample& s : samples)
        database.AddSample(Database::Sample{Database::GenerateID(), s.value, s.quantity, s.material});
}

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_DestroySurface)>;

// Asks `colour` for every pixel, left to right and top to bottom. The surface belongs to the
// returned pointer, which destroys it with SDL's own function.
SurfacePtr MakeSheet(int width, int height, const std::function<Rgba(int x, int y)>& colour)
{
    SurfacePtr sheet(SDL_CreateSurface(width, height, SDL_PIXELFORMAT_RGBA32), &SDL_DestroySurface);
    for (int y = 0; y < height; ++y) {
        // Rows are found through the pitch, since SDL may pad a row beyond its 4 * width bytes.
        // RGBA32 means red, green, blue, alpha in memory order on every platform, so the four
        // bytes can be written one by one.
        auto* row = static_cast<Uint8*>(sheet->pixels) + static_cast<ptrdiff_t>(y) * sheet->pitch;
        for (int x = 0; x < width; ++x) {
            const Rgba c = colour(x, y);
            row[4 * x] = static_cast<Uint8>(c.r);
            row[4 * x + 1] = static_cast<Uint8>(c.g);
            row[4 * x + 2] = static_cast<Uint8>(c.b);
            row[4 * x + 3] = static_cast<Uint8>(c.a);
        }
    }
    return sheet;
}

// Opaque frames, frame k filled with the grey greyOf(k): what is on screen names the frame.
SurfacePtr UniformFrames(int count, const std::function<int(int)>& greyOf)
{
    // Integer division turns the column into the frame: columns 0 to 127 belong to frame 0 and
    // column 383 to frame 2.
    return MakeSheet(128 * count, 128, [&](int x, int) {
        const int g = greyOf(x / 128);
        return Rgba{g, g, g, 255};
    });
}

// A fresh working directory holding the given sheet as rocks.png (none when null) and, if asked,
// the UI font from the directory the tests started in. The screen reads both from there.
class WorkingDir {
public:
    // The working directory belongs to the whole process, so this has to be created before the
    // Headless that looks for its assets there, and live longer than it. Tests declare it first
    // for that reason.
    WorkingDir(SDL_Surface* sheet, bool withFont) : previous(std::filesystem::current_path())
    {
        // A sheet that cannot be written is recorded as a failure, but the constructor goes on, so
        // the directory change and its undoing stay paired.
        if (sheet && !IMG_SavePNG(sheet, (dir.path / "rocks.png").string().c_str()))
            ADD_FAILURE() << "could not write the test sheet: " << SDL_GetError();
        // The copy names its source through `previous`, and a missing font makes copy_file throw,
        // which ends the test before the directory is changed.
        if (withFont)
            std::filesystem::copy_file(previous / "Orbitron-Bold.ttf", dir.path / "Orbitron-Bold.ttf");
        std::filesystem::current_path(dir.path);
    }
    // The body runs before the members are destroyed, so the process has left the temporary
    // directory by the time `dir` goes.
    ~WorkingDir() { std::filesystem::current_path(previous); }
    // A copy would change the working directory back a second time, at a moment of its own.
    WorkingDir(const WorkingDir&) = delete;
    WorkingDir& operator=(const WorkingDir&) = delete;

private:
    std::filesystem::path previous;
    TempDir dir;
};

// ---------------------------------------------------------------------------------------------
// Which view is drawn, and the statistics it shows.

struct ViewCase {
    // `count` and `mean` are texts looked for in the statistics view; cases that expect the result
    // view leave them empty and they are not read.
    const char* name;
    std::vector<SeedSample> samples;
    int32_t value;
    bool resultView;
    const char* count;
    const char* mean;
};
// GoogleTest finds this by argument-dependent lookup and prints the case by name; otherwise it
// would dump the struct's bytes.
void PrintTo(const ViewCase& c, std::ostream* out) { *out << c.name; }


class Views : public testing::TestWithParam<ViewCase> {};

// Sets the value directly, with quantity and material left alone, and looks at the first frame.
// The last item drawn tells the view, and the text drawn has to agree with it.
TEST_P(Views, ValueAloneChoosesTheView)
{
    const ViewCase& c = GetParam();
    Headless app;
    SeedNew(app.screen->database, c.samples);
    app.screen->value = c.value;
    Session session(app);
    // Starts as the opposite of what is expected, so the test fails if the action never runs.
    bool resultView = !c.resultView;
    std::string drawn;
    session.At(firstInputFrame, [&] {
        resultView = session.ResultViewDrawn();
        drawn = session.Drawn();
    });
    session.Play();

    EXPECT_EQ(resultView, c.resultView) << "value " << c.value << " drew:\n" << drawn;
    if (c.resultView) {
        EXPECT_EQ(drawn.find("samples loaded"), std::string::npos) << "the result view has no statistics:\n"
                                                                  << drawn;
    } else {
        EXPECT_NE(drawn.find(c.count), std::string::npos) << "expected \"" << c.count << "\", drew:\n" << drawn;
        EXPECT_NE(drawn.find(c.mean), std::string::npos) << "expected \"" << c.mean << "\", drew:\n" << drawn;
        // Guards the other direction: a statistics view that also drew the entry rows would be
        // caught here.
        EXPECT_EQ(drawn.find("Add"), std::string::npos) << "the statistics view has no button:\n" << drawn;
    }
}

// The border lies between 3000, still statistics, and 3001. An empty database shows a mean of
// 4000. The populated case tells a mean of unit values from a weighted one: 9000 / 3 = 3000 and
// 5000 / 2 = 2500 give 2750, while 14000 / 5 would give 2800.
INSTANTIATE_TEST_SUITE_P(Screen, Views,
    testing::Values(ViewCase{"AtStart", {}, 0, false, "0 samples loaded", "4000 mean scan value"},
        ViewCase{"At3000", {}, 3000, false, "0 samples loaded", "4000 mean scan value"},
        ViewCase{"At3001", {}, 3001, true, "", ""},
        ViewCase{"NegativeValue", {}, -5000, false, "0 samples loaded", "4000 mean scan value"},
        ViewCase{"PopulatedMeanOfUnitValues", {{9000, 3, "Gold"}, {5000, 2, "Iron"}}, 2000, false,
            "2 samples loaded", "2750 mean scan value"}),
    [](const testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The error row: its text, and red pixels where it has any.

struct ErrorCase {
    // `red` counts just for cases with a text in `shown`; a blank row is expected to hold no red
    // whatever it says.
    const char* name;
    int32_t value;
    int32_t quantity;
    const char* material;
    const char* shown; // empty: the one-blank row
    bool red = true;   // a shown row in the error colour: an entry that does not qualify as a match
};
void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

// A name of `bytes` letters, kept for the whole run.
const char* LongName(size_t bytes)
{
    // The cases keep bare pointers, so the strings have to stay where they are. A map's entries do
    // not move when others are added, and emplace for a length already there keeps the old string,
    // so earlier pointers stay good.
    static std::map<size_t, std::string> names;
    return names.emplace(bytes, std::string(bytes, 'G')).first->second.c_str();
}


class ErrorRow : public testing::TestWithParam<ErrorCase> {};

// The error is measured against quantity times unit value: 16851 for 5 Gold is 1851 over 15000, so
// 12.34%. 30001 against 30000 is 0.003% and stays blank, while 12001 against 12000 is 0.008% and
// shows as 0.01%. Red begins between 12023 (0.19%) and 12030 (0.25%).
TEST_P(ErrorRow, ShowsTheEntryErrorOrWhyItCannotBeRecorded)
{
    const ErrorCase& c = GetParam();
    Headless app;
    SeedNew(app.screen->database, {{9000, 3, "Gold"}});
    app.screen->value = c.value;
    app.screen->quantity = c.quantity;
    app.screen->material = c.material;
    Session session(app);
    std::string drawn;
    // Minus one fits neither expectation below, so a read that fails or never happens cannot pass
    // for a blank row.
    int redPixels = -1;
    session.At(firstInputFrame, [&] { drawn = session.Drawn(); });
    // One frame after the text, because the pixels come from the frame presented last; in the
    // first action the rows are drawn but not yet presented.
    session.At(firstInputFrame + 1, [&] {
        const Capture row = session.Read(LocateEntryRows().error);
        // Inside a lambda the assertion leaves just the lambda. The run goes on to its end, and
        // redPixels stays at -1.
        ASSERT_TRUE(row.Complete()) << SDL_GetError();
        redPixels = row.Count(IsRed);
    });
    session.Play();

    const bool shown = c.shown[0] != '\0';
    if (shown) {
        EXPECT_NE(drawn.find(c.shown), std::string::npos) << "expected \"" << c.shown << "\", drew:\n" << drawn;
        if (c.red)
            EXPECT_GT(redPixels, 20) << "the row should be drawn in red";
        else
            EXPECT_EQ(redPixels, 0) << "an entry within the match limit is no error: not drawn in red";
    } else {
        // Looks for the openings of the messages, so the row counts as blank whatever figure would
        // follow. The pixel count below also catches other text in the error colour.
        EXPECT_EQ(drawn.find("Error"), std::string::npos) << "expected a blank row, drew:\n" << drawn;
        EXPECT_EQ(drawn.find("Quantity must"), std::string::npos) << "expected a blank row, drew:\n" << drawn;
        EXPECT_EQ(drawn.find("Name the"), std::string::npos) << "expected a blank row, drew:\n" << drawn;
        EXPECT_EQ(redPixels, 0) << "a blank row has no red";
    }
}

// Gold's unit value is 3000.
INSTANTIATE_TEST_SUITE_P(Screen, ErrorRow,
    testing::Values(ErrorCase{"SmallError", 12010, 4, "Gold", "Error 0.08%", false},
        ErrorCase{"LargeErrorHasTwoDecimals", 16851, 5, "Gold", "Error 12.34%"},
        ErrorCase{"JustAboveTheLimit", 12001, 4, "Gold", "Error 0.01%", false},
        ErrorCase{"JustWithinTheMatchLimit", 12023, 4, "Gold", "Error 0.19%", false},
        ErrorCase{"PastTheMatchLimit", 12030, 4, "Gold", "Error 0.25%"},
        ErrorCase{"AtMostTheLimitIsBlank", 30001, 10, "Gold", ""},
        ErrorCase{"ExactMatchIsBlank", 12000, 4, "Gold", ""},
        ErrorCase{"UnknownMaterialIsBlank", 12010, 4, "Silver", ""},
        ErrorCase{"ZeroQuantityIsRefused", 12010, 0, "Gold", "Quantity must be at least 1"},
        ErrorCase{"NegativeQuantityIsRefused", 12010, -2, "Gold", "Quantity must be at least 1"},
        ErrorCase{"EmptyNameIsRefused", 12010, 4, "", "Name the material"},
        ErrorCase{"BlankNameIsRefused", 12010, 4, "   ", "Name the material"},
        ErrorCase{"UnknownIsRefused", 12010, 4, "Unknown", "Name the material"},
        ErrorCase{"NameAtTheLimitIsTaken", 12010, 4, LongName(materialLimit), ""},
        ErrorCase{"NamePastTheLimitIsRefused", 12010, 4, LongName(materialLimit + 1), "Name too long: at most 4096 bytes"},
        ErrorCase{"QuantityIsToldFirst", 12010, 0, "", "Quantity must be at least 1"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Typing into the two fields.

// Both fields select their whole text when entered, so typing replaces a predicted entry.
TEST(EntryFields, TypingReplacesThePredictionAndWritesLive)
{
    Headless app;
    SeedNew(app.screen->database, {{9000, 3, "Gold"}});
    app.screen->value = 12010;
    app.screen->quantity = 7;
    app.screen->material = "Unknown";
    Session session(app);
    // Started after the seeding, so the empty text expected at the end covers the typing alone.
    StderrCapture err;
    int32_t quantityAfterTyping = -1;
    std::string materialAfterTyping;
    std::string drawnAfterTyping;
    int frame = firstInputFrame;
    // Thirty pixels in from the left edge hits the number itself; the "-" and "+" buttons stand at
    // the field's right end. The six frames before typing give the click time to activate the
    // field and select its text.
    session.At(frame, [&] { const ImRect field = LocateEntryRows().quantity;
        session.scenario.Click(field.Min.x + 30.0f, field.GetCenter().y); });
    session.At(frame += 6, [&] { session.scenario.Text("4"); });
    session.At(frame += 3, [&] {
        // 4 shows that the old 7 was selected and replaced; typing beside it would have given 47
        // or 74.
        quantityAfterTyping = session.quantity;
        const ImRect field = LocateEntryRows().material;
        session.scenario.Click(field.Max.x - 10.0f, field.GetCenter().y);
    });
    session.At(frame += 6, [&] { session.scenario.Text("Gold"); });
    session.At(frame += 3, [&] { materialAfterTyping = session.material; });
    // Looks one frame after the name was read, so that the error row, which stands above the
    // fields, has been drawn with the new name.
    session.At(frame += 1, [&] { drawnAfterTyping = session.Drawn(); });
    session.Play();

    EXPECT_EQ(quantityAfterTyping, 4) << "typing 4 into the quantity field showing 7";
    EXPECT_EQ(materialAfterTyping, "Gold") << "typing Gold into the material field showing Unknown";
    EXPECT_NE(drawnAfterTyping.find("Error 0.08%"), std::string::npos)
        << "the error row should follow the typed entries, drew:\n" << drawnAfterTyping;
    EXPECT_EQ(app.screen->database.samples.size(), 1u) << "typing records nothing";
    EXPECT_EQ(err.Text(), "");
}

// The same replacing as after a click, but with the field entered from the keyboard. No samples
// are seeded, so the names here mean nothing to the database.
TEST(EntryFields, TabbingIntoTheMaterialFieldSelectsItsText)
{
    Headless app;
    app.screen->value = 12010;
    app.screen->quantity = 4;
    app.screen->material = "Unknown";
    Session session(app);
    StderrCapture err;
    bool materialActive = false;
    int frame = firstInputFrame;
    session.At(frame, [&] { const ImRect field = LocateEntryRows().quantity;
        session.scenario.Click(field.Min.x + 30.0f, field.GetCenter().y); });
    session.At(frame += 6, [&] { session.scenario.Key(SDLK_TAB, SDL_SCANCODE_TAB); });
    session.At(frame += 4, [&] {
        // GetID hashes the label with the current window's ID stack, so this comparison works
        // inside an action, while the panel is being drawn, and not after Play().
        materialActive = ImGui::GetActiveID() == ImGui::GetID("##material");
        session.scenario.Text("Iron");
    });
    session.Play();

    // Asserted first, because without the focus the typed name went elsewhere and the checks after
    // it would mislead.
    ASSERT_TRUE(materialActive) << "Tab in the quantity field should move to the material field";
    EXPECT_EQ(app.screen->material, "Iron") << "the typed name should replace the predicted one";
    EXPECT_EQ(app.screen->quantity, 4);
}

// ---------------------------------------------------------------------------------------------
// Recording with Enter or "Add", and the quantity and name guards.

enum class Confirm { Enter, AddButton };

// An empty expectedStderr marks a case as refused; the test derives all its other expectations
// from that.
struct RecordCase {
    const char* name;
    int32_t quantity;
    const char* material;
    const char* typed; // typed into the material field first, replacing its text, when not empty
    Confirm confirm;
    const char* expectedStderr; // a regular expression for all of it; empty when nothing is recorded
    const char* recordedAs = ""; // the name in the feedback line
};
void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.name; }


class Recording : public testing::TestWithParam<RecordCase> {};

// Plays up to three steps: enter the material field, type a name, confirm. It then compares what
// is left in four places: the console, the database, the entry and the saved file.
TEST_P(Recording, RecordsOneSampleAndClearsTheEntry)
{
    const RecordCase& c = GetParam();
    Headless app;
    SeedNew(app.screen->database, {{9000, 3, "Gold"}});
    app.screen->value = 12010;
    app.screen->quantity = c.quantity;
    app.screen->material = c.material;
    Session session(app);
    StderrCapture err;
    std::string drawnAfter;
    bool resultViewAfter = true;
    bool addDisabled = false;
    int frame = firstInputFrame;
    // Enter has to be pressed in the active field, and typing needs it too. The remaining cases
    // press "Add" without having touched a field.
    const bool useField = c.confirm == Confirm::Enter || c.typed[0] != '\0';
    if (useField) {
        session.At(frame, [&] {
            const ImRect field = LocateEntryRows().material;
            session.scenario.Click(field.Max.x - 10.0f, field.GetCenter().y);
        });
        // The frame moves on just for steps that are really played, so a case without them
        // confirms at the first frame.
        frame += 6;
    }
    if (c.typed[0] != '\0') {
        session.At(frame, [&] { session.scenario.Text(c.typed); });
        frame += 3;
    }
    session.At(frame, [&] {
        // Reads the flags of the last item, which is "Add" at this point, before the confirming
        // input can change the entry.
        addDisabled = (ImGui::GetItemFlags() & ImGuiItemFlags_Disabled) != 0;
        if (c.confirm == Confirm::Enter)
            session.scenario.Key(SDLK_RETURN, SDL_SCANCODE_RETURN);
        else
            session.scenario.Click(LocateEntryRows().add.GetCenter());
    });
    // Eight frames leave room for the click or key to be handled, the sample to be stored and the
    // other view to be drawn.
    session.At(frame + 8, [&] {
        resultViewAfter = session.ResultViewDrawn();
        drawnAfter = session.Drawn();
    });
    session.Play();
    // Taken before the checks, so the comparison covers what the run printed and nothing later.
    const std::string text = err.Text();

    const bool refused = c.expectedStderr[0] == '\0';
    EXPECT_EQ(addDisabled, refused) << "\"Add\" should be disabled exactly while the entry cannot be recorded";
    if (refused) {
        EXPECT_EQ(text, "") << "nothing may be recorded or announced";
        EXPECT_EQ(app.screen->database.samples.size(), 1u);
        // A typed name is not compared here, since the field may hold it; value and quantity have
        // to be as they were set.
        EXPECT_EQ(app.screen->value, 12010) << "the entry stays for correction";
        EXPECT_EQ(app.screen->quantity, c.quantity);
        EXPECT_TRUE(resultViewAfter) << "the result view stays";
        EXPECT_FALSE(std::filesystem::exists(app.storage.DataFile())) << "nothing recorded, nothing saved";
        return;
    }
    // The whole text has to match, so an extra line fails as well. The pattern leaves the
    // generated ID open as a run of hexadecimal digits.
    EXPECT_TRUE(test::MatchesWhole(text, c.expectedStderr))
        << "expected stderr matching:\n" << c.expectedStderr << "\ngot:\n" << text;
    EXPECT_EQ(app.screen->database.samples.size(), 2u);
    EXPECT_EQ(app.screen->value, 0);
    EXPECT_EQ(app.screen->quantity, 0);
    EXPECT_EQ(app.screen->material, "");
    EXPECT_FALSE(resultViewAfter) << "after recording the statistics view is shown";
    EXPECT_NE(drawnAfter.find("2 samples loaded"), std::string::npos) << "drew:\n" << drawnAfter;
    const std::string feedback = "Saved " + std::to_string(c.quantity) + "x " + c.recordedAs + " (12010)";
    EXPECT_NE(drawnAfter.find(feedback), std::string::npos) << "expected \"" << feedback << "\", drew:\n" << drawnAfter;
    const std::string saved = ReadFile(app.storage.DataFile());
    // The surrounding blanks keep the figures whole: " 12010 4 " does not match a quantity of 40.
    // The name is checked through the console line instead.
    const std::string recorded = std::string(" 12010 ") + std::to_string(c.quantity) + " ";
    EXPECT_NE(saved.find(recorded), std::string::npos) << "the new sample should be saved, file holds:\n" << saved;
}

// "Material chosen" appears when Enter is pressed in the field and not when "Add" is clicked, so
// the expected texts differ by way of confirming. The refused cases repeat the quantity and name
// guards for both ways.
INSTANTIATE_TEST_SUITE_P(Screen, Recording,
    testing::Values(RecordCase{"EnterWithTextUnchanged", 4, "Gold", "", Confirm::Enter,
                        "Material chosen: Gold\nAdded new sample: [0-9a-f]+ 12010 4 Gold\n", "Gold"},
        RecordCase{"EnterAfterTyping", 4, "", "Iron", Confirm::Enter,
            "Material chosen: Iron\nAdded new sample: [0-9a-f]+ 12010 4 Iron\n", "Iron"},
        RecordCase{"AddButton", 4, "Gold", "", Confirm::AddButton, "Added new sample: [0-9a-f]+ 12010 4 Gold\n", "Gold"},
        RecordCase{"AddButtonAfterTyping", 2, "Unknown", "Iron", Confirm::AddButton,
            "Added new sample: [0-9a-f]+ 12010 2 Iron\n", "Iron"},
        RecordCase{"EnterRefusedAtZeroQuantity", 0, "Gold", "", Confirm::Enter, ""},
        RecordCase{"EnterRefusedAtNegativeQuantity", -1, "Gold", "", Confirm::Enter, ""},
        RecordCase{"AddRefusedAtZeroQuantity", 0, "Gold", "", Confirm::AddButton, ""},
        RecordCase{"AddRefusedAtNegativeQuantity", -3, "Gold", "", Confirm::AddButton, ""},
        RecordCase{"EnterRefusedWithoutName", 4, "", "", Confirm::Enter, ""},
        RecordCase{"AddRefusedForABlankName", 4, "", "  \t ", Confirm::AddButton, ""},
        RecordCase{"EnterRefusedForUnknown", 4, "Unknown", "", Confirm::Enter, ""},
        RecordCase{"AddRefusedForUnknownBetweenBlanks", 4, " Unknown ", "", Confirm::AddButton, ""},
        RecordCase{"AddRefusedForLowerCaseUnknown", 4, "unknown", "", Confirm::AddButton, ""},
        RecordCase{"EnterRefusedForUnknownInAnyCase", 4, "", "uNKNOWN", Confirm::Enter, ""},
        // "Material chosen" tells the name as typed; the sample holds it without its outer blanks.
        RecordCase{"NameTrimmedWhenRecorded", 4, "", "  Gold Ore  ", Confirm::Enter,
            "Material chosen:   Gold Ore  \nAdded new sample: [0-9a-f]+ 12010 4 Gold Ore\n", "Gold Ore"}),
    [](const testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// Calls AddSample directly, with no frames played, so the guards are shown to hold in the function
// itself and not just through a disabled button.
TEST(AddSample, RefusesQuantityBelowOneAndMissingNames)
{
    Headless app;
    Minaura& screen = *app.screen;
    StderrCapture err;
    // Tabs, carriage returns and blanks around a name do not count, and neither does the case of
    // "Unknown"; these entries are refused like the plain empty or unknown name.
    const struct {
        int32_t quantity;
        const char* material;
    } refused[] = {{0, "Gold"}, {-1, "Gold"}, {1, ""}, {1, " \t\r "}, {1, "Unknown"}, {1, "\tUnknown  "},
        {1, "UNKNOWN"}, {1, " unknown "}};
    // One screen serves all entries, so value, quantity and material are set anew in each round,
    // and the database has to be empty after every one.
    for (const auto& entry : refused) {
        screen.value = 5000;
        screen.quantity = entry.quantity;
        screen.material = entry.material;
        EXPECT_FALSE(screen.AddSample()) << "quantity " << entry.quantity << ", material \"" << entry.material << "\"";
        EXPECT_TRUE(screen.database.samples.empty());
        EXPECT_EQ(screen.value, 5000) << "a refused entry is kept";
        EXPECT_EQ(screen.material, entry.material) << "a refused entry is kept";
    }
    EXPECT_EQ(err.Text(), "");
    EXPECT_FALSE(std::filesystem::exists(app.storage.DataFile()));
}

// 9060 gives 2x Unknown; Enter, Enter is refused and keeps 9060. After that the next digit starts
// a new scan, while Backspace and Escape still edit the value shown.
TEST(NextScan, StartsANewValueAfterARefusedEnter)
{
    // From 9060, Backspace gives 906 and the 1 makes 9061; Escape gives 0 and the 5 makes 5. The
    // digits of the first case replace 9060 instead of being appended to it.
    const struct {
        const char* name;
        std::vector<SDL_Keycode> keys;
        int32_t expected;
    } cases[] = {
        {"digits start the next scan", {SDLK_2, SDLK_4, SDLK_0, SDLK_0, SDLK_0}, 24000},
        {"Backspace edits the value shown", {SDLK_BACKSPACE, SDLK_1}, 9061},
        {"Escape clears it", {SDLK_ESCAPE, SDLK_5}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new screen for each case, since the refused entry stays and would carry over into the
        // next one.
        Headless app;
        Session session(app);
        StderrCapture err;
        int32_t valueAfterRefusal = 0;
        std::string drawnAfterRefusal;
        bool materialActiveAtFirstEnter = false;
        bool materialActiveAfterRefusal = true;
        int frame = firstInputFrame;
        session.At(frame, [&] { session.scenario.Keys({SDLK_9, SDLK_0, SDLK_6, SDLK_0}); });
        session.At(frame += 10, [&] { session.scenario.Key(SDLK_RETURN, SDL_SCANCODE_RETURN); });
        // The two Enters are six frames apart: the first has to have moved the focus before the
        // second can be taken by the material field and refused there.
        session.At(frame += 6, [&] {
            materialActiveAtFirstEnter = ImGui::GetActiveID() == ImGui::GetID("##material");
            session.scenario.Key(SDLK_RETURN, SDL_SCANCODE_RETURN);
        });
        session.At(frame += 6, [&] {
            valueAfterRefusal = app.screen->value;
            drawnAfterRefusal = session.Drawn();
            materialActiveAfterRefusal = ImGui::GetActiveID() == ImGui::GetID("##material");
            // All keys are queued in one action, after the state following the refusal has been
            // noted. `c` is held by reference, which is fine because Play() runs within the same
            // round of the loop.
            for (SDL_Keycode key : c.keys)
                session.scenario.Key(key);
        });
        // Does nothing but move lastFrame on, allowing four frames for each key and four more. For
        // five keys the run lasts 24 frames past this point, plus the settling frames of Play().
        session.At(frame += 4 * static_cast<int>(c.keys.size()) + 4, [] {});
        session.Play();

        EXPECT_TRUE(materialActiveAtFirstEnter) << "the first Enter goes on to the material field";
        EXPECT_EQ(valueAfterRefusal, 9060) << "a refused Enter keeps the value";
        EXPECT_NE(drawnAfterRefusal.find("Name the material"), std::string::npos) << drawnAfterRefusal;
        EXPECT_FALSE(materialActiveAfterRefusal) << "the refused Enter leaves the material field";
        EXPECT_EQ(app.screen->value, c.expected) << "expected " << c.expected << ", got " << app.screen->value;
        EXPECT_TRUE(app.screen->database.samples.empty()) << "nothing is recorded";
    }
}

// The quantity field holds the 32-bit range: a longer number is clamped, and the error row says so.

struct QuantityRangeCase {
    // `typed` replaces the starting quantity of 4, so an expected 4 means the text was refused and
    // the old number stayed.
    const char* name;
    const char* typed;
    int32_t expected;
    const char* shown; // the error row's hint; empty when there is none
};
void PrintTo(const QuantityRangeCase& c, std::ostream* out) { *out << c.name; }

class QuantityRange : public testing::TestWithParam<QuantityRangeCase> {};

// Checks three stages that have to agree: the number held after typing, the hint drawn with it,
// and the line saved once "Add" is clicked.
TEST_P(QuantityRange, TypedQuantityIsClampedWithAHintAndRecordedAsShown)
{
    const QuantityRangeCase& c = GetParam();
    Headless app;
    app.screen->value = 12010;
    app.screen->quantity = 4;
    app.screen->material = "Gold";
    Session session(app);
    StderrCapture err;
    int32_t typed = 0;
    std::string drawn;
    int frame = firstInputFrame;
    session.At(frame, [&] { const ImRect field = LocateEntryRows().quantity;
        session.scenario.Click(field.Min.x + 30.0f, field.GetCenter().y); });
    session.At(frame += 6, [&] { session.scenario.Text(c.typed); });
    // The quantity and the hint are read before the click, because a recorded entry is cleared and
    // the view changes.
    session.At(frame += 3, [&] {
        typed = session.quantity;
        drawn = session.Drawn();
        session.scenario.Click(LocateEntryRows().add.GetCenter());
    });
    session.Play();

    EXPECT_EQ(typed, c.expected) << "typed " << c.typed;
    if (c.shown[0] != '\0')
        EXPECT_NE(drawn.find(c.shown), std::string::npos) << "expected \"" << c.shown << "\", drew:\n" << drawn;
    else
        EXPECT_EQ(drawn.find("Quantity too"), std::string::npos) << "no hint within range, drew:\n" << drawn;
    // No sample is seeded, so the count is exactly one when the quantity can be recorded and zero
    // when it cannot.
    const bool recordable = c.expected >= 1;
    EXPECT_EQ(app.screen->database.samples.size(), recordable ? 1u : 0u);
    if (recordable) {
        const std::string saved = ReadFile(app.storage.DataFile());
        // The line break in the searched text pins the end of the line, so a name with something
        // after "Gold" would not match.
        EXPECT_NE(saved.find(" 12010 " + std::to_string(c.expected) + " Gold\n"), std::string::npos) << saved;
    }
}

// The first number is past 32 bits and the second past 64 bits as well; both end at 2147483647.
// The largest value itself is accepted without a hint.
INSTANTIATE_TEST_SUITE_P(Screen, QuantityRange,
    testing::Values(QuantityRangeCase{"BeyondTheLargest", "99999999999", 2147483647, "Quantity too large: max 2147483647"},
        QuantityRangeCase{"FarBeyondTheLargest", "99999999999999999999999", 2147483647, "Quantity too large: max 2147483647"},
        // The quantity takes no minus: the typed text is refused whole and the quantity stays.
        QuantityRangeCase{"MinusRefused", "-99999999999", 4, "Quantity not a number: \"-99999999999\""},
        QuantityRangeCase{"TheLargest", "2147483647", 2147483647, ""}),
    [](const testing::TestParamInfo<QuantityRangeCase>& info) { return std::string(info.param.name); });

// The "+" and "-" buttons of the quantity field step past the limits as typing can; they stop there.
TEST(QuantityStep, ButtonsStopAtTheLimitsWithAHint)
{
    // A fast step from 2147483600 would reach 2147483700, past the limit, so it stops there. 50 -
    // 100 stops at 1 with a hint, while 101 - 100 is exactly 1 and needs none. A quantity already
    // below one is kept, not raised. The smallest number is written as a subtraction because
    // 2147483648 does not fit an int.
    const struct {
        const char* name;
        int32_t start;
        float fromRight; // the button's centre, in frame heights from the field's right end
        int32_t expected;
        const char* shown;
        SDL_Keymod mod = SDL_KMOD_NONE; // Ctrl: the fast step of 100
    } cases[] = {
        {"plus at the largest", 2147483647, 0.5f, 2147483647, "Quantity too large: max 2147483647"},
        {"fast plus near the largest", 2147483600, 0.5f, 2147483647, "Quantity too large: max 2147483647", SDL_KMOD_LCTRL},
        {"minus at one", 1, 1.5f, 1, "Quantity too small: min 1"},
        {"fast minus stops at one", 50, 1.5f, 1, "Quantity too small: min 1", SDL_KMOD_LCTRL},
        {"fast minus to one exactly", 101, 1.5f, 1, "", SDL_KMOD_LCTRL},
        {"minus below one keeps the quantity", -2147483647 - 1, 1.5f, -2147483647 - 1, "Quantity too small: min 1"},
        {"minus within range", 5, 1.5f, 4, ""},
        {"plus within range", 4, 0.5f, 5, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Headless app;
        app.screen->value = 12010;
        app.screen->quantity = c.start;
        app.screen->material = "Gold";
        Session session(app);
        int32_t stepped = 0;
        std::string drawn;
        int frame = firstInputFrame;
        if (c.mod != SDL_KMOD_NONE) {
            // Ctrl goes down first; the quantity is set again before the click, so the step
            // starts from it whatever the key did.
            session.At(frame, [&] { session.scenario.KeyDown(SDLK_LCTRL, SDL_SCANCODE_LCTRL, c.mod); });
            frame += 2;
        }
        session.At(frame, [&] {
            // Written through the reference into the screen's own quantity, so the click in this
            // action starts from it.
            session.quantity = c.start;
            const ImRect field = LocateEntryRows().quantity;
            // The distance from one button to the next. With a frame height of 20 and a spacing of
            // 4 it is 24: 0.5 lands 12 pixels from the right edge, inside "+", and 1.5 lands 36
            // pixels in, inside "-", which spans 24 to 44.
            const float step = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x;
            session.scenario.Click(field.Max.x - c.fromRight * step, field.GetCenter().y);
        });
        // Three frames cover the press and release of the click. Ctrl is released here and not
        // earlier, so it is down for the whole step.
        session.At(frame += 3, [&] {
            stepped = session.quantity;
            drawn = session.Drawn();
            if (c.mod != SDL_KMOD_NONE)
                session.scenario.KeyUp(SDLK_LCTRL, SDL_SCANCODE_LCTRL);
        });
        session.Play();

        EXPECT_EQ(stepped, c.expected);
        if (c.shown[0] != '\0')
            EXPECT_NE(drawn.find(c.shown), std::string::npos) << "expected \"" << c.shown << "\", drew:\n" << drawn;
        else
            EXPECT_EQ(drawn.find("Quantity too"), std::string::npos) << drawn;
    }
}

// ---------------------------------------------------------------------------------------------
// Escape in the material field.

struct EscapeCase {
    const char* name;
    const char* material;
    // Escapes sent after the field has been entered. A field with text needs two to end editing:
    // one to empty it and one to leave.
    int presses;
    bool stillEditing;
};
void PrintTo(const EscapeCase& c, std::ostream* out) { *out << c.name; }


class EscapeInMaterial : public testing::TestWithParam<EscapeCase> {};

// Escape has two meanings on this screen: outside the field it clears the scan value. The test
// makes sure that the field takes the key for itself, even when it is already empty.
TEST_P(EscapeInMaterial, EmptiesTheFieldOrEndsEditing)
{
    const EscapeCase& c = GetParam();
    Headless app;
    app.screen->value = 5000;
    app.screen->quantity = 1;
    app.screen->material = c.material;
    Session session(app);
    StderrCapture err;
    bool editingBefore = false;
    // Set to the opposite of the expectation, so a final action that does not run is noticed.
    bool editingAfter = !c.stillEditing;
    int frame = firstInputFrame;
    session.At(frame, [&] {
        const ImRect field = LocateEntryRows().material;
        session.scenario.Click(field.Max.x - 10.0f, field.GetCenter().y);
    });
    session.At(frame += 6, [&] { editingBefore = ImGui::GetActiveID() == ImGui::GetID("##material"); });
    // Four frames between presses let each one be handled before the next, so the second finds the
    // field already emptied.
    for (int i = 0; i < c.presses; ++i)
        session.At(frame += 4, [&] { session.scenario.Key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE); });
    session.At(frame += 4, [&] { editingAfter = ImGui::GetActiveID() == ImGui::GetID("##material"); });
    session.Play();

    ASSERT_TRUE(editingBefore) << "clicking the material field should start editing it";
    EXPECT_EQ(app.screen->material, "");
    EXPECT_EQ(editingAfter, c.stillEditing);
    EXPECT_EQ(app.screen->value, 5000) << "Escape in the field must not clear the scan value";
    EXPECT_TRUE(app.screen->database.samples.empty());
    EXPECT_EQ(err.Text(), "");
}

INSTANTIATE_TEST_SUITE_P(Screen, EscapeInMaterial,
    testing::Values(EscapeCase{"NonEmptyIsEmptied", "Iron", 1, true},
        EscapeCase{"EmptyEndsEditing", "", 1, false},
        EscapeCase{"SecondEscapeEndsEditing", "Iron", 2, false}),
    [](const testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The rock: tint by material, the Quantanium pulse, the frame shown for the time.

// The pulse's growth for the toolkit's clock now, as the screen computes it.
float PulseGrowth()
{
    // Swings between 0 and 0.16 about 0.8 times a second. It has to stay the same formula as the
    // screen's, since the test uses it to tell how large the pulse was in a frame.
    return static_cast<float>(0.08f * std::sin(5.0 * ImGui::GetTime()) + 0.08f);
}

// The first clock reading after `now` at which the pulse's sine, sin(5 t), has the given phase.
double NextPulsePhase(double now, double phase)
{
    // For the crest (phase pi / 2) and now = 1: first is 0.314 and the period 1.257, so one period
    // is added, giving 1.571, where 5 t is 2.5 pi and the sine is 1. The tiny addition makes a
    // clock standing exactly on the phase move a full period on instead of staying put.
    const double period = 2.0 * std::numbers::pi / 5.0;
    const double first = phase / 5.0;
    return first + period * std::ceil((now - first) / period + 1e-9);
}

struct TintCase {
    const char* name;
    std::string material;
    std::optional<Rgba> fixedTint; // otherwise the hue of the name's hash
    bool pulses;
};
void PrintTo(const TintCase& c, std::ostream* out) { *out << c.name; }


class RockTint : public testing::TestWithParam<TintCase> {};

// Samples three points at the rock's middle height: its centre, 6 pixels outside its left edge,
// and 60 pixels outside for the plain background. The middle one should lie under the pulse when
// it is large and show background when it is small.
TEST_P(RockTint, TintsTheRockAndPulsesOnlyForQuantanium)
{
    const TintCase& c = GetParam();
    // The tint multiplies the sheet's colours, so on a white sheet the pixel at the rock's centre
    // is the tint itself.
    const SurfacePtr white = UniformFrames(1, [](int) { return 255; });
    WorkingDir dir(white.get(), true);
    Headless app;
    app.screen->value = 5000;
    app.screen->quantity = 1;
    app.screen->material = c.material;
    Session session(app);

    // Seen on one frame drawn while the pulse was large and one while it was small.
    struct Look {
        // Growth of the pulse in the frame the three colours were read from.
        float d = -1.0f;
        Rgba rock, outside, background;
    };
    std::optional<Look> large, small;
    // The growth of the frame before this one. Pixels lag one frame behind, so they have to be
    // paired with this and not with the growth now.
    std::optional<float> previousD;
    constexpr int maxFrames = 2000;
    // An action is placed on every frame up to the limit, and those after both looks are found
    // return at once. Normally the run ends early through Quit(); the limit keeps it finite if an
    // end of the pulse is never seen.
    for (int frame = firstInputFrame; frame < firstInputFrame + maxFrames; ++frame) {
        session.At(frame, [&] {
            if (large && small)
                return;
            if (previousD) {
                const ImRect rock = session.Rock();
                const float y = rock.GetCenter().y;
                Look look{*previousD, session.PixelAt(rock.GetCenter().x, y), session.PixelAt(rock.Min.x - 6.0f, y),
                    session.PixelAt(rock.Min.x - 60.0f, y)};
                // The limits leave a margin around the ends of 0.16 and 0, since the clock also
                // advances by the frame's own time after it has been set.
                if (!large && look.d >= 0.1f)
                    large = look;
                if (!small && look.d <= 0.02f)
                    small = look;
                if (large && small)
                    session.scenario.Quit();
            }
            // Noted before the clock is moved below, because this frame was drawn at the old time.
            // In the other order the next action would pair its pixels with the wrong growth.
            previousD = PulseGrowth();
            // The toolkit's clock moves on to the pulse's next crest, then to its next trough,
            // rather than being waited for: 0.8 s of frames for each case otherwise.
            ImGui::GetCurrentContext()->Time = NextPulsePhase(ImGui::GetTime(), (large ? 1.5 : 0.5) * std::numbers::pi);
        });
    }
    session.Play();

    ASSERT_TRUE(large && small) << "the pulse never reached both its ends in " << maxFrames << " frames";
    Rgba expectedRock;
    if (c.fixedTint) {
        expectedRock = *c.fixedTint;
    } else {
        // The hash modulo 360 is a hue in degrees: a name whose hash leaves 33 gets 33 / 360 =
        // 0.092. Saturation and brightness are the same for all names.
        const float hue = static_cast<float>(std::hash<std::string>{}(c.material) % 360) / 360.0f;
        float r, g, b;
        ImGui::ColorConvertHSVtoRGB(hue, 0.6f, 0.9f, r, g, b);
        expectedRock = ToPixel(r, g, b);
    }
    EXPECT_TRUE(Near(large->rock, expectedRock, 3))
        << "rock centre: expected " << Describe(expectedRock) << ", got " << Describe(large->rock);
    EXPECT_TRUE(Near(small->outside, small->background, 4))
        << "next to the rock while the pulse is small: expected the background " << Describe(small->background)
        << ", got " << Describe(small->outside);
    if (c.pulses) {
        // The pulse fades as it grows: its opacity is 0.5 - d, so 0.34 at the crest of 0.16. The
        // expected pixel is its colour laid over the background with that opacity.
        const Rgba expected = Blend(large->background, ToPixel(0.847f, 1.0f, 0.0f), 0.5f - large->d);
        EXPECT_TRUE(Near(large->outside, expected, 8))
            << "pulse beside the rock at d = " << large->d << ": expected " << Describe(expected) << ", got "
            << Describe(large->outside) << " (background " << Describe(large->background) << ")";
    } else {
        EXPECT_TRUE(Near(large->outside, large->background, 4))
            << "no pulse expected beside the rock at d = " << large->d << ": background "
            << Describe(large->background) << ", got " << Describe(large->outside);
    }
}

// The two special names have to match exactly. Another case or a trailing blank makes an ordinary
// name, tinted by its hash and without a pulse.
INSTANTIATE_TEST_SUITE_P(Screen, RockTint,
    testing::Values(TintCase{"Quantanium", "Quantanium", ToPixel(0.847f, 1.0f, 0.0f), true},
        TintCase{"Unknown", "Unknown", ToPixel(0.5f, 0.5f, 0.5f), false},
        TintCase{"HashedName", "Gold", std::nullopt, false},
        TintCase{"EmptyName", "", std::nullopt, false},
        TintCase{"QuantaniumInLowerCase", "quantanium", std::nullopt, false},
        TintCase{"QuantaniumWithTrailingBlank", "Quantanium ", std::nullopt, false},
        TintCase{"UnknownInLowerCase", "unknown", std::nullopt, false},
        TintCase{"UnknownWithTrailingBlank", "Unknown ", std::nullopt, false}),
    [](const testing::TestParamInfo<TintCase>& info) { return std::string(info.param.name); });

struct FrameCase {
    const char* name;
    double time;
    int frameCount;
    int expectedFrame;
};
void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.name; }


class RockFrame : public testing::TestWithParam<FrameCase> {};

// Each frame of the sheet has its own grey, so the grey at the rock's centre tells which frame was
// shown at the pinned time.
TEST_P(RockFrame, TwelveFramesASecondWrappingAround)
{
    const FrameCase& c = GetParam();
    // Steps of 15 keep sixteen frames apart, from 255 down to 30. After the tint halves them they
    // still differ by 7.5, so a tolerance of 3 cannot reach a neighbouring frame.
    const auto greyOf = [](int k) { return 255 - 15 * k; };
    const SurfacePtr sheet = UniformFrames(c.frameCount, greyOf);
    WorkingDir dir(sheet.get(), true);
    Headless app;
    // Loaded by hand, so the number of frames can be asserted before anything is played; otherwise
    // the sheet would wait for the result view.
    app.screen->LoadRock();
    ASSERT_EQ(app.screen->frames.size(), static_cast<size_t>(c.frameCount));
    app.screen->value = 5000;
    app.screen->quantity = 1;
    app.screen->material = "Unknown";
    Session session(app);
    session.pinnedTime = c.time;
    Rgba seen;
    // Two frames in, so the frame read back was certainly drawn with the pinned clock.
    session.At(firstInputFrame + 2, [&] { seen = session.PixelAt(session.Rock().GetCenter().x, session.Rock().GetCenter().y); });
    session.Play();

    // "Unknown" halves every channel of the grey frame.
    int best = -1;
    // Larger than any possible distance between two greys, so the first frame compared becomes the
    // best so far.
    int bestDistance = 1 << 30;
    for (int k = 0; k < c.frameCount; ++k) {
        const int distance = std::abs(seen.g - static_cast<int>(std::lround(greyOf(k) * 0.5)));
        if (distance < bestDistance) {
            best = k;
            bestDistance = distance;
        }
    }
    EXPECT_EQ(best, c.expectedFrame) << "at time " << c.time << " the rock centre was " << Describe(seen);
    EXPECT_LE(bestDistance, 3) << "the rock centre " << Describe(seen) << " matches no frame well";
}

// The frame is the time times 12, rounded down, modulo the number of frames: 0.05 s gives 0.6, so
// 0; 0.25 s gives 3; 1 s gives 12, which is 2 among five frames; 2 s gives 24, which is 8 among
// sixteen.
INSTANTIATE_TEST_SUITE_P(Screen, RockFrame,
    testing::Values(FrameCase{"Start", 0.0, 5, 0}, FrameCase{"FirstTwelfthStillFrameZero", 0.05, 5, 0},
        FrameCase{"QuarterSecond", 0.25, 5, 3}, FrameCase{"OneSecondIsFrameTwelve", 1.0, 16, 12},
        FrameCase{"OneSecondWrapsAroundFiveFrames", 1.0, 5, 2}, FrameCase{"TwoSecondsWrapsSixteen", 2.0, 16, 8}),
    [](const testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The material hash and its hue.

TEST(MaterialHash, EqualsTheStandardLibraryStringHash)
{
    // The lengths cover 0 to 8 bytes one by one and go on past 16, so short rests and whole blocks
    // are both met. The name with an embedded zero gives its length, as it would end at the zero
    // otherwise. The bytes above 0x7f would show up a mix-up of signed and unsigned characters.
    const std::vector<std::string> names = {"", "a", "ab", "abc", "Gold", "Iron!", "Silver", "Unknown",
        "Quantan", "Goldrock", "Quantanium", "Quantanium ", "Sixteen bytes!!!", "Seventeen bytes!!",
        std::string("nul\0byte", 8), "\xc3\x89meraude", "\xff\xfe\x80\x81\x90\xa0\xb0\xc0\xd0",
        std::string(100, 'x')};
    for (const std::string& name : names)
        EXPECT_EQ(MaterialHash(name), std::hash<std::string>{}(name)) << "name of " << name.size() << " bytes: "
                                                                       << name;
}

// The test above compares two functions with each other; this one ties the result to fixed hues,
// so a change that altered both alike would still be noticed.
TEST(MaterialHash, HuesOfTheEmptyNameAndAbc)
{
    EXPECT_EQ(MaterialHash("") % 360, 150u);
    EXPECT_EQ(MaterialHash("abc") % 360, 33u);
}

// ---------------------------------------------------------------------------------------------
// Assets: a missing sheet, and how a sheet is cut into frames.

TEST(SpriteSheet, MissingSheetIsLoggedAndNoRockIsDrawn)
{
    // Neither the sheet nor the font is put in the directory, so both lookups fail in the one run.
    WorkingDir dir(nullptr, false);
    // Has to start before the screen is created, because the missing font is logged while it
    // starts up.
    SdlLogCapture log;
    Headless app;
    const std::string loggedAtStart = log.Joined();
    EXPECT_NE(loggedAtStart.find("Orbitron-Bold.ttf"), std::string::npos)
        << "the SDL log should name the font, it holds:\n" << loggedAtStart;

    // Quantanium is chosen because it would show a pulse as well as a rock, so both are checked to
    // be absent.
    app.screen->value = 5000;
    app.screen->quantity = 1;
    app.screen->material = "Quantanium";
    Session session(app);
    bool resultView = false;
    int differing = -1;
    Rgba background;
    session.At(firstInputFrame + 6, [&] {
        resultView = session.ResultViewDrawn();
        ImRect area = session.Rock();
        // Adds 24 pixels on every side, where the pulse would spread beyond the rock. The
        // background is then taken 10 pixels further left, at the same height.
        area.Expand(24.0f);
        background = session.PixelAt(area.Min.x - 10.0f, area.GetCenter().y);
        const Capture pixels = session.Read(area);
        ASSERT_TRUE(pixels.Complete()) << SDL_GetError();
        differing = pixels.Count([&](const Rgba& p) { return !Near(p, background, 3); });
    });
    session.Play();

    EXPECT_TRUE(resultView) << "the result view should still be drawn";
    EXPECT_TRUE(app.screen->frames.empty());
    // The sheet is looked for when the result view first shows.
    const std::string logged = log.Joined();
    EXPECT_NE(logged.find("rocks.png"), std::string::npos) << "the SDL log should name the sheet, it holds:\n"
                                                           << logged;
    // The starting value of -1 also fails here, so a capture that came back incomplete does not
    // count as an empty area.
    EXPECT_EQ(differing, 0) << "where the rock and its pulse would stand only the background "
                            << Describe(background) << " should show";
}

// `frames` is the number expected from a width divided by 128 and rounded up; the height does not
// change it.
struct SheetCase {
    const char* name;
    int width;
    int height;
    int frames;
};
void PrintTo(const SheetCase& c, std::ostream* out) { *out << c.name; }


class SheetCutting : public testing::TestWithParam<SheetCase> {};

// Every sheet pixel is opaque and names its place, so a frame pixel shows where it came from.
Rgba SheetPixel(int x, int y)
{
    // Red and green hold the low bytes of the position, and blue tells the blocks of 256 columns
    // apart: column 300 gives red 44 and blue 96. This works up to column 1023 and row 255, and no
    // sheet pixel equals the zeroed filling.
    return Rgba{x & 0xff, y & 0xff, 32 + 64 * (x >> 8), 255};
}

// A frame texture copied unchanged onto a cleared target and read back.
std::vector<Rgba> ReadFrame(SDL_Renderer* renderer, SDL_Texture* frame)
{
    // As large as a frame, so the copy is one to one and no scaling changes a pixel.
    SDL_Texture* target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, 128, 128);
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    SDL_GetTextureBlendMode(frame, &mode);
    // With blending on, transparent pixels would take the target's colour, and their own values
    // would be lost. The frame belongs to the screen, so its former mode is put back afterwards.
    SDL_SetTextureBlendMode(frame, SDL_BLENDMODE_NONE);
    SDL_SetRenderTarget(renderer, target);
    // Differs from zero in every channel, so a pixel the copy did not cover cannot pass for the
    // zeroed filling.
    SDL_SetRenderDrawColor(renderer, 1, 2, 3, 4);
    SDL_RenderClear(renderer);
    SDL_RenderTexture(renderer, frame, nullptr, nullptr);
    // Reads from the current target, so it has to come before the target is set back to the window
    // and destroyed.
    SDL_Surface* raw = SDL_RenderReadPixels(renderer, nullptr);
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_SetTextureBlendMode(frame, mode);
    SDL_DestroyTexture(target);
    return TakePixels(raw);
}

TEST_P(SheetCutting, CutsSquareFramesLeftToRightAndZeroesTheRest)
{
    const SheetCase& c = GetParam();
    const SurfacePtr sheet = MakeSheet(c.width, c.height, SheetPixel);
    WorkingDir dir(sheet.get(), false);
    Headless app;
    // Creating the screen loads nothing yet; LoadRock() is called directly here, so no frames have
    // to be played.
    EXPECT_TRUE(app.screen->frames.empty()) << "the sheet should wait for the result view";
    app.screen->LoadRock();
    // Asserted because the loop below indexes the frames up to the expected number.
    ASSERT_EQ(app.screen->frames.size(), static_cast<size_t>(c.frames));

    for (int k = 0; k < c.frames; ++k) {
        SDL_Texture* frame = app.screen->frames[k];
        float w = 0.0f, h = 0.0f;
        ASSERT_TRUE(SDL_GetTextureSize(frame, &w, &h));
        EXPECT_EQ(w, 128.0f) << "frame " << k;
        EXPECT_EQ(h, 128.0f) << "frame " << k;
        const std::vector<Rgba> pixels = ReadFrame(app.engine->renderer, frame);
        ASSERT_EQ(pixels.size(), 128u * 128u) << SDL_GetError();
        int wrong = 0;
        std::string firstWrong;
        for (int y = 0; y < 128; ++y) {
            for (int x = 0; x < 128; ++x) {
                const int sx = 128 * k + x;
                // Maps a frame pixel back to the sheet. In the 300 by 100 sheet frame 2 starts at
                // column 256, so its columns 0 to 43 and rows 0 to 99 come from the sheet, and all
                // else has to be transparent black.
                const Rgba expected = (sx < c.width && y < c.height) ? SheetPixel(sx, y) : Rgba{0, 0, 0, 0};
                const Rgba& got = pixels[static_cast<size_t>(y) * 128 + static_cast<size_t>(x)];
                if (got.r != expected.r || got.g != expected.g || got.b != expected.b || got.a != expected.a) {
                    // Keeps the place and colours of the first wrong pixel and just counts the
                    // rest, so a bad frame gives one message instead of up to 16384.
                    if (wrong++ == 0)
                        firstWrong = "at (" + std::to_string(x) + ", " + std::to_string(y) + ") expected " +
                                     Describe(expected) + ", got " + Describe(got);
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "frame " << k << " has " << wrong << " wrong pixels, first " << firstWrong;
    }
}

// 300 columns make two full frames and one of 44 columns. The sheet of 200 rows keeps rows 0 to
// 127 and drops the others. A single pixel still makes a whole frame, zero everywhere but in its
// corner.
INSTANTIATE_TEST_SUITE_P(Screen, SheetCutting,
    testing::Values(SheetCase{"RemainderIsOneMoreFrame", 300, 100, 3}, SheetCase{"TallSheetKeepsTopRows", 256, 200, 2},
        SheetCase{"OnePixel", 1, 1, 1}),
    [](const testing::TestParamInfo<SheetCase>& info) { return std::string(info.param.name); });

} // namespace
