// The table of learned materials and their samples, drawn from a sorted copy that is rebuilt only
// when the database changes, and clipped to the visible rows so its cost does not grow with the
// number of samples.
#include "screen/SampleList.h"

#include "screen/Minaura.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>

namespace minaura {

namespace {

// Ids made by GenerateID before this second cannot exist, so smaller upper halves are taken for
// hand-written ids; a day ahead of the clock still passes, for samples from a fast-running machine.
constexpr int64_t firstPlausibleSecond = 1000000000; // 2001-09-09
constexpr int64_t clockSlackSeconds = 24 * 60 * 60;
const ImVec4 faintText{0.6f, 0.6f, 0.6f, 1.0f};

// ASCII letters fold, so "gold" and "Gold" stand together; bytes decide between them.
bool NameBefore(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int x = FoldAsciiCase(a[i]);
        const int y = FoldAsciiCase(b[i]);
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

// The unit that predictions use; "-" when the profile has none (a sample of quantity 0 loaded
// from a file).
std::string FormatRoundedUnit(const Database::Profile& profile)
{
    const std::optional<int32_t> unit = RoundedUnit(profile);
    return unit ? std::to_string(*unit) : "-";
}

// A sample's unit value for display: whole numbers without decimals, others with one; "-" when it
// is not a finite number.
std::string FormatUnit(double unit)
{
    if (!std::isfinite(unit))
        return "-";
    char text[64];
    SDL_snprintf(text, sizeof text, "%.1f", unit);
    std::string s = text;
    if (s.find('.') != std::string::npos) {
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.')
            s.pop_back();
    }
    return s;
}

} // namespace

SampleList::Clock SampleList::Clock::Now()
{
    Clock clock;
    clock.known = SDL_GetCurrentTime(&clock.now) && SDL_TimeToDateTime(clock.now, &clock.today, true);
    return clock;
}

std::string SampleList::RecordedTime(uint64_t id)
{
    return RecordedTime(id, Clock::Now());
}

std::string SampleList::RecordedTime(uint64_t id, const Clock& clock)
{
    const auto seconds = static_cast<int64_t>(id >> 32);
    if (!clock.known || seconds < firstPlausibleSecond || seconds > SDL_NS_TO_SECONDS(clock.now) + clockSlackSeconds)
        return {};
    SDL_DateTime when;
    if (!SDL_TimeToDateTime(SDL_SECONDS_TO_NS(seconds), &when, true))
        return {};
    const SDL_DateTime& today = clock.today;
    // The narrow column shows the time of day for this year's samples, the year for older ones.
    char text[32];
    if (when.year == today.year)
        SDL_snprintf(text, sizeof text, "%02d-%02d %02d:%02d", when.month, when.day, when.hour, when.minute);
    else
        SDL_snprintf(text, sizeof text, "%04d-%02d-%02d", when.year, when.month, when.day);
    return text;
}

void SampleList::Rebuild(const Database& database)
{
    materials.clear();
    std::unordered_map<std::string, size_t> index;
    index.reserve(database.profiles.size());
    for (const auto& [name, profile] : database.profiles) {
        index.emplace(name, materials.size());
        materials.push_back(MaterialRow{name, profile.count, FormatRoundedUnit(profile),
            MaterialTint(name), {}});
    }
    for (const auto& [id, sample] : database.samples) {
        const auto found = index.find(sample.material);
        if (found != index.end())
            materials[found->second].samples.push_back(SampleRow{id, sample.value, sample.quantity});
    }
    // Ids grow with the second they were made in, so the largest is the newest.
    for (MaterialRow& m : materials)
        std::sort(m.samples.begin(), m.samples.end(), [](const SampleRow& a, const SampleRow& b) { return a.id > b.id; });
    std::sort(materials.begin(), materials.end(),
        [](const MaterialRow& a, const MaterialRow& b) { return NameBefore(a.name, b.name); });

    // A material that is gone stays closed if it comes back.
    for (auto it = open.begin(); it != open.end();)
        it = database.profiles.contains(*it) ? std::next(it) : open.erase(it);

    built = Fingerprint::Of(database);
    stale = false;
    Flatten();
}

void SampleList::Flatten()
{
    lines.clear();
    for (size_t m = 0; m < materials.size(); ++m) {
        lines.push_back(Line{m, std::nullopt});
        if (open.contains(materials[m].name))
            for (size_t s = 0; s < materials[m].samples.size(); ++s)
                lines.push_back(Line{m, s});
    }
}

std::optional<uint64_t> SampleList::Render(const Database& database, float height)
{
    if (stale || !(Fingerprint::Of(database) == built))
        Rebuild(database);
    shown.clear();

    if (materials.empty()) {
        const float top = ImGui::GetCursorPosY();
        ImGui::PushStyleColor(ImGuiCol_Text, faintText);
        ImGui::TextWrapped("No samples yet. Record one above 3000, or drop a file of samples on the window.");
        ImGui::PopStyleColor();
        ImGui::Dummy(ImVec2(0.0f, height - (ImGui::GetCursorPosY() - top) - ImGui::GetStyle().ItemSpacing.y));
        return std::nullopt;
    }

    std::optional<uint64_t> confirmed;
    const ImGuiTableFlags flags = ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit |
                                  ImGuiTableFlags_BordersOuterH | ImGuiTableFlags_NoPadOuterX;
    if (!ImGui::BeginTable("##samples", 5, flags, ImVec2(0.0f, height)))
        return confirmed;
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("Material", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Count");
    ImGui::TableSetupColumn("Unit");
    ImGui::TableSetupColumn("Recorded");
    ImGui::TableSetupColumn("##delete");
    ImGui::TableHeadersRow();

    bool toggled = false;
    // Read once a frame for every row's recorded time.
    const Clock clock = Clock::Now();
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(lines.size()));
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            const Line& line = lines[static_cast<size_t>(row)];
            ImGui::TableNextRow(ImGuiTableRowFlags_None, ImGui::GetFrameHeight());
            if (!line.sample) {
                if (DrawMaterial(line.material)) {
                    const std::string& name = materials[line.material].name;
                    if (open.erase(name) == 0)
                        open.insert(name);
                    toggled = true;
                }
            } else {
                const SampleRow& sample = materials[line.material].samples[*line.sample];
                if (DrawSample(materials[line.material].name, sample, clock))
                    confirmed = sample.id;
            }
        }
    }
    ImGui::EndTable();
    // Opening or closing changes which rows exist; the new rows are drawn from the next frame.
    if (toggled)
        Flatten();
    return confirmed;
}

