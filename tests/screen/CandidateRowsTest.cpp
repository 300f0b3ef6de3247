// The candidate rows of the result view and the outlier line of a recording, played headless
// through the real frame loop: the rows a scan value gets, a click on one, the muted near misses,
// the rows after a drop and an undo, and the warning that a recorded sample lies far from its
// material's unit.
#include "support/Patterns.h"
#include "support/UiHarness.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using namespace minaura;
using namespace minaura::test;

namespace {

// Forwards to a Scenario, pinning the animation clock so every frame shows the same rock frame,
// and notes where the screen starts drawing, which is where the rock stands.
struct Pinned {
    Scenario& scenario;
    int32_t& value;
    double& time;
    std::string& material;
    int32_t& quantity;
    Database& database;
    ImVec2 start;
    float avail = 0.0f;

    explicit Pinned(Scenario& s)
        : scenario(s), value(s.value), time(s.time), material(s.material), quantity(s.quantity), database(s.database)
    {
    }
    void RenderResult()
    {
        time = 0.0;
        start = ImGui::GetCursorScreenPos();
        avail = ImGui::GetContentRegionAvail().x;
        scenario.RenderResult();
    }
    // The screen sees events first, as in the program: Enter goes on to the material field.
    bool HandleEvent(const SDL_Event& event) { return scenario.HandleEvent(event); }
    void Play(Engine& engine, int lastFrame)
    {
        scenario.noAutoQuit = true;
        scenario.At(lastFrame + 4, [this] { scenario.Quit(); });
        engine.Run(*this);
    }
    // The middle of the rock, in window pixels.
    SDL_Rect RockCentre() const
    {
        const float left = ImGui::GetWindowPos().x + (avail - 256.0f) * 0.5f;
        return SDL_Rect{static_cast<int>(left) + 98, static_cast<int>(start.y) + 98, 60, 60};
    }
};

struct Mean {
    double r = 0, g = 0, b = 0;
};
Mean MeanOf(const std::vector<Rgba>& pixels)
{
    Mean m;
    for (const Rgba& p : pixels) {
        m.r += p.r;
        m.g += p.g;
        m.b += p.b;
    }
    const double n = pixels.empty() ? 1.0 : double(pixels.size());
    return Mean{m.r / n, m.g / n, m.b / n};
}

// A candidate row as the frame presented last showed it.
struct RowShown {
    std::string text;
    bool match = false; // written in the text colour; a near miss is muted
    bool held = false;  // highlighted, as the row the fields hold
    ImVec2 centre;
    ImU32 colour = 0;
};

// How a colour drawn with its alpha over `under` comes out.
Rgba Over(const ImVec4& colour, const Rgba& under)
{
    const auto mix = [&](float c, int u) { return int(std::lround(c * colour.w * 255.0f + float(u) * (1.0f - colour.w))); };
    return Rgba{mix(colour.x, under.r), mix(colour.y, under.g), mix(colour.z, under.b), 255};
}

int Distance(const Rgba& a, const Rgba& b)
{
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// A column of the panel left of every item, which a selectable's reach of half the item spacing
// beyond its row does not touch either.
int PanelEdge()
{
    const ImGuiStyle& style = ImGui::GetStyle();
    return static_cast<int>((style.WindowPadding.x - style.ItemSpacing.x * 0.5f) * 0.5f);
}

// The rows, "4x Gold  0.00 %", left to right. Whether a row is highlighted is read from its
// background beside the text: the row's faint frame over the panel, with or without the
// highlight over that. Only right while the mouse rests on none of them.
std::vector<RowShown> CandidateRowsShown(const Scenario& scenario)
{
    static const std::string label("[0-9]+x .+  [0-9]+\\.[0-9]{2} %");
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImU32 text = ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_Text]);
    std::vector<RowShown> rows;
    for (const TextRun& run : scenario.shown.Runs()) {
        if (!test::MatchesWhole(run.text, label))
            continue;
        const int y = static_cast<int>(run.Centre().y);
        const Rgba panel = scenario.Pixel(PanelEdge(), y);
        const Rgba plain = Over(style.Colors[ImGuiCol_FrameBg], panel);
        const Rgba highlighted = Over(style.Colors[ImGuiCol_Header], plain);
        const Rgba beside = scenario.Pixel(static_cast<int>(run.min.x) - 3, y);
        rows.push_back(RowShown{run.text, run.colour == text, Distance(beside, highlighted) < Distance(beside, plain), run.Centre(),
            run.colour});
    }
    std::sort(rows.begin(), rows.end(), [](const RowShown& a, const RowShown& b) { return a.centre.x < b.centre.x; });
    return rows;
}

