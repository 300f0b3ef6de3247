// Integer entry that never wraps past 32 bits, reads grouped numbers, refuses other text, and the
// hint that says so.
#include "screen/NumberField.h"
#include "screen/Palette.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace minaura {

namespace {

constexpr int64_t largest = std::numeric_limits<int32_t>::max();
constexpr int64_t smallest = std::numeric_limits<int32_t>::min();
constexpr double hintSeconds = 3.0;
constexpr size_t shownRefusal = 24; // bytes of a refused text that the hint quotes

enum class Unit { Digit, Separator, Blank, Minus, Other };

// The unit at the start of `text` and its length in bytes. Blanks may also stand between digit
// groups; only they are dropped at either end.
Unit NextUnit(std::string_view text, size_t& length)
{
    length = 1;
    const char c = text[0];
    if (c >= '0' && c <= '9')
        return Unit::Digit;
    if (c == ',' || c == '.' || c == '\'')
        return Unit::Separator;
    if (c == ' ' || c == '\t')
        return Unit::Blank;
    if (c == '-')
        return Unit::Minus;
    // U+00A0 no-break space, U+2009 thin space, U+202F narrow no-break space.
    if (text.starts_with("\xC2\xA0")) {
        length = 2;
        return Unit::Blank;
    }
    if (text.starts_with("\xE2\x80\x89") || text.starts_with("\xE2\x80\xAF")) {
        length = 3;
        return Unit::Blank;
    }
    return Unit::Other;
}

bool ContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// What an edit from `before` to `after` put in: what lies between the two texts' common start and
// common end, from a character boundary.
std::string_view Inserted(std::string_view before, std::string_view after)
{
    size_t start = 0;
    while (start < before.size() && start < after.size() && before[start] == after[start])
        ++start;
    while (start > 0 && start < after.size() && ContinuationByte(after[start]))
        --start;
    size_t end = 0;
    while (end < before.size() - start && end < after.size() - start &&
           before[before.size() - 1 - end] == after[after.size() - 1 - end])
        ++end;
    while (end > 0 && ContinuationByte(after[after.size() - end]))
        --end;
    return after.substr(start, after.size() - start - end);
}

size_t Characters(std::string_view text)
{
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !ContinuationByte(c); }));
}

// A refused text as the hint quotes it: its start, cut at a character boundary.
std::string Quoted(std::string_view text)
{
    if (text.size() <= shownRefusal)
        return std::string(text);
    size_t cut = shownRefusal;
    while (cut > 0 && ContinuationByte(text[cut]))
        --cut;
    return std::string(text.substr(0, cut)) + "...";
}

struct EditCheck {
    std::string before;
    bool negative = true;
    RangeHint* hint = nullptr;
};

// An edit the field does not take is undone at once, the whole of it, and the hint names what it
// would have made of it.
int CheckEdit(ImGuiInputTextCallbackData* data)
{
    if (data->EventFlag != ImGuiInputTextFlags_CallbackEdit)
        return 0;
    auto* check = static_cast<EditCheck*>(data->UserData);
    const std::string_view after(data->Buf, static_cast<size_t>(data->BufTextLen));
    if (TakesEdit(check->before, after, check->negative))
        return 0;
    const std::string_view inserted = Inserted(check->before, after);
    check->hint->Refuse(after);
    // The caret goes back to where the edit was made.
    const auto at = static_cast<int>(inserted.data() - after.data());
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, check->before.data(), check->before.data() + check->before.size());
    data->CursorPos = data->SelectionStart = data->SelectionEnd = std::min(at, data->BufTextLen);
    return 0;
}