bool SampleList::DrawMaterial(size_t index)
{
    const MaterialRow& m = materials[index];
    ImGui::PushID(m.name.data(), m.name.data() + m.name.size());
    ImGui::TableNextColumn();
    ImGui::SetNextItemOpen(open.contains(m.name), ImGuiCond_Always);
    ImGui::TreeNodeEx("##material", ImGuiTreeNodeFlags_SpanAllColumns | ImGuiTreeNodeFlags_NoTreePushOnOpen |
                                        ImGuiTreeNodeFlags_FramePadding);
    const bool toggled = ImGui::IsItemToggledOpen();
    const ImVec2 nodeMin = ImGui::GetItemRectMin();
    const ImVec2 nodeMax = ImGui::GetItemRectMax();
    shown.push_back(ShownRow{m.name, std::nullopt, ImVec2((nodeMin.x + nodeMax.x) * 0.5f, (nodeMin.y + nodeMax.y) * 0.5f), {}});
    ImGui::SameLine(0.0f, 0.0f);

    // The swatch, in the colour the rock of this material is drawn in.
    const float side = ImGui::GetTextLineHeight() * 0.8f;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float top = at.y + (ImGui::GetFrameHeight() - side) * 0.5f;
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x, top), ImVec2(at.x + side, top + side),
        ImGui::ColorConvertFloat4ToU32(m.tint), 2.0f);
    ImGui::Dummy(ImVec2(side, side));
    ImGui::SameLine();
    if (m.name.empty()) {
        ImGui::TextColored(faintText, "(no name)");
    } else {
        const bool clipped = ImGui::CalcTextSize(m.name.c_str()).x > ImGui::GetContentRegionAvail().x;
        ImGui::TextUnformatted(m.name.data(), m.name.data() + m.name.size());
        if (clipped && ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", m.name.c_str());
    }

    ImGui::TableNextColumn();
    ImGui::Text("%d", m.count);
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(m.unit.c_str());
    ImGui::PopID();
    return toggled;
}

bool SampleList::DrawSample(const std::string& material, const SampleRow& sample, const Clock& clock)
{
    // Keyed by the sample's id, so a pending confirmation stays on its row when rows move.
    char key[17];
    SDL_snprintf(key, sizeof key, "%" SDL_PRIx64, sample.id);
    ImGui::PushID(key);
    ImGui::TableNextColumn();
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::GetTreeNodeToLabelSpacing());
    ImGui::AlignTextToFramePadding();
    ImGui::Text("%d", sample.value);
    ImGui::TableNextColumn();
    ImGui::Text("%dx", sample.quantity);
    ImGui::TableNextColumn();
    const std::string unit = FormatUnit(double(sample.value) / double(sample.quantity));
    ImGui::TextUnformatted(unit.c_str());
    ImGui::TableNextColumn();
    const std::string recorded = RecordedTime(sample.id, clock);
    ImGui::TextUnformatted(recorded.c_str());

    ImGui::TableNextColumn();
    // One click deletes: undo takes it back.
    const bool clicked = ImGui::Button("X###delete");
    const ImVec2 buttonMin = ImGui::GetItemRectMin();
    const ImVec2 buttonMax = ImGui::GetItemRectMax();
    shown.push_back(ShownRow{material, sample.id, ImVec2(), ImVec2((buttonMin.x + buttonMax.x) * 0.5f, (buttonMin.y + buttonMax.y) * 0.5f)});
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Delete this sample");
    ImGui::PopID();
    // The second click of a double click would land on the row that moved up into its place.
    return clicked && ImGui::GetIO().MouseClickedLastCount[ImGuiMouseButton_Left] < 2;
}

} // namespace minaura