std::vector<std::string> Texts(const std::vector<RowShown>& rows)
{
    std::vector<std::string> texts;
    for (const RowShown& row : rows)
        texts.push_back(row.text);
    return texts;
}

// Gold at 3000 a unit and Iron at 2000 both explain 12000 exactly; a click on the second row takes
// its quantity and material, and the rock turns to its tint.
TEST(CandidateRows, TwoMatchesShowBothAndAClickTakesTheSecond)
{
    Headless app;
    Seed(app.screen->database, {{1, 9000, 3, "Gold"}, {2, 4000, 2, "Iron"}});
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    Pinned pinned(scenario);
    std::vector<RowShown> before;
    std::string drawnBefore;
    std::optional<TextRun> summary;
    std::vector<Rgba> rockBefore, rockAfter;
    int32_t quantityAfter = 0;
    std::string materialAfter;
    std::vector<RowShown> after;
    int frame = firstInputFrame;
    scenario.At(frame, [&] { scenario.Keys({SDLK_1, SDLK_2, SDLK_0, SDLK_0, SDLK_0}); });
    // The toolkit takes queued input one event a frame, so the keys take a while to pass.
    scenario.At(frame += 12, [&] {
        before = CandidateRowsShown(scenario);
        summary = scenario.shown.Find("2 materials match");
        drawnBefore = scenario.drawn;
        ASSERT_EQ(before.size(), 2u) << drawnBefore;
        scenario.Click(before[1].centre);
    });
    // The rock of the frame before the click, read once it has been presented; then the mouse
    // leaves the rows, so their highlight shows the fields and not the hover.
    scenario.At(frame + 1, [&] { rockBefore = scenario.Area(pinned.RockCentre()); });
    scenario.At(frame + 2, [&] {
        scenario.MouseMove(ImVec2(float(PanelEdge()), before.empty() ? 0.0f : before.back().centre.y));
    });
    scenario.At(frame += 8, [&] {
        quantityAfter = app.screen->quantity;
        materialAfter = app.screen->material;
        after = CandidateRowsShown(scenario);
    });
    scenario.At(frame + 1, [&] { rockAfter = scenario.Area(pinned.RockCentre()); });
    pinned.Play(*app.engine, frame + 1);

    ASSERT_EQ(before.size(), 2u);
    const std::vector<std::string> texts = {before[0].text, before[1].text};
    EXPECT_TRUE((texts == std::vector<std::string>{"4x Gold  0.00 %", "6x Iron  0.00 %"}) ||
                (texts == std::vector<std::string>{"6x Iron  0.00 %", "4x Gold  0.00 %"}))
        << "rows: " << texts[0] << " / " << texts[1];
    EXPECT_NE(drawnBefore.find(before[0].text), std::string::npos) << drawnBefore;
    EXPECT_NE(drawnBefore.find(before[1].text), std::string::npos) << drawnBefore;
    EXPECT_TRUE(summary) << "the line under the rock reads \"2 materials match\"";
    EXPECT_NE(drawnBefore.find("2 materials match"), std::string::npos) << drawnBefore;
    EXPECT_TRUE(before[0].held && !before[1].held) << "the predicted row is the highlighted one";
    EXPECT_TRUE(before[0].match && before[1].match);

    // The prediction took the first row; the click took the second.
    const bool secondIsIron = before[1].text.starts_with("6x Iron");
    EXPECT_EQ(materialAfter, secondIsIron ? "Iron" : "Gold");
    EXPECT_EQ(quantityAfter, secondIsIron ? 6 : 4);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_TRUE(!after[0].held && after[1].held) << "the highlight follows the fields";

    // The same rock frame, tinted first by one material and then by the other: the ratio of the
    // colours is the ratio of the tints, channel by channel.
    ASSERT_FALSE(rockBefore.empty());
    ASSERT_FALSE(rockAfter.empty());
    const Mean m0 = MeanOf(rockBefore);
    const Mean m1 = MeanOf(rockAfter);
    const ImVec4 t0 = MaterialTint(secondIsIron ? "Gold" : "Iron");
    const ImVec4 t1 = MaterialTint(secondIsIron ? "Iron" : "Gold");
    const double measured[3][2] = {{m0.r, m1.r}, {m0.g, m1.g}, {m0.b, m1.b}};
    const float tints[3][2] = {{t0.x, t1.x}, {t0.y, t1.y}, {t0.z, t1.z}};
    int compared = 0;
    for (int c = 0; c < 3; ++c) {
        if (tints[c][0] < 0.3f || tints[c][1] < 0.3f || measured[c][0] < 20.0)
            continue;
        ++compared;
        EXPECT_NEAR(measured[c][1] / measured[c][0], double(tints[c][1] / tints[c][0]), 0.12)
            << "channel " << c << ": the rock should change from one tint to the other";
    }
    EXPECT_GE(compared, 1);
    EXPECT_GT(std::fabs(m1.r - m0.r) + std::fabs(m1.g - m0.g) + std::fabs(m1.b - m0.b), 20.0)
        << "the rock's colour should change";
}

