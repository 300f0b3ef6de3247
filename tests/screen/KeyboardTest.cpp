// The window from the keyboard alone, played headless through the real frame loop: Tab and
// Shift+Tab walk the value field, the keypad, the candidate rows, the quantity and material fields
// and "Add" with a focus frame drawn, Space and Enter take the item walked to, Escape and a click
// give the keys back to the value, and Alt+1 to Alt+3 take a candidate row, near misses included.
#include "support/UiHarness.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <string>
#include <vector>

using namespace minaura;
using namespace minaura::test;

namespace {

// Where the keyboard walk stands after a frame: the texts drawn inside its item (in the frame
// presented last, whose layout the walk's rectangle still fits), or nothing when it stands on none.
struct Focus {
    bool onItem = false;   // the walk stands on an item, its frame showing
    bool editing = false;  // a text field is being edited
    std::string text;      // what the item reads
    ImRect rect;           // the item, in window pixels
};

Focus FocusOf(const Scenario& scenario)
{
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    Focus focus;
    focus.onItem = WalkOnItem();
    focus.editing = g.ActiveId != 0;
    if (!g.NavWindow || g.NavId == 0)
        return focus;
    focus.rect = ImGui::WindowRectRelToAbs(g.NavWindow, g.NavWindow->NavRectRel[g.NavLayer]);
    for (const TextRun& run : scenario.shown.Runs())
        if (focus.rect.Contains(run.Centre()))
            focus.text += (focus.text.empty() ? "" : " ") + run.text;
    return focus;
}

// Pixels of the focus frame's colour in a band a few pixels wide around `rect`: the toolkit draws
// its frame just outside the item.
int FocusFramePixels(const Scenario& scenario, const ImRect& rect)
{
    const ImVec4 c = ImGui::GetStyle().Colors[ImGuiCol_NavCursor];
    const Rgba want{int(std::lround(c.x * 255)), int(std::lround(c.y * 255)), int(std::lround(c.z * 255)), 255};
    const SDL_Rect band{int(rect.Min.x) - 6, int(rect.Min.y) - 6, int(rect.GetWidth()) + 12, int(rect.GetHeight()) + 12};
    int count = 0;
    for (const Rgba& p : scenario.Area(band))
        count += std::abs(p.r - want.r) + std::abs(p.g - want.g) + std::abs(p.b - want.b) < 40;
    return count;
}

void Tab(Scenario& scenario, bool shift = false)
{
    scenario.KeyDown(SDLK_TAB, SDL_SCANCODE_TAB, shift ? SDL_KMOD_LSHIFT : SDL_KMOD_NONE);
    scenario.KeyUp(SDLK_TAB, SDL_SCANCODE_TAB);
}

std::vector<std::string> Recorded(const Database& database, uint64_t seeds)
{
    std::vector<std::string> recorded;
    for (const auto& [id, sample] : database.samples)
        if (id > seeds)
            recorded.push_back(std::to_string(sample.value) + " " + std::to_string(sample.quantity) + " " + sample.material);
    return recorded;
}

// 12000 typed with Gold at 3000 and Iron at 2000 a unit (the prediction takes the first row): Tab
// walks from the value field through the eleven keypad buttons to both candidate rows, Space takes
// the second, and on through the
// quantity and material fields to "Add", whose Enter records what the fields
// show. Shift+Tab walks back. Every item walked to shows the focus frame; the quantity's "-" and
// "+" are left to the arrows.
TEST(KeyboardWalk, TabReachesTheRowsAndAddAndSpaceAndEnterTakeThem)
{
    Headless app;
    Seed(app.screen->database, {{1, 9000, 3, "Gold"}, {2, 4000, 2, "Iron"}});
    Scenario scenario(*app.engine, *app.screen);
    std::vector<Focus> walked; // after each Tab
    std::vector<int> framePixels;
    Focus home, afterShiftTab, afterSpace;
    int32_t quantityAfterSpace = 0;
    std::string materialAfterSpace;
    int frame = firstInputFrame;
    scenario.At(frame, [&] { scenario.Keys({SDLK_1, SDLK_2, SDLK_0, SDLK_0, SDLK_0}); });
    scenario.At(frame += 12, [&] { home = FocusOf(scenario); });
    // value field, 7 8 9 4 5 6 1 2 3 0 Clear, two rows; a key after one that moves the focus
    // waits until the focus has settled (up to three frames), so each Tab is looked at six later
    for (int i = 0; i < 14; ++i) {
        scenario.At(frame += 1, [&] { Tab(scenario); });
        scenario.At(frame += 6, [&] { walked.push_back(FocusOf(scenario)); });
        scenario.At(frame += 1, [&] { framePixels.push_back(FocusFramePixels(scenario, walked.back().rect)); });
    }
    scenario.At(frame += 1, [&] { scenario.Key(SDLK_SPACE, SDL_SCANCODE_SPACE); });
    scenario.At(frame += 6, [&] {
        afterSpace = FocusOf(scenario);
        quantityAfterSpace = app.screen->quantity;
        materialAfterSpace = app.screen->material;
    });
    // quantity, material, Add
    for (int i = 0; i < 3; ++i) {
        scenario.At(frame += 1, [&] { Tab(scenario); });
        scenario.At(frame += 6, [&] { walked.push_back(FocusOf(scenario)); });
        scenario.At(frame += 1, [&] { framePixels.push_back(FocusFramePixels(scenario, walked.back().rect)); });
    }
    scenario.At(frame += 1, [&] { Tab(scenario, true); });
    scenario.At(frame += 6, [&] { afterShiftTab = FocusOf(scenario); });
    scenario.At(frame += 1, [&] { Tab(scenario); });
    scenario.At(frame += 4, [&] { scenario.Key(SDLK_RETURN, SDL_SCANCODE_RETURN); });
    scenario.Play(8);

    EXPECT_FALSE(home.onItem) << "before any Tab the keys belong to the value";
    ASSERT_EQ(walked.size(), 17u);
    std::vector<std::string> texts;
    for (const Focus& f : walked)
        texts.push_back(f.text);
    // The two rows in the order they were ranked (the materials tie); Space took the second.
    const std::string second = texts[13];
    const bool ironSecond = second == "6x Iron  0.00 %";
    const std::string quantity = ironSecond ? "6" : "4";
    const std::string material = ironSecond ? "Iron" : "Gold";
    const std::vector<std::string> expected = {"12000", "7", "8", "9", "4", "5", "6", "1", "2", "3", "0", "Clear",
        ironSecond ? "4x Gold  0.00 %" : "6x Iron  0.00 %", second, quantity, material, "Add"};
    EXPECT_EQ(texts, expected) << "the items Tab walked to, in order";
    for (size_t i = 0; i < walked.size(); ++i) {
        const bool field = i == 0 || i == 14 || i == 15;
        EXPECT_EQ(walked[i].editing, field) << texts[i] << (field ? " is a field, edited once walked to" : " is not edited");
        if (!field) {
            EXPECT_TRUE(walked[i].onItem) << texts[i];
            EXPECT_GT(framePixels[i], 20) << "a focus frame should show around " << texts[i];
        }
    }
    EXPECT_EQ(std::to_string(quantityAfterSpace), quantity) << "Space on the second row takes its quantity";
    EXPECT_EQ(materialAfterSpace, material) << "Space on the second row takes its material";
    EXPECT_EQ(afterSpace.text, second) << "the walk stays on the row it took";
    EXPECT_EQ(afterShiftTab.text, material) << "Shift+Tab from Add goes back to the material field";
    EXPECT_TRUE(afterShiftTab.editing);
    EXPECT_EQ(Recorded(app.screen->database, 2), std::vector<std::string>{"12000 " + quantity + " " + material})
        << "Enter on Add records what the fields show";
    EXPECT_EQ(app.screen->value, 0);
}

// The sample list is one stop of the walk: Enter goes into it, the arrows move in it, Space opens
// a material, and Escape gives the keys back to the value, which it leaves as it was; a click in
// the list followed by Tab starts the walk again at the value field.
TEST(KeyboardWalk, TheListIsEnteredWithEnterAndLeftWithEscapeOrTab)
{
    Headless app;
    Seed(app.screen->database, {{1, 9000, 3, "Gold"}, {2, 4000, 2, "Iron"}});
    Scenario scenario(*app.engine, *app.screen);
    Focus onList, afterEscape, afterClickAndTab;
    bool goldOpen = false;
    int32_t valueAfterEscape = -1;
    int frame = firstInputFrame;
    scenario.At(frame, [&] { scenario.Keys({SDLK_2, SDLK_5}); });
    // value field, eleven keypad buttons, the list
    // Keys after one that moves the focus wait until the focus has settled (up to three frames),
    // so each key comes after the last one's effect, as a person's keys do.
    for (int i = 0; i < 13; ++i)
        scenario.At(frame += 5, [&] { Tab(scenario); });
    scenario.At(frame += 6, [&] { onList = FocusOf(scenario); });
    scenario.At(frame += 1, [&] { scenario.Key(SDLK_RETURN, SDL_SCANCODE_RETURN); });
    scenario.At(frame += 5, [&] { scenario.Key(SDLK_DOWN, SDL_SCANCODE_DOWN); });
    scenario.At(frame += 5, [&] { scenario.Key(SDLK_SPACE, SDL_SCANCODE_SPACE); });
    scenario.At(frame += 6, [&] {
        goldOpen = !scenario.List().Samples().empty();
        scenario.Key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    });
    scenario.At(frame += 6, [&] {
        afterEscape = FocusOf(scenario);
        valueAfterEscape = app.screen->value;
        scenario.Keys({SDLK_0});
    });
    scenario.At(frame += 6, [&] {
        const std::optional<TextRun> iron = scenario.List().Material("Iron");
        ASSERT_TRUE(iron);
        scenario.Click(iron->Centre());
    });
    scenario.At(frame += 6, [&] { Tab(scenario); });
    scenario.At(frame += 6, [&] { afterClickAndTab = FocusOf(scenario); });
    scenario.Play();

    EXPECT_TRUE(onList.onItem) << "the thirteenth Tab stands on the list";
    EXPECT_NE(onList.text.find("Material"), std::string::npos) << "the list's frame holds its headers: " << onList.text;
    EXPECT_TRUE(goldOpen) << "Enter, Down and Space open the first material";
    EXPECT_FALSE(afterEscape.onItem) << "Escape in the list ends the walk";
    EXPECT_EQ(valueAfterEscape, 25) << "Escape leaving the list keeps the value";
    EXPECT_EQ(afterClickAndTab.text, "250") << "Tab after a click in the list goes to the value field";
    EXPECT_TRUE(afterClickAndTab.editing);
}

// 12500 with nothing within the match limit: the fields hold Unknown, the rows are near misses,
// and Alt+2 takes the second of them, as a click would; Enter then goes on to the material field
// and the next Enter records it. Alt+9 with no ninth row changes nothing.
TEST(CandidateKeys, AltWithTheRowNumberTakesANearMiss)
{
    Headless app;
    Seed(app.screen->database, {{1, 9000, 3, "Gold"}, {2, 4002, 2, "Iron"}, {3, 2700, 1, "Copper"}});
    Scenario scenario(*app.engine, *app.screen);
    std::string predicted, afterAlt2, afterAlt9;
    int32_t quantityAfterAlt2 = 0;
    bool materialActive = false;
    int frame = firstInputFrame;
    scenario.At(frame, [&] { scenario.Keys({SDLK_1, SDLK_2, SDLK_5, SDLK_0, SDLK_0}); });
    scenario.At(frame += 12, [&] {
        predicted = app.screen->material;
        scenario.KeyDown(SDLK_2, SDL_SCANCODE_2, SDL_KMOD_LALT);
        scenario.KeyUp(SDLK_2, SDL_SCANCODE_2);
    });
    scenario.At(frame += 4, [&] {
        afterAlt2 = app.screen->material;
        quantityAfterAlt2 = app.screen->quantity;
        scenario.KeyDown(SDLK_9, SDL_SCANCODE_9, SDL_KMOD_LALT);
        scenario.KeyUp(SDLK_9, SDL_SCANCODE_9);
    });
    scenario.At(frame += 4, [&] {
        afterAlt9 = app.screen->material;
        scenario.Key(SDLK_RETURN, SDL_SCANCODE_RETURN);
    });
    scenario.At(frame += 4, [&] {
        materialActive = ImGui::GetActiveID() == ImGui::GetID("##material");
        scenario.Key(SDLK_RETURN, SDL_SCANCODE_RETURN);
    });
    scenario.Play();

    EXPECT_EQ(predicted, "Unknown") << "no material lies within the match limit of 12500";
    EXPECT_EQ(afterAlt2, "Gold") << "the second row is 4x Gold, 4.17 % off";
    EXPECT_EQ(quantityAfterAlt2, 4);
    EXPECT_EQ(afterAlt9, "Gold") << "Alt+9 has no row to take";
    EXPECT_TRUE(materialActive) << "Enter after Alt+2 goes on to the material field";
    EXPECT_EQ(Recorded(app.screen->database, 3), std::vector<std::string>{"12500 4 Gold"});
}

// A row too narrow for its whole label cuts the material's name, never the quantity or the
// percentage; a label that fits stays whole, and with no room for a name it goes altogether.
TEST(CandidateKeys, ARowCutsTheNameNeverTheFigures)
{
    Headless app;
    Scenario scenario(*app.engine, *app.screen);
    std::string whole, cut, nameless;
    float cutWidth = 0.0f, limit = 0.0f;
    scenario.At(firstInputFrame, [&] {
        const Prediction fits{4, "Gold", 0.0};
        const Prediction huge{715351, "Goldenrod Quartzite", 0.0001};
        limit = ImGui::CalcTextSize("715351x Gold  0.00 %").x;
        whole = FitCandidateLabel(fits, limit);
        cut = FitCandidateLabel(huge, limit);
        cutWidth = ImGui::CalcTextSize(cut.c_str()).x;
        nameless = FitCandidateLabel(huge, ImGui::CalcTextSize("715351x  0.01 %").x);
    });
    scenario.Play();

    EXPECT_EQ(whole, "4x Gold  0.00 %");
    EXPECT_TRUE(cut.starts_with("715351x G") && cut.ends_with("...  0.01 %")) << cut;
    EXPECT_LE(cutWidth, limit) << cut;
    EXPECT_EQ(nameless, "715351x 0.01 %");
}

} // namespace
