// The candidate rows of the result view, ranked when the value or the database changes and drawn
// in the free bands around the rock, so the result view's own rows keep their places.
#include "screen/CandidateRows.h"

#include "screen/TextFit.h"

#include <SDL3/SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace minaura {

namespace {

const ImVec4 mutedText{0.6f, 0.6f, 0.6f, 1.0f};
// The rows share their band three to a line, so they use a smaller size of the UI font.
constexpr float rowFontFactor = 0.8f;

std::string Percent(double fraction, const char* format)
{
    char text[64];
    SDL_snprintf(text, sizeof text, format, std::fabs(fraction) * 100.0);
    return text;
}

} // namespace

std::string CandidateLabel(const Prediction& candidate)
{
    return std::to_string(candidate.quantity) + "x " + candidate.material + "  " + Percent(candidate.error, "%.2f %%");
}

std::string FitCandidateLabel(const Prediction& candidate, float width)
{
    const std::string label = CandidateLabel(candidate);
    if (ImGui::CalcTextSize(label.c_str()).x <= width)
        return label;
    const std::string head = std::to_string(candidate.quantity) + "x ";
    const std::string percent = Percent(candidate.error, "%.2f %%");
    const std::string tail = "  " + percent;
    const float room = width - ImGui::CalcTextSize((head + tail).c_str()).x;
    if (room >= ImGui::CalcTextSize("...").x)
        return head + FitWithEllipsis(candidate.material, room) + tail;
    return head + percent;
}

std::string NearestLine(const Prediction& candidate)
{
    return "nearest: " + std::to_string(candidate.quantity) + "x " + candidate.material + ", " +
           Percent(candidate.error, "%.1f %%") + " off";
}

std::string CandidateSummary(const Database& database, int32_t value, const std::vector<Prediction>& rows)
{
    const auto matching = [](const Prediction& c) { return c.error < matchLimit; };
    const auto matches = std::count_if(rows.begin(), rows.end(), matching);
    if (matches >= 2) {
        // All matches count, not only those that got a row.
        const std::vector<Prediction> all = database.Candidates(value, database.profiles.size());
        return std::to_string(std::count_if(all.begin(), all.end(), matching)) + " materials match";
    }
    if (matches == 0 && !rows.empty())
        return NearestLine(rows.front());
    return {};
}

void CandidateRows::Rank(const Database& database, int32_t value)
{
    candidates = database.Candidates(value, rowCount);
    labels.clear();
    for (const Prediction& c : candidates)
        labels.push_back(CandidateLabel(c));
    summary = CandidateSummary(database, value, candidates);
}

bool CandidateRows::Choose(const Database& database, int32_t value, size_t row, int32_t& quantity, std::string& material)
{
    // The keys may come before the frame that ranks a new value.
    if (const Key key{value, database.revision}; ranked != key) {
        Rank(database, value);
        ranked = key;
    }
    if (row >= candidates.size())
        return false;
    quantity = candidates[row].quantity;
    material = candidates[row].material;
    return true;
}

void CandidateRows::Render(const Database& database, int32_t value, int32_t& quantity, std::string& material,
                           float rockHeight)
{
    const Key key{value, database.revision};
    if (ranked != key) {
        Rank(database, value);
        ranked = key;
    }
    if (candidates.empty())
        return;

    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const float panelBottom = start.y + ImGui::GetContentRegionAvail().y;
    const float bandHeight = ImGui::GetFrameHeight();
    ImGui::PushID("candidates");
    ImGui::PushFont(nullptr, style.FontSizeBase * rowFontFactor);

    // The rows, in the gap of one frame height that the keypad leaves above the rock.
    const float rowWidth = (width - 2.0f * style.ItemSpacing.x) / float(rowCount);
    const float rowHeight = std::min(bandHeight, ImGui::GetTextLineHeight() + 2.0f * style.FramePadding.y);
    ImGui::SetCursorScreenPos(ImVec2(start.x, start.y - style.ItemSpacing.y - bandHeight + (bandHeight - rowHeight) * 0.5f));
    for (size_t i = 0; i < candidates.size(); ++i) {
        const Prediction& c = candidates[i];
        const bool held = c.quantity == quantity && c.material == material;
        const bool match = c.error < matchLimit;
        if (i > 0)
            ImGui::SameLine();
        ImGui::PushID(static_cast<int>(i));
        const std::string text = FitCandidateLabel(c, rowWidth - 2.0f * style.FramePadding.x);
        if (!match)
            ImGui::PushStyleColor(ImGuiCol_Text, mutedText);
        // A faint frame marks every row as something to click; the held one is highlighted.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + rowWidth, at.y + rowHeight),
            ImGui::GetColorU32(ImGuiCol_FrameBg), style.FrameRounding);
        ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
        const bool clicked = ImGui::Selectable(text.c_str(), held, ImGuiSelectableFlags_None, ImVec2(rowWidth, rowHeight));
        ImGui::PopStyleVar();
        if (!match)
            ImGui::PopStyleColor();
        if (text != labels[i] && ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", labels[i].c_str());
        ImGui::PopID();
        if (clicked) {
            quantity = c.quantity;
            material = c.material;
        }
    }

    // The line under the rock, when the room above the error line holds it.
    const float lineTop = start.y + rockHeight + style.ItemSpacing.y;
    const float lineRoom = panelBottom - 3.0f * ImGui::GetFrameHeight() - 2.0f * style.ItemSpacing.y - lineTop;
    if (!summary.empty() && lineRoom >= ImGui::GetTextLineHeight()) {
        const std::string text = FitWithEllipsis(summary, width);
        ImGui::SetCursorScreenPos(ImVec2(start.x + (width - ImGui::CalcTextSize(text.c_str()).x) * 0.5f,
            lineTop + (lineRoom - ImGui::GetTextLineHeight()) * 0.5f));
        const bool anyMatch = candidates.front().error < matchLimit;
        ImGui::TextColored(anyMatch ? style.Colors[ImGuiCol_Text] : mutedText, "%s", text.c_str());
    }

    ImGui::PopFont();
    ImGui::PopID();
    ImGui::SetCursorScreenPos(start);
}

} // namespace minaura