// Nothing within the match limit: the rows are near misses, and one line names the nearest.
// Gold at 3000 a unit and Iron at 4001 both explain 12000; the prediction takes the exact 4x Gold
// (Iron's unit lies a little off so the choice never hangs on the order of the profiles). A click
// on "3x Iron", then Enter outside the fields and Enter in the material field, records what the
// fields show: the Enter that goes on to the material does not predict over the choice.
TEST(CandidateRows, AChosenRowSurvivesEnterAndIsRecorded)
{
    Headless app;
    Seed(app.screen->database, {{1, 9000, 3, "Gold"}, {2, 8002, 2, "Iron"}});
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    Pinned pinned(scenario);
    std::vector<RowShown> rows;
    int32_t quantityPredicted = 0;
    int32_t quantityAfterEnter = 0;
    std::string materialAfterEnter;
    bool materialActive = false;
    int frame = firstInputFrame;
    scenario.At(frame, [&] { scenario.Keys({SDLK_1, SDLK_2, SDLK_0, SDLK_0, SDLK_0}); });
    scenario.At(frame += 12, [&] {
        rows = CandidateRowsShown(scenario);
        quantityPredicted = app.screen->quantity;
        const auto iron = std::ranges::find_if(rows, [](const RowShown& r) { return r.text.starts_with("3x Iron"); });
        ASSERT_NE(iron, rows.end()) << "rows: " << testing::PrintToString(Texts(rows));
        scenario.Click(iron->centre);
    });
    scenario.At(frame += 6, [&] { scenario.Key(SDLK_RETURN, SDL_SCANCODE_RETURN); });
    scenario.At(frame += 6, [&] {
        quantityAfterEnter = app.screen->quantity;
        materialAfterEnter = app.screen->material;
        materialActive = ImGui::GetActiveID() == ImGui::GetID("##material");
        scenario.Key(SDLK_RETURN, SDL_SCANCODE_RETURN);
    });
    pinned.Play(*app.engine, frame + 6);

    ASSERT_EQ(Texts(rows).size(), 2u) << testing::PrintToString(Texts(rows));
    EXPECT_EQ(quantityPredicted, 4) << "the prediction took 4x Gold";
    EXPECT_EQ(quantityAfterEnter, 3) << "the first Enter kept the chosen quantity";
    EXPECT_EQ(materialAfterEnter, "Iron") << "the first Enter kept the chosen material";
    EXPECT_TRUE(materialActive) << "the first Enter goes on to the material field";
    std::vector<std::string> recorded;
    for (const auto& [id, sample] : app.screen->database.samples)
        if (id != 1 && id != 2)
            recorded.push_back(std::to_string(sample.value) + " " + std::to_string(sample.quantity) + " " + sample.material);
    EXPECT_EQ(recorded, std::vector<std::string>{"12000 3 Iron"}) << "expected 12000 3 Iron, got "
                                                                   << testing::PrintToString(recorded);
}