// The step buttons of ImGui::InputScalar, stopping at `least` and at the largest number.
bool StepButtons(int32_t& value, int32_t step, int32_t stepFast, int32_t least, RangeHint& hint)
{
    ImGuiStyle& style = ImGui::GetStyle();
    const float size = ImGui::GetFrameHeight();
    const ImVec2 padding = style.FramePadding;
    style.FramePadding.x = style.FramePadding.y;
    ImGui::PushItemFlag(ImGuiItemFlags_ButtonRepeat, true);
    // Tab goes from the field on to the next field; the arrows still reach the buttons.
    ImGui::PushItemFlag(ImGuiItemFlags_NoTabStop, true);
    const int64_t by = ImGui::GetIO().KeyCtrl && stepFast > 0 ? stepFast : step;
    bool changed = false;
    ImGui::SameLine(0.0f, style.ItemInnerSpacing.x);
    if (ImGui::ButtonEx("-", ImVec2(size, size))) {
        // Already at or below the floor, "-" keeps the value: it never raises it.
        const int64_t stepped = std::max<int64_t>(int64_t(value) - by, least);
        if (int64_t(value) - by < least)
            hint.Show(OutOfRange::Below, least);
        if (stepped < value) {
            value = static_cast<int32_t>(stepped);
            changed = true;
        }
    }
    ImGui::SameLine(0.0f, style.ItemInnerSpacing.x);
    if (ImGui::ButtonEx("+", ImVec2(size, size))) {
        const int64_t stepped = std::min<int64_t>(int64_t(value) + by, largest);
        changed = changed || stepped != value;
        if (int64_t(value) + by > largest)
            hint.Show(OutOfRange::Above, largest);
        value = static_cast<int32_t>(stepped);
    }
    ImGui::PopItemFlag();
    ImGui::PopItemFlag();
    style.FramePadding = padding;
    return changed;
}

} // namespace

std::optional<int32_t> AppendDigit(int32_t value, int digit)
{
    const int64_t appended = int64_t(value) * 10 + digit;
    if (appended > largest || appended < smallest)
        return std::nullopt;
    return static_cast<int32_t>(appended);
}

NumberText ReadNumberText(std::string_view text, bool negative)
{
    // Split into units, dropping blanks at either end; a foreign character decides at once.
    struct Piece {
        Unit unit;
        char digit;
    };
    std::vector<Piece> pieces;
    for (size_t at = 0, length = 0; at < text.size(); at += length) {
        const Unit unit = NextUnit(text.substr(at), length);
        if (unit == Unit::Other)
            return NumberText{NumberTextKind::Foreign};
        pieces.push_back(Piece{unit, text[at]});
    }
    const auto isBlank = [](const Piece& piece) { return piece.unit == Unit::Blank; };
    const auto first = std::find_if_not(pieces.begin(), pieces.end(), isBlank);
    const auto last = std::find_if_not(pieces.rbegin(), std::make_reverse_iterator(first), isBlank).base();
    if (first == last)
        return NumberText{NumberTextKind::Blank};

    // A minus only first, and only where the field takes one.
    auto at = first;
    const bool minus = at->unit == Unit::Minus;
    if (minus && !negative)
        return NumberText{NumberTextKind::Foreign};
    if (minus)
        ++at;
    if (std::any_of(at, last, [](const Piece& piece) { return piece.unit == Unit::Minus; }))
        return NumberText{NumberTextKind::Foreign};

    // Digit groups with one separator between them, and perhaps one after the last (as while
    // typing the next group). Grouped, the first group holds one to three digits and every later
    // one exactly three, all behind one kind of separator: "12.5" and "4.500,5" are no grouped
    // numbers, and read as 125 and 45005 they would be a quiet misreading.
    bool unfinished = at == last;
    int64_t magnitude = 0;
    std::vector<size_t> groups; // digits in each group, the one after the last separator included
    size_t run = 0;
    char kind = 0; // the first separator; blanks of every width are one kind
    bool mixed = false;
    for (; at != last; ++at) {
        if (at->unit == Unit::Digit) {
            // Past 2^32 the number is held at the limit anyway; stop growing long before overflow.
            magnitude = std::min<int64_t>(magnitude * 10 + (at->digit - '0'), int64_t(1) << 40);
            ++run;
            continue;
        }
        if (run == 0)
            unfinished = true;
        groups.push_back(run);
        run = 0;
        const char separator = at->unit == Unit::Blank ? ' ' : at->digit;
        mixed = mixed || (kind != 0 && separator != kind);
        kind = kind == 0 ? separator : kind;
    }
    groups.push_back(run);
    if (unfinished)
        return NumberText{NumberTextKind::Unfinished};
    if (groups.size() > 1) {
        if (mixed || groups.front() > 3)
            return NumberText{NumberTextKind::Foreign};
        for (size_t g = 1; g + 1 < groups.size(); ++g)
            if (groups[g] != 3)
                return NumberText{NumberTextKind::Foreign};
        // The last group may still be typed: none yet, or fewer than three digits.
        if (groups.back() > 3)
            return NumberText{NumberTextKind::Foreign};
        if (groups.back() > 0 && groups.back() < 3)
            return NumberText{NumberTextKind::Unfinished};
    }

    const int64_t number = minus ? -magnitude : magnitude;
    NumberText read{NumberTextKind::Number};
    if (number > largest) {
        read.value = static_cast<int32_t>(largest);
        read.held = OutOfRange::Above;
    } else if (number < smallest) {
        read.value = static_cast<int32_t>(smallest);
        read.held = OutOfRange::Below;
    } else {
        read.value = static_cast<int32_t>(number);
    }
    return read;
}

