// Integer entry that never wraps past 32 bits, and the hint that says so.
#include "screen/NumberField.h"

#include <imgui.h>

#include <limits>

namespace minaura {

namespace {

constexpr int64_t largest = std::numeric_limits<int32_t>::max();
constexpr int64_t smallest = std::numeric_limits<int32_t>::min();
constexpr double hintSeconds = 3.0;
const ImVec4 hintColour{0.9f, 0.2f, 0.2f, 1.0f};

} // namespace

std::optional<int32_t> AppendDigit(int32_t value, int digit)
{
    const int64_t appended = int64_t(value) * 10 + digit;
    if (appended > largest || appended < smallest)
        return std::nullopt;
    return static_cast<int32_t>(appended);
}

OutOfRange InputInt32(const char* label, int32_t& value, int32_t step, int32_t stepFast)
{
    int64_t wide = value;
    const int64_t wideStep = step;
    const int64_t wideStepFast = stepFast;
    if (!ImGui::InputScalar(label, ImGuiDataType_S64, &wide, step > 0 ? &wideStep : nullptr,
                            step > 0 ? &wideStepFast : nullptr, nullptr, 0))
        return OutOfRange::None;
    OutOfRange clamped = OutOfRange::None;
    if (wide > largest) {
        wide = largest;
        clamped = OutOfRange::Above;
    } else if (wide < smallest) {
        wide = smallest;
        clamped = OutOfRange::Below;
    }
    value = static_cast<int32_t>(wide);
    return clamped;
}

void RangeHint::Show(OutOfRange why)
{
    if (why == OutOfRange::None)
        return;
    direction = why;
    until = ImGui::GetTime() + hintSeconds;
}

bool RangeHint::Showing() const
{
    return direction != OutOfRange::None && ImGui::GetTime() < until;
}

std::string RangeHint::Text(const char* subject) const
{
    const bool below = direction == OutOfRange::Below;
    std::string text = subject ? std::string(subject) + (below ? " too small" : " too large")
                               : std::string(below ? "Too small" : "Too large");
    return text + (below ? ": min -2147483648" : ": max 2147483647");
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
    ImGui::GetWindowDrawList()->AddText(ImVec2(x, y), ImGui::ColorConvertFloat4ToU32(hintColour), text.c_str());
}

} // namespace minaura