TEST(CandidateRows, NearMissesAreMutedAndTheNearestIsNamed)
{
    Headless app;
    Seed(app.screen->database, {{1, 9000, 3, "Gold"}, {2, 4002, 2, "Iron"}, {3, 2700, 1, "Copper"}});
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    std::vector<RowShown> rows;
    std::optional<TextRun> summary;
    std::string drawn;
    int frame = firstInputFrame;
    scenario.At(frame, [&] { scenario.Keys({SDLK_1, SDLK_2, SDLK_5, SDLK_0, SDLK_0}); });
    scenario.At(frame += 12, [&] {
        rows = CandidateRowsShown(scenario);
        summary = scenario.shown.Find("nearest: 6x Iron, 4.1 % off");
        drawn = scenario.drawn;
    });
    scenario.Play();

    EXPECT_EQ(Texts(rows), (std::vector<std::string>{"6x Iron  4.11 %", "4x Gold  4.17 %", "5x Copper  7.41 %"}));
    const ImU32 muted = ImGui::ColorConvertFloat4ToU32(ImVec4(0.6f, 0.6f, 0.6f, 1.0f));
    for (const RowShown& row : rows) {
        EXPECT_FALSE(row.match) << row.text;
        EXPECT_FALSE(row.held) << row.text << ": the fields hold the Unknown prediction";
        EXPECT_EQ(row.colour, muted) << row.text << " is a near miss, written muted";
    }
    EXPECT_TRUE(summary) << "the line under the rock names the nearest";
    EXPECT_NE(drawn.find("nearest: 6x Iron, 4.1 % off"), std::string::npos) << drawn;
    EXPECT_EQ(app.screen->material, "Unknown") << "the rows do not change the prediction";
}

// While 12000 shows, another instance deletes Gold, and a file dropped now brings Iron of the same
// unit: after the drop's save, which takes in the deletion, the number of samples, of materials and
// the sum of unit values are what they were. The rows follow in the frame of the drop, and again in
// the frame of the undo that takes the import back.
TEST(CandidateRows, ADropOrAnUndoUpdatesTheRowsInItsFrame)
{
    Headless app;
    SaveEarlierRun(app, {{1, 9000, 3, "Gold"}});
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    const std::filesystem::path iron = app.storage.dir.path / "iron.txt";
    WriteFile(iron, "2 9000 3 Iron\n");
    std::string beforeDrop, afterDrop, afterUndo;
    size_t samplesAfterDrop = 0;
    int frame = firstInputFrame;
    scenario.At(frame, [&] { scenario.Keys({SDLK_1, SDLK_2, SDLK_0, SDLK_0, SDLK_0}); });
    scenario.At(frame += 12, [&] {
        beforeDrop = scenario.drawn;
        // The other instance's save, as data.txt shows it: Gold is gone.
        WriteFile(app.storage.DataFile(), "");
        scenario.Drop(iron.string());
    });
    scenario.At(frame += 1, [&] {
        afterDrop = scenario.drawn;
        samplesAfterDrop = app.screen->database.samples.size();
        scenario.UndoKeys();
    });
    scenario.At(frame += 1, [&] { afterUndo = scenario.drawn; });
    scenario.Play();

    EXPECT_NE(beforeDrop.find("4x Gold  0.00 %"), std::string::npos) << beforeDrop;
    EXPECT_EQ(samplesAfterDrop, 1u) << "the save after the drop should take in the deletion of Gold";
    EXPECT_NE(afterDrop.find("4x Iron  0.00 %"), std::string::npos) << "the frame of the drop drew:\n" << afterDrop;
    EXPECT_EQ(afterDrop.find("4x Gold"), std::string::npos) << "the frame of the drop drew:\n" << afterDrop;
    EXPECT_EQ(afterUndo.find("4x Iron"), std::string::npos) << "the frame of the undo drew:\n" << afterUndo;
    EXPECT_TRUE(app.screen->database.samples.empty());
}

