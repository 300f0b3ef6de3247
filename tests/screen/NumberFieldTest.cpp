// Numbers as people write them: the reading of a field's text, the edits a field takes, and the
// value and quantity fields typed into and pasted into through the real frame loop.
#include "support/UiHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace minaura::test {
namespace {

constexpr int32_t largest = std::numeric_limits<int32_t>::max();
constexpr int32_t smallest = std::numeric_limits<int32_t>::min();

// ---------------------------------------------------------------------------------------------
// ReadNumberText, without a window.

const char* KindName(NumberTextKind kind)
{
    switch (kind) {
    case NumberTextKind::Number:
        return "Number";
    case NumberTextKind::Blank:
        return "Blank";
    case NumberTextKind::Unfinished:
        return "Unfinished";
    case NumberTextKind::Foreign:
        return "Foreign";
    }
    return "?";
}

TEST(ReadNumberText, ReadsGroupedDigitsAndRefusesTheRest)
{
    using enum NumberTextKind;
    const struct {
        const char* text;
        bool negative;
        NumberTextKind kind;
        int32_t value;
        OutOfRange held = OutOfRange::None;
    } cases[] = {
        {"12000", true, Number, 12000},
        {"12,000", true, Number, 12000},
        {"12 000", true, Number, 12000},
        {"12.000", true, Number, 12000},
        {"12'000", true, Number, 12000},
        {"12\u2009000", true, Number, 12000},          // thin space
        {"12\u202F000", true, Number, 12000},          // narrow no-break space
        {"12\u00A0000", true, Number, 12000},          // no-break space
        {"1,234,567", false, Number, 1234567},
        {"1.234.567", false, Number, 1234567},
        {"12 000", false, Number, 12000},
        {"  12 000\u00A0", false, Number, 12000},      // blanks at either end
        {"\t7\t", false, Number, 7},
        {"12,", false, Number, 12},                    // as while typing the next group
        {"007", false, Number, 7},
        {"-12,000", true, Number, -12000},
        {"-0", true, Number, 0},
        {" -5", true, Number, -5},
        {"2147483647", true, Number, largest},
        {"2,147,483,648", true, Number, largest, OutOfRange::Above},
        {"-2147483648", true, Number, smallest},
        {"-2147483649", true, Number, smallest, OutOfRange::Below},
        {"99999999999999999999999999999999", false, Number, largest, OutOfRange::Above},
        {"", true, Blank, 0},
        {" \u2009 ", true, Blank, 0},
        {"-", true, Unfinished, 0},
        {"- 5", true, Unfinished, 0},
        {",12", true, Unfinished, 0},
        {"12,,000", true, Unfinished, 0},
        {"12, 000", true, Unfinished, 0},
        {"-,5", true, Unfinished, 0},
        {"12abc34", true, Foreign, 0},
        {"abc", false, Foreign, 0},
        {"12-000", true, Foreign, 0},
        {"--5", true, Foreign, 0},
        {"-5", false, Foreign, 0},                     // no minus where the field takes none
        {"-", false, Foreign, 0},
        {"+5", true, Foreign, 0},
        {"12_000", true, Foreign, 0},
        {"1e5", true, Foreign, 0},
        {"0x10", true, Foreign, 0},
        {"12\u2003000", true, Foreign, 0},             // an em space is no group separator
        {"\xEF\xBC\x91", true, Foreign, 0},            // a full-width digit one
        {"12\n", true, Foreign, 0},
        // A separator is followed by exactly three digits, one kind of separator in a number.
        {"12.5", true, Unfinished, 0},
        {"12,50", true, Unfinished, 0},
        {"4.500,5", true, Foreign, 0},
        {"1.234,567", true, Foreign, 0},
        {"12 000,000", true, Foreign, 0},
        {"12,0000", true, Foreign, 0},
        {"1234,567", true, Foreign, 0},
        {"1,23,456", true, Foreign, 0},
        {"12,000,", true, Number, 12000},
        {"12\u2009000\u00A0000", true, Number, 12000000}, // blanks of any width are one kind
    };
    for (const auto& c : cases) {
        const NumberText read = ReadNumberText(c.text, c.negative);
        EXPECT_EQ(read.kind, c.kind) << "\"" << c.text << "\" read as " << KindName(read.kind) << ", expected "
                                     << KindName(c.kind);
        if (c.kind == Number) {
            EXPECT_EQ(read.value, c.value) << "\"" << c.text << "\"";
            EXPECT_EQ(read.held, c.held) << "\"" << c.text << "\"";
        }
    }
}

// Typing and deleting may pass through text that is no number yet; a paste must be one.
TEST(TakesEdit, UnfinishedTextOnlyFromSingleCharacterEdits)
{
    const struct {
        const char* before;
        const char* after;
        bool negative;
        bool taken;
    } cases[] = {
        {"12", "12,", true, true},              // typed a separator
        {"12,", "12,,", true, true},            // typed another one: fixed by the next Backspace
        {"1,000", ",000", true, true},          // deleted the first group
        {"12,000", "12", true, true},           // deleted a selection
        {"5000", "-", true, true},              // typed a minus over the selected text
        {"5000", "", true, true},               // emptied
        {"5000", "12,000", true, true},         // pasted a number
        {"5000", "12,,000", true, false},       // pasted text that is no number
        {"5000", ",5", true, false},
        {"1,2", "1,\u00A02", true, true},        // one character of two bytes
        {"1,2", "1,\u00A0\u00A02", true, false}, // two of them at once
        {"12", "12a", true, false},             // a letter, typed
        {"5000", "12abc34", true, false},       // letters, pasted
        {"5", "-5", false, false},              // a minus where none is taken
        {"5", "-5", true, true},
        {"12", "1-2", true, false},
        // Pastes over a whole field's text, as the fields' tests paste "12,000" and "12\u2009000":
        // every group separator is taken alike.
        {"12010", "12 000", true, true},
        {"12010", "1.234.567", true, true},
        {"12010", "12'000", true, true},
        {"12010", "12\u202F000", true, true},
        {"4", "12 000", false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TakesEdit(c.before, c.after, c.negative), c.taken)
            << "\"" << c.before << "\" to \"" << c.after << "\"" << (c.negative ? "" : " (no minus)");
}

TEST(RangeHint, NamesTheLimitOrTheRefusedText)
{
    double clock = 10.0;
    RangeHint hint(clock);
    EXPECT_FALSE(hint.Showing());
    hint.Show(OutOfRange::Above);
    EXPECT_TRUE(hint.Showing());
    clock += 60.0;
    EXPECT_FALSE(hint.Showing()) << "the hint lapses on the screen's clock";
    EXPECT_EQ(hint.Text(), "Too large: max 2147483647");
    hint.Show(OutOfRange::Below);
    EXPECT_EQ(hint.Text("Quantity"), "Quantity too small: min -2147483648");
    hint.Show(OutOfRange::Below, 1);
    EXPECT_EQ(hint.Text("Quantity"), "Quantity too small: min 1");
    hint.Refuse("12abc34");
    EXPECT_EQ(hint.Text(), "Not a number: \"12abc34\"");
    EXPECT_EQ(hint.Text("Quantity"), "Quantity not a number: \"12abc34\"");
    // A long paste is quoted by its start, cut between characters.
    hint.Refuse("12345678901234567890123\u00A0abc");
    EXPECT_EQ(hint.Text(), "Not a number: \"12345678901234567890123...\"");
}

// ---------------------------------------------------------------------------------------------
// The two fields in the real frame loop, with real key, text and clipboard events.

enum class Field { Value, Quantity };
enum class Way { Pasted, Typed };

struct EntryCase {
    const char* name;
    Field field;
    Way way;
    const char* text;
    int32_t expected;    // the field's number once editing ended
    const char* editing; // the field's text just before editing ended
    const char* hint;    // value field: non-empty when a red hint shows; quantity: the error row's text
};
void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.name; }

constexpr int32_t valueBefore = 12010;
constexpr int32_t quantityBefore = 4;

// Inside an action in the result view, whose last item is "Add": a point in the quantity field.
ImVec2 QuantityField()
{
    const ImVec2 addMin = ImGui::GetItemRectMin();
    const float rowCentre = addMin.y - ImGui::GetStyle().ItemSpacing.y - ImGui::GetFrameHeight() * 0.5f;
    return ImVec2(addMin.x + 30.0f, rowCentre);
}

ImGuiID FieldId(Field field)
{
    if (field == Field::Value)
        return ImGui::GetID("##value");
    // With step buttons the text field is "" under the field's label, as in ImGui::InputScalar.
    ImGui::PushID("##qty");
    const ImGuiID id = ImGui::GetID("");
    ImGui::PopID();
    return id;
}

std::string EditedText(Field field)
{
    const ImGuiInputTextState* state = ImGui::GetInputTextState(FieldId(field));
    return state ? std::string(state->TextA.Data, static_cast<size_t>(state->TextLen)) : std::string("(not edited)");
}

// The red hint drawn over the right end of the value field.
int RedPixelsInValueField(Scenario& scenario)
{
    const ImVec2 o = scenario.ContentOrigin();
    const float width = ImGui::GetCurrentWindow()->ContentRegionRect.GetWidth();
    const int left = static_cast<int>(o.x + width * 0.4f);
    const std::vector<Rgba> pixels = scenario.Area(SDL_Rect{
        left, static_cast<int>(o.y), static_cast<int>(o.x + width) - left, static_cast<int>(ImGui::GetFrameHeight())});
    int red = 0;
    for (const Rgba& p : pixels)
        red += p.r >= 150 && p.g <= 90 && p.b <= 90;
    return red;
}

// One text event per character, as a keyboard gives them.
std::vector<std::string> Characters(const char* text)
{
    std::vector<std::string> characters;
    for (const char* at = text; *at;) {
        size_t length = 1;
        while ((static_cast<unsigned char>(at[length]) & 0xC0) == 0x80)
            ++length;
        characters.emplace_back(at, length);
        at += length;
    }
    return characters;
}

class Entry : public testing::TestWithParam<EntryCase> {};

TEST_P(Entry, FieldTakesNumbersAsWrittenAndRefusesTheRestWithAHint)
{
    const EntryCase& c = GetParam();
    Headless app;
    app.screen->value = valueBefore;
    app.screen->quantity = quantityBefore;
    app.screen->material = "Gold";
    Scenario scenario(*app.engine, *app.screen);
    scenario.captureDrawn = true;
    StderrCapture err;
    const bool value = c.field == Field::Value;
    int redBefore = -1, redAfter = -1;
    std::string editing, drawn;
    int frame = firstInputFrame;
    // A click selects the field's whole text, so what comes replaces it.
    scenario.At(frame, [&] {
        redBefore = RedPixelsInValueField(scenario);
        scenario.Click(value ? scenario.ValueField() : QuantityField());
    });
    frame += 4;
    if (c.way == Way::Pasted) {
        scenario.At(frame, [&] {
            if (!SDL_SetClipboardText(c.text))
                ADD_FAILURE() << "Couldn't set the clipboard: " << SDL_GetError();
            const SDL_Keymod mod = ImGui::GetIO().ConfigMacOSXBehaviors ? SDL_KMOD_LGUI : SDL_KMOD_LCTRL;
            scenario.KeyDown(SDLK_V, SDL_SCANCODE_V, mod);
            scenario.KeyUp(SDLK_V, SDL_SCANCODE_V);
        });
        frame += 3;
    } else {
        for (const std::string& character : Characters(c.text)) {
            scenario.At(frame, [&scenario, character] { scenario.Text(character); });
            frame += 2;
        }
        frame += 1;
    }
    scenario.At(frame, [&] {
        editing = EditedText(c.field);
        scenario.Key(SDLK_RETURN, SDL_SCANCODE_RETURN);
    });
    scenario.At(frame += 3, [&] { drawn = scenario.drawn; });
    scenario.At(frame += 1, [&] { redAfter = RedPixelsInValueField(scenario); });
    scenario.Play();

    const int32_t after = value ? app.screen->value : app.screen->quantity;
    const int32_t other = value ? app.screen->quantity : app.screen->value;
    EXPECT_EQ(after, c.expected) << "\"" << c.text << "\"";
    EXPECT_EQ(editing, c.editing) << "the field's text while it was edited";
    if (value) {
        EXPECT_EQ(redBefore, 0) << "no hint before the entry";
        if (c.hint[0] != '\0')
            EXPECT_GT(redAfter, 20) << "a red hint should say why \"" << c.text << "\" was not taken";
        else
            EXPECT_EQ(redAfter, 0) << "no hint for \"" << c.text << "\"";
    } else {
        EXPECT_EQ(other, valueBefore) << "the quantity field leaves the value alone";
        if (c.hint[0] != '\0')
            EXPECT_NE(drawn.find(c.hint), std::string::npos) << "expected \"" << c.hint << "\", drew:\n" << drawn;
        else
            EXPECT_EQ(drawn.find("Quantity"), std::string::npos) << "no hint expected, drew:\n" << drawn;
    }
    EXPECT_TRUE(app.screen->database.samples.empty()) << "Enter in a number field records nothing";
}

// The value field: one text over the whole field, pasted or typed.
INSTANTIATE_TEST_SUITE_P(Value, Entry,
    testing::Values(EntryCase{"PastedCommas", Field::Value, Way::Pasted, "12,000", 12000, "12,000", ""},
        EntryCase{"PastedThinSpace", Field::Value, Way::Pasted, "12\u2009000", 12000, "12\u2009000", ""},
        EntryCase{"PastedNoBreakSpace", Field::Value, Way::Pasted, "12\u00A0000", 12000, "12\u00A0000", ""},
        EntryCase{"PastedWithOuterBlanks", Field::Value, Way::Pasted, "  8 000 ", 8000, "  8 000 ", ""},
        EntryCase{"PastedNegative", Field::Value, Way::Pasted, "-12 000", -12000, "-12 000", ""},
        EntryCase{"PastedLettersRefusedWhole", Field::Value, Way::Pasted, "12abc34", valueBefore, "12010", "hint"},
        EntryCase{"PastedDoubleSeparatorRefused", Field::Value, Way::Pasted, "12,,000", valueBefore, "12010", "hint"},
        EntryCase{"PastedInnerMinusRefused", Field::Value, Way::Pasted, "12-000", valueBefore, "12010", "hint"},
        EntryCase{"PastedDecimalRefused", Field::Value, Way::Pasted, "12.5", valueBefore, "12010", "hint"},
        EntryCase{"PastedMixedSeparatorsRefused", Field::Value, Way::Pasted, "4.500,5", valueBefore, "12010", "hint"},
        EntryCase{"TypedDecimalNamedAtTheEnd", Field::Value, Way::Typed, "12.5", 12, "12.5", "hint"},
        EntryCase{"PastedBeyondTheLargestIsHeld", Field::Value, Way::Pasted, "99 999 999 999", largest,
            "99 999 999 999", "hint"},
        EntryCase{"TypedCommas", Field::Value, Way::Typed, "12,000", 12000, "12,000", ""},
        EntryCase{"TypedNoBreakSpace", Field::Value, Way::Typed, "12\u00A0000", 12000, "12\u00A0000", ""},
        EntryCase{"TypedNegative", Field::Value, Way::Typed, "-5 000", -5000, "-5 000", ""},
        EntryCase{"TypedLetterRefused", Field::Value, Way::Typed, "12a", 12, "12", "hint"},
        // Typing may pass through text that is no number; ending the edit there names it.
        EntryCase{"TypedDoubleSeparatorNamedAtTheEnd", Field::Value, Way::Typed, "1,,2", 1, "1,,2", "hint"},
        EntryCase{"TypedLoneMinusNamedAtTheEnd", Field::Value, Way::Typed, "-", valueBefore, "-", "hint"}),
    [](const testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

// The quantity field takes no minus.
INSTANTIATE_TEST_SUITE_P(Quantity, Entry,
    testing::Values(EntryCase{"PastedCommas", Field::Quantity, Way::Pasted, "1,000", 1000, "1,000", ""},
        EntryCase{"PastedNoBreakSpace", Field::Quantity, Way::Pasted, "2\u00A0500", 2500, "2\u00A0500", ""},
        EntryCase{"PastedLettersRefused", Field::Quantity, Way::Pasted, "abc", quantityBefore, "4",
            "Quantity not a number: \"abc\""},
        EntryCase{"PastedMixRefusedWhole", Field::Quantity, Way::Pasted, "12abc34", quantityBefore, "4",
            "Quantity not a number: \"12abc34\""},
        EntryCase{"PastedMinusRefused", Field::Quantity, Way::Pasted, "-5", quantityBefore, "4",
            "Quantity not a number: \"-5\""},
        EntryCase{"TypedGroups", Field::Quantity, Way::Typed, "1'500", 1500, "1'500", ""},
        EntryCase{"TypedLetterRefused", Field::Quantity, Way::Typed, "7x", 7, "7", "Quantity not a number: \"7x\""},
        EntryCase{"TypedMinusRefused", Field::Quantity, Way::Typed, "-", quantityBefore, "4",
            "Quantity not a number: \"-\""}),
    [](const testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace minaura::test