bool TakesEdit(std::string_view before, std::string_view after, bool negative)
{
    switch (ReadNumberText(after, negative).kind) {
    case NumberTextKind::Foreign:
        return false;
    case NumberTextKind::Unfinished:
        return Characters(Inserted(before, after)) <= 1;
    default:
        return true;
    }
}

bool InputInt32(const char* label, int32_t& value, int32_t step, int32_t stepFast, RangeHint& hint, int32_t least)
{
    const bool withSteps = step > 0;
    if (withSteps) {
        // As ImGui::InputScalar does it, so the field keeps the id it had as one.
        const float buttons = (ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x) * 2;
        ImGui::BeginGroup();
        ImGui::PushID(label);
        ImGui::SetNextItemWidth(std::max(1.0f, ImGui::CalcItemWidth() - buttons));
    }
    const char* fieldLabel = withSteps ? "" : label;
    const ImGuiID id = ImGui::GetID(fieldLabel);

    // While the field is edited its own text is what it holds, which may not be a number yet
    // ("-", "12,"); otherwise it shows the value.
    EditCheck check{{}, least < 0, &hint};
    const ImGuiInputTextState* state = ImGui::GetInputTextState(id);
    if (state && ImGui::GetActiveID() == id) {
        check.before.assign(state->TextA.Data, static_cast<size_t>(state->TextLen));
    } else {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%d", value);
        check.before = digits;
    }
    std::string text = check.before;
    const ImGuiInputTextFlags flags = ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_CallbackEdit;
    const bool edited = ImGui::InputText(fieldLabel, &text, flags, CheckEdit, &check);

    bool changed = false;
    const NumberText read = ReadNumberText(text, least < 0);
    if (edited && read.kind == NumberTextKind::Number) {
        changed = read.value != value;
        value = read.value;
        if (read.held != OutOfRange::None)
            hint.Show(read.held);
    }
    // Text that never became a number is named when editing ends, as the field goes back to the
    // value; an emptied field goes back without a word.
    if (ImGui::IsItemActive() || edited)
        hint.editing = text;
    if (ImGui::IsItemDeactivated()) {
        if (ReadNumberText(hint.editing, least < 0).kind == NumberTextKind::Unfinished)
            hint.Refuse(hint.editing);
        hint.editing.clear();
    }

    if (withSteps) {
        changed = StepButtons(value, step, stepFast, least, hint) || changed;
        ImGui::PopID();
        ImGui::EndGroup();
    }
    return changed;
}

void RangeHint::Show(OutOfRange why)
{
    Show(why, why == OutOfRange::Below ? smallest : largest);
}

void RangeHint::Show(OutOfRange why, int64_t at)
{
    if (why == OutOfRange::None)
        return;
    direction = why;
    limit = at;
    refused.clear();
    until = clock + hintSeconds;
}

void RangeHint::Refuse(std::string_view text)
{
    direction = OutOfRange::None;
    refused = Quoted(text);
    until = clock + hintSeconds;
}

bool RangeHint::Showing() const
{
    return clock < until;
}

std::string RangeHint::Text(const char* subject) const
{
    if (direction == OutOfRange::None)
        return (subject ? std::string(subject) + " not a number: \"" : std::string("Not a number: \"")) + refused + "\"";
    const bool below = direction == OutOfRange::Below;
    std::string text = subject ? std::string(subject) + (below ? " too small" : " too large")
                               : std::string(below ? "Too small" : "Too large");
    return text + (below ? ": min " : ": max ") + std::to_string(limit);
}

void RangeHint::DrawOverLastItem() const
{
    if (!Showing())
        return;
    const ImVec2 max = ImGui::GetItemRectMax();
    const ImVec2 min = ImGui::GetItemRectMin();
    const std::string text = Text();
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    const float x = max.x - ImGui::GetStyle().FramePadding.x - size.x;
    const float y = min.y + (max.y - min.y - size.y) * 0.5f;
    ImGui::GetWindowDrawList()->AddText(ImVec2(x, y), ImGui::ColorConvertFloat4ToU32(errorColour), text.c_str());
}

} // namespace minaura