// A sample of Gold at 2710 a unit, when Gold's three samples say 3000: recorded, with a warning.
TEST(OutlierLine, RecordingFarFromTheUnitSaysSoInTheWarningTone)
{
    Headless app;
    Seed(app.screen->database, {{1, 9000, 3, "Gold"}, {2, 6000, 2, "Gold"}, {3, 3000, 1, "Gold"}});
    app.screen->value = 5420;
    app.screen->quantity = 2;
    app.screen->material = "Gold";
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    std::string drawn;
    int warm = 0;
    int frame = firstInputFrame;
    scenario.At(frame, [&] { scenario.Click(ImGui::GetItemRectMin().x + 20.0f, ImGui::GetItemRectMin().y + 5.0f); });
    scenario.At(frame += 4, [&] { drawn = scenario.drawn; });
    scenario.At(frame + 1, [&] {
        // Pixels of the warning tone in the window: the feedback line is the only thing in it.
        const std::vector<Rgba> pixels = scenario.Area(SDL_Rect{0, 0, 480, 700});
        for (const Rgba& p : pixels)
            warm += p.r > 200 && p.g > 140 && p.g < 200 && p.b < 90;
    });
    {
        StderrCapture quiet;
        scenario.Play();
    }

    EXPECT_EQ(app.screen->database.samples.size(), 4u) << "an outlier is recorded all the same";
    const std::string line = "Saved 2x Gold (5420): unit 2710 is 9.7 % below Gold's 3000";
    EXPECT_NE(drawn.find(line), std::string::npos) << "expected \"" << line << "\", drew:\n" << drawn;
    EXPECT_GT(warm, 30) << "the line should be drawn in the warning tone";
}

TEST(OutlierLine, SamplesNearTheUnitOrOfAYoungMaterialSaveQuietly)
{
    struct Case {
        std::vector<Database::Sample> before;
        int32_t value;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {{{1, 9000, 3, "Gold"}, {2, 6000, 2, "Gold"}, {3, 3000, 1, "Gold"}}, 6020, "Saved 2x Gold (6020)\n"},
        {{{1, 9000, 3, "Gold"}, {2, 6000, 2, "Gold"}}, 5420, "Saved 2x Gold (5420)\n"},
    };
    for (const Case& c : cases) {
        Headless app;
        Seed(app.screen->database, c.before);
        app.screen->value = c.value;
        app.screen->quantity = 2;
        app.screen->material = "Gold";
        Scenario scenario(*app.engine, *app.screen);
        scenario.captureDrawn = true;
        std::string drawn;
        scenario.At(firstInputFrame, [&] { scenario.Click(ImGui::GetItemRectMin().x + 20.0f, ImGui::GetItemRectMin().y + 5.0f); });
        scenario.At(firstInputFrame + 4, [&] { drawn = scenario.drawn; });
        {
            StderrCapture quiet;
            scenario.Play();
        }
        EXPECT_NE(drawn.find(c.expected), std::string::npos) << "expected the plain line \"" << c.expected << "\", drew:\n" << drawn;
    }
}

} // namespace
