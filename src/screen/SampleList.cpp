// The table of learned materials and their samples, drawn from a sorted copy that follows the
// database's changes (made anew only when it cannot), and clipped to the visible rows so its cost does not grow with the
// number of samples. Every column has a width fixed from the font alone, so nothing moves when a
// material opens, the scrollbar appears or the list scrolls.
#include "screen/SampleList.h"

#include "database/Outliers.h"
#include "screen/Minaura.h"
#include "screen/Palette.h"
#include "screen/Shortcuts.h"
#include "screen/TextFit.h"

#include <SDL3/SDL.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

namespace minaura {

namespace {

// Ids made by GenerateID before this second cannot exist, so smaller upper halves are taken for
// hand-written ids; a day ahead of the clock still passes, for samples from a fast-running machine.
constexpr int64_t firstPlausibleSecond = 1000000000; // 2001-09-09
constexpr int64_t clockSlackSeconds = 24 * 60 * 60;
const ImVec4 faintText{0.6f, 0.6f, 0.6f, 1.0f};
// The feedback line's warning tone: a sample far from its material's unit.
const ImVec4 outlierColour = warningColour;
// The plot of an opened material spans this many rows, so every row keeps the clipper's height; two
// leave room for the name field row in a short list.
constexpr size_t plotSlices = 2;
// Labels and the plot's numbers are set smaller than the rows they explain.
constexpr float smallFontFactor = 0.8f;
// The plot spans the unit this fraction either way: a crowd within 0.1 % stands as one or two bars,
// the outlier limit well inside, and whatever lies further stands at the edges, marked.
constexpr double plotWindow = 0.05;

// A unit value for display: whole numbers without decimals, others with one; "-" when it is not a
// finite number.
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

float TextWidth(const char* text)
{
    return ImGui::CalcTextSize(text).x;
}

// A number in a column `width` wide: whole when it fits, else shortened to three figures with
// k, M or G ("18.9 M"), so no digit is ever cut off unseen.
std::string FitNumber(const std::string& whole, double number, float width)
{
    if (TextWidth(whole.c_str()) <= width)
        return whole;
    for (const auto& [scale, suffix] : {std::pair{1e9, " G"}, std::pair{1e6, " M"}, std::pair{1e3, " k"}}) {
        const double shown = number / scale;
        if (std::fabs(shown) < 1.0)
            continue;
        char text[32];
        SDL_snprintf(text, sizeof text, std::fabs(shown) >= 99.95 ? "%.0f%s" : std::fabs(shown) >= 9.995 ? "%.1f%s" : "%.2f%s",
            shown, suffix);
        return text;
    }
    return whole;
}

} // namespace

std::string DescribeOutlier(std::string_view material, const Outlier& outlier)
{
    char percent[32];
    SDL_snprintf(percent, sizeof percent, "%.1f", std::fabs(outlier.deviation) * 100.0);
    return "unit " + FormatUnit(outlier.unitValue) + " is " + percent + " % " + (outlier.deviation < 0 ? "below " : "above ") +
           std::string(material) + "'s " + std::to_string(outlier.unit);
}

SampleList::Clock SampleList::Clock::Now()
{
    Clock clock;
    clock.known = SDL_GetCurrentTime(&clock.now) && SDL_TimeToDateTime(clock.now, &clock.today, true);
    return clock;
}

bool SampleList::Dated(uint64_t id, const Clock& clock)
{
    const auto seconds = static_cast<int64_t>(id >> 32);
    return clock.known && seconds >= firstPlausibleSecond && seconds <= SDL_NS_TO_SECONDS(clock.now) + clockSlackSeconds;
}

std::string SampleList::RecordedTime(uint64_t id, const Clock& clock)
{
    if (!Dated(id, clock))
        return {};
    SDL_DateTime when;
    if (!SDL_TimeToDateTime(SDL_SECONDS_TO_NS(static_cast<int64_t>(id >> 32)), &when, true))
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

void SampleList::BuildPlot(MaterialRow& material)
{
    Plot& plot = material.plot;
    plot = Plot{};
    plot.unit = material.roundedUnit;
    if (material.sortedUnits.empty())
        return;
    double low = material.sortedUnits.front();
    double high = material.sortedUnits.back();
    plot.empty = false;
    plot.lowest = low;
    plot.highest = high;
    plot.window = plot.unit && *plot.unit != 0;
    if (plot.window) {
        const double half = std::fabs(double(*plot.unit)) * plotWindow;
        low = double(*plot.unit) - half;
        high = double(*plot.unit) + half;
    }
    plot.rangeLow = low;
    plot.rangeHigh = high;
    const double span = high - low;
    for (const SampleRow& s : material.samples) {
        const double u = s.Unit();
        if (!std::isfinite(u))
            continue;
        // A single value, or all values alike, stand in the middle.
        int bin = Plot::binCount / 2;
        if (span > 0.0)
            bin = static_cast<int>(std::clamp(std::floor((u - low) / span * Plot::binCount), 0.0, double(Plot::binCount - 1)));
        plot.clampedLow += u < low;
        plot.clampedHigh += u > high;
        plot.tallest = std::max(plot.tallest, ++plot.bins[static_cast<size_t>(bin)]);
        plot.outliers[static_cast<size_t>(bin)] = plot.outliers[static_cast<size_t>(bin)] || s.outlier;
    }
}

bool SampleList::ListedBefore(const SampleRow& a, const SampleRow& b, const Clock& clock)
{
    // Ids grow with the second they were made in, so the largest is the newest; ids that carry no
    // recording time say nothing about age and follow the dated ones.
    const bool datedA = Dated(a.id, clock);
    const bool datedB = Dated(b.id, clock);
    return datedA != datedB ? datedA : a.id > b.id;
}

void SampleList::Judge(MaterialRow& material)
{
    // Each sample against the others of its material: a change of one moves the centre and the
    // spread every other is judged by.
    const std::span<const double> sorted = material.sortedUnits;
    const bool judgeable = Judgeable(sorted, outlierMinimumCount);
    const double spread = judgeable ? MeasureSpread(sorted).spread : 0.0;
    for (SampleRow& row : material.samples) {
        const UnitJudgement judged = judgeable ? JudgeUnit(row.Unit(), sorted, spread) : UnitJudgement{};
        row.deviation = static_cast<float>(judged.deviation);
        row.centre = RoundedCentre(judged.centre);
        row.outlier = judged.outlier;
    }
}

void SampleList::Rebuild(const Database& database)
{
    materials.clear();
    std::unordered_map<std::string, size_t> index;
    index.reserve(database.profiles.size());
    for (const auto& [name, profile] : database.profiles) {
        index.emplace(name, materials.size());
        const std::optional<int32_t> unit = RoundedUnit(profile);
        materials.push_back(MaterialRow{name, profile.count, unit, unit ? std::to_string(*unit) : "-", MaterialTint(name), {}, {}, {}});
    }
    for (const auto& [id, sample] : database.samples) {
        const auto found = index.find(sample.material);
        if (found == index.end())
            continue;
        MaterialRow& m = materials[found->second];
        m.samples.push_back(SampleRow{id, sample.value, sample.quantity});
    }
    sortedBy = Clock::Now();
    for (MaterialRow& m : materials) {
        // ListedBefore's order, with each id's date told once instead of at every comparison.
        const auto newestFirst = [](const SampleRow& a, const SampleRow& b) { return a.id > b.id; };
        const auto undated = std::partition(m.samples.begin(), m.samples.end(),
            [this](const SampleRow& row) { return Dated(row.id, sortedBy); });
        std::sort(m.samples.begin(), undated, newestFirst);
        std::sort(undated, m.samples.end(), newestFirst);
        m.sortedUnits.reserve(m.samples.size());
        for (const SampleRow& row : m.samples)
            if (const double u = row.Unit(); std::isfinite(u))
                m.sortedUnits.push_back(u);
        std::sort(m.sortedUnits.begin(), m.sortedUnits.end());
        Judge(m);
        BuildPlot(m);
    }
    SortMaterials();
    Settle(database);
}

bool SampleList::Follow(const Database& database, std::span<const Database::Touch> touched)
{
    // Rows sorted by a clock long gone would put a new sample among them where a fresh sort would
    // not (an id ahead of that clock counted as undated): then the rows are made anew.
    constexpr int64_t clockKeptSeconds = 60 * 60;
    if (!sortedBy.known || SDL_NS_TO_SECONDS(Clock::Now().now - sortedBy.now) > clockKeptSeconds)
        return false;
    const auto before = [this](const SampleRow& a, const SampleRow& b) { return ListedBefore(a, b, sortedBy); };

    // The first touch of each id says where the rows hold it now; the database says where it is.
    std::unordered_map<uint64_t, const Database::Touch*> first;
    std::vector<uint64_t> ids;
    for (const Database::Touch& touch : touched)
        if (first.try_emplace(touch.id, &touch).second)
            ids.push_back(touch.id);
    std::unordered_map<std::string, size_t> index;
    for (size_t m = 0; m < materials.size(); ++m)
        index.emplace(materials[m].name, m);
    std::vector<size_t> changed;
    for (const uint64_t id : ids) {
        if (const std::optional<std::string>& was = first[id]->before) {
            const auto found = index.find(*was);
            if (found == index.end())
                return false;
            std::vector<SampleRow>& rows = materials[found->second].samples;
            const auto at = std::lower_bound(rows.begin(), rows.end(), SampleRow{id}, before);
            if (at == rows.end() || at->id != id)
                return false;
            if (const double u = at->Unit(); std::isfinite(u)) {
                std::vector<double>& units = materials[found->second].sortedUnits;
                const auto unit = std::lower_bound(units.begin(), units.end(), u);
                if (unit == units.end() || *unit != u)
                    return false;
                units.erase(unit);
            }
            rows.erase(at);
            changed.push_back(found->second);
        }
        const auto held = database.samples.find(id);
        if (held == database.samples.end())
            continue;
        const Database::Sample& sample = held->second;
        const auto profile = database.profiles.find(sample.material);
        if (profile == database.profiles.end())
            return false;
        auto found = index.find(sample.material);
        if (found == index.end()) {
            // A new material: its count, unit and plot are set below with the others changed.
            materials.push_back(MaterialRow{sample.material, 0, {}, "-", MaterialTint(sample.material), {}, {}, {}});
            found = index.emplace(sample.material, materials.size() - 1).first;
        }
        MaterialRow& material = materials[found->second];
        // Judged with the rest of its material below.
        const SampleRow row{id, sample.value, sample.quantity};
        material.samples.insert(std::lower_bound(material.samples.begin(), material.samples.end(), row, before), row);
        if (const double u = row.Unit(); std::isfinite(u))
            material.sortedUnits.insert(std::upper_bound(material.sortedUnits.begin(), material.sortedUnits.end(), u), u);
        changed.push_back(found->second);
    }

    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    bool emptied = false;
    for (const size_t m : changed) {
        MaterialRow& row = materials[m];
        const auto profile = database.profiles.find(row.name);
        if (profile == database.profiles.end()) {
            if (!row.samples.empty())
                return false;
            emptied = true;
            continue;
        }
        if (size_t(profile->second.count) != row.samples.size())
            return false;
        row.count = profile->second.count;
        const std::optional<int32_t> unit = RoundedUnit(profile->second);
        if (unit != row.roundedUnit) {
            row.roundedUnit = unit;
            row.unit = unit ? std::to_string(*unit) : "-";
        }
        Judge(row);
        BuildPlot(row);
    }
    if (emptied)
        std::erase_if(materials, [&](const MaterialRow& m) { return m.samples.empty() && !database.profiles.contains(m.name); });
    if (materials.size() != database.profiles.size())
        return false;
    SortMaterials();
    Settle(database);
    return true;
}

void SampleList::Settle(const Database& database)
{
    // A material that is gone stays closed if it comes back.
    for (auto it = open.begin(); it != open.end();)
        it = database.profiles.contains(*it) ? std::next(it) : open.erase(it);
    // An edit of a sample that is gone (deleted here or by another window) has nothing to change.
    if (editing && !database.samples.contains(editing->before.id))
        editing.reset();

    built = database.revision;
    Flatten();
}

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

void SampleList::SortMaterials()
{
    // Equal counts or units keep the order of names, whichever way the column sorts.
    const auto byName = [](const MaterialRow& a, const MaterialRow& b) { return NameBefore(a.name, b.name); };
    const Order o = order;
    std::sort(materials.begin(), materials.end(), [&](const MaterialRow& a, const MaterialRow& b) {
        if (o.column == 1 && a.count != b.count)
            return o.ascending ? a.count < b.count : a.count > b.count;
        if (o.column == 2 && a.roundedUnit != b.roundedUnit) {
            // A material without a unit goes last either way.
            if (!a.roundedUnit || !b.roundedUnit)
                return bool(a.roundedUnit);
            return o.ascending ? *a.roundedUnit < *b.roundedUnit : *a.roundedUnit > *b.roundedUnit;
        }
        if (o.column == 0 && a.name != b.name)
            return o.ascending ? byName(a, b) : byName(b, a);
        return byName(a, b);
    });
}

bool NameMatches(std::string_view name, std::string_view filter)
{
    if (filter.size() > name.size())
        return false;
    for (size_t at = 0; at + filter.size() <= name.size(); ++at)
        if (std::ranges::equal(name.substr(at, filter.size()), filter, {}, FoldAsciiCase, FoldAsciiCase))
            return true;
    return false;
}

std::optional<size_t> SampleList::MatchingSamples() const
{
    if (filter.empty())
        return std::nullopt;
    return matchingSamples;
}

void SampleList::SetSortOrder(Order wanted)
{
    if (wanted.column < 0 || wanted.column > 2)
        return;
    order = wanted;
    orderPending = true;
    SortMaterials();
    Flatten();
}

namespace {

constexpr const char* sortColumnNames[] = {"material", "count", "unit"};

} // namespace

std::string SampleList::SortSetting(Order order)
{
    return std::string("sort ") + sortColumnNames[std::clamp(order.column, 0, 2)] +
           (order.ascending ? " ascending" : " descending");
}

std::optional<SampleList::Order> SampleList::ReadSortSetting(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.remove_suffix(1);
    for (int column = 0; column < 3; ++column)
        for (const bool ascending : {true, false})
            if (line == SortSetting(Order{column, ascending}))
                return Order{column, ascending};
    return std::nullopt;
}

void SampleList::Flatten()
{
    lines.clear();
    lineStarts.clear();
    rowCount = 0;
    const auto add = [this](Line line, size_t rows) {
        lines.push_back(line);
        lineStarts.push_back(rowCount);
        rowCount += rows;
    };
    filtered = filter;
    matchingSamples = 0;
    for (size_t m = 0; m < materials.size(); ++m) {
        if (!NameMatches(materials[m].name, filter))
            continue;
        matchingSamples += materials[m].samples.size();
        add(Line{m, Kind::Material, 0}, 1);
        if (!open.contains(materials[m].name))
            continue;
        add(Line{m, Kind::Actions, 0}, 1);
        if (!materials[m].plot.empty)
            for (size_t k = 0; k < plotSlices; ++k)
                add(Line{m, Kind::Plot, k}, 1);
        add(Line{m, Kind::Labels, 0}, 1);
        if (!materials[m].samples.empty())
            add(Line{m, Kind::Samples, 0}, materials[m].samples.size());
    }
}

std::pair<const SampleList::Line*, size_t> SampleList::LineAt(size_t row) const
{
    const size_t line = size_t(std::upper_bound(lineStarts.begin(), lineStarts.end(), row) - lineStarts.begin()) - 1;
    return {&lines[line], row - lineStarts[line]};
}

void SampleList::DrawFilter(float width)
{
    if (materials.empty()) {
        focusFilter = false;
        return;
    }
    if (focusFilter) {
        ImGui::SetKeyboardFocusHere();
        focusFilter = false;
    }
    ImGui::SetNextItemWidth(width);
    const std::string hint = std::string("Filter materials (") + commandKeyName + "+F)";
    ImGui::InputTextWithHint("##filter", hint.c_str(), &filter, ImGuiInputTextFlags_EscapeClearsAll);
    if (filter != filtered)
        Flatten();
}

bool SampleList::Update(const Database& database)
{
    if (built == database.revision)
        return true;
    // After a change of a few samples only their rows move: making the rows anew sorts every sample.
    const std::optional<std::span<const Database::Touch>> touched = built ? database.TouchedSince(*built) : std::nullopt;
    if (touched && Follow(database, *touched))
        return true;
    Rebuild(database);
    return false;
}

std::string SampleList::Outline() const
{
    std::string outline;
    char text[160];
    for (const MaterialRow& m : materials) {
        SDL_snprintf(text, sizeof text, " %d %s %s/%d/%d/%.17g/%.17g:", m.count, m.unit.c_str(),
            m.plot.empty ? "empty" : "plot", m.plot.tallest, int(m.roundedUnit.value_or(-1)), m.plot.rangeLow,
            m.plot.rangeHigh);
        outline += m.name + text;
        for (const int32_t bin : m.plot.bins)
            outline += " " + std::to_string(bin);
        outline += "\n";
        for (const SampleRow& s : m.samples) {
            SDL_snprintf(text, sizeof text, "  %" SDL_PRIx64 " %d %d %.9g%s\n", s.id, s.value, s.quantity,
                double(s.deviation), s.outlier ? " outlier" : "");
            outline += text;
        }
    }
    return outline;
}

SampleList::Request SampleList::Render(const Database& database, float height)
{
    Update(database);
    plotDrawn.reset();
    now = ImGui::GetTime();
    Request request;

    if (materials.empty()) {
        const float top = ImGui::GetCursorPosY();
        ImGui::PushStyleColor(ImGuiCol_Text, faintText);
        ImGui::TextWrapped("No samples yet. Record one above 3000, or drop a file of samples on the window.");
        ImGui::PopStyleColor();
        ImGui::Dummy(ImVec2(0.0f, height - (ImGui::GetCursorPosY() - top) - ImGui::GetStyle().ItemSpacing.y));
        return request;
    }

    // Widths from the font alone: what each column holds at its widest and the sort arrow of the
    // sortable headers. The name column takes the rest of the
    // width that is left with the scrollbar shown, so the scrollbar's coming never moves a column.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float arrow = std::trunc(ImGui::GetFontSize() * 0.65f + style.FramePadding.x) + style.ItemInnerSpacing.x;
    // The samples' headers take the place of the materials' ones while their rows fill the view.
    const float countWidth = std::max({TextWidth("Count"), TextWidth("Quantity")}) + arrow;
    const float unitWidth = std::max(TextWidth("Unit") + arrow, TextWidth("00000.0"));
    const float recordedWidth = std::max({TextWidth("Recorded"), TextWidth("00-00 00:00"), TextWidth("0000-00-00")});
    const float deleteWidth = TextWidth("X") + 2.0f * style.FramePadding.x;
    const float outerWidth = ImGui::GetContentRegionAvail().x;
    const float left = ImGui::GetCursorScreenPos().x;
    const float right = left + outerWidth - style.ScrollbarSize;
    const float nameWidth = std::max(TextWidth("Material") + arrow,
        outerWidth - style.ScrollbarSize - countWidth - unitWidth - recordedWidth - deleteWidth -
            2.0f * style.CellPadding.x * float(columnCount));
    const float rowHeight = ImGui::GetFrameHeight() + 2.0f * style.CellPadding.y;

    const ImGuiTableFlags flags = ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit |
                                  ImGuiTableFlags_BordersOuterH | ImGuiTableFlags_NoPadOuterX |
                                  ImGuiTableFlags_Sortable | ImGuiTableFlags_NoSavedSettings;
    if (!ImGui::BeginTable("##samples", columnCount, flags, ImVec2(outerWidth, height))) {
        DrawQuestion(request);
        return request;
    }
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("Material", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_DefaultSort, nameWidth);
    ImGui::TableSetupColumn("Count", ImGuiTableColumnFlags_WidthFixed, countWidth);
    ImGui::TableSetupColumn("Unit", ImGuiTableColumnFlags_WidthFixed, unitWidth);
    ImGui::TableSetupColumn("Recorded", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoSort, recordedWidth);
    ImGui::TableSetupColumn("##delete", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoSort, deleteWidth);

    // An order taken from the settings shows in the headers' arrow as if clicked.
    if (orderPending) {
        ImGui::TableSetColumnSortDirection(order.column,
            order.ascending ? ImGuiSortDirection_Ascending : ImGuiSortDirection_Descending, false);
        orderPending = false;
    }
    // Sorting only changes the order shown.
    if (ImGuiTableSortSpecs* specs = ImGui::TableGetSortSpecs(); specs && specs->SpecsDirty) {
        Order wanted;
        if (specs->SpecsCount > 0) {
            wanted.column = specs->Specs[0].ColumnIndex;
            wanted.ascending = specs->Specs[0].SortDirection != ImGuiSortDirection_Descending;
        }
        if (!(wanted == order)) {
            order = wanted;
            SortMaterials();
            Flatten();
        }
        specs->SpecsDirty = false;
    }

    // The line at the top of the view, from the scroll this frame starts with: inside an opened
    // material's block, the headers name that material and its samples' columns.
    std::optional<size_t> inside;
    const auto top = static_cast<size_t>(std::max(0.0f, ImGui::GetScrollY()) / rowHeight);
    if (top < rowCount && LineAt(top).first->kind != Kind::Material)
        inside = LineAt(top).first->material;
    DrawHeaders(inside);

    bool toggled = false;
    // Read once a frame for every row's recorded time.
    const Clock clock = Clock::Now();
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(rowCount), rowHeight);
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            const auto [at, offset] = LineAt(static_cast<size_t>(row));
            const Line& line = *at;
            ImGui::TableNextRow(ImGuiTableRowFlags_None, rowHeight);
            switch (line.kind) {
            case Kind::Material:
                if (DrawMaterial(line.material)) {
                    const std::string& name = materials[line.material].name;
                    if (open.erase(name) == 0)
                        open.insert(name);
                    toggled = true;
                }
                break;
            case Kind::Actions:
                DrawActions(database, line.material, left, right - deleteWidth - 2.0f * style.CellPadding.x, request);
                break;
            case Kind::Plot:
                DrawPlotSlice(line.material, line.index, rowHeight, left, right);
                break;
            case Kind::Labels:
                DrawLabels();
                break;
            case Kind::Samples: {
                const MaterialRow& m = materials[line.material];
                const SampleRow& sample = m.samples[offset];
                if (editing && editing->before.id == sample.id)
                    DrawEditedSample(database, left, right - deleteWidth - 2.0f * style.CellPadding.x, request);
                else if (DrawSample(m, sample, clock))
                    request = Request{Request::Kind::DeleteSample, sample.id, {}, {}, {}, nullptr};
                break;
            }
            }
        }
    }
    if (rowCount == 0) {
        ImGui::TableNextRow(ImGuiTableRowFlags_None, rowHeight);
        ImGui::TableSetColumnIndex(0);
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(faintText, "No material name holds \"%s\"", filter.c_str());
    }
    ImGui::EndTable();
    // Opening or closing changes which rows exist; the new rows are drawn from the next frame.
    if (toggled)
        Flatten();
    DrawQuestion(request);
    return request;
}

void SampleList::DrawEditedSample(const Database& database, float rowLeft, float fieldsRight, Request& request)
{
    Editing& e = *editing;
    bool accept = false;
    bool cancel = false;
    // Enter or Escape ends the editing in whichever field; Tab and clicks move between them.
    const auto ended = [&] {
        if (!ImGui::IsItemDeactivated())
            return;
        accept |= ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false);
        cancel |= ImGui::IsKeyPressed(ImGuiKey_Escape, false);
    };
    const auto focus = [&](int column) {
        if (e.focus && e.focusColumn == column) {
            ImGui::SetKeyboardFocusHere();
            e.focus = false;
        }
    };
    ImGui::TableNextColumn();
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::GetTreeNodeToLabelSpacing());
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    focus(0);
    InputInt32("##value", e.value, 0, 0, editHint);
    ended();
    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    focus(1);
    InputInt32("##quantity", e.quantity, 0, 0, editHint, 1);
    ended();
    // The name takes the unit's and the recorded time's columns together.
    ImGui::TableNextColumn();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImGui::PushClipRect(ImVec2(rowLeft, draw->GetClipRectMin().y), ImVec2(fieldsRight, draw->GetClipRectMax().y), false);
    ImGui::SetNextItemWidth(fieldsRight - ImGui::GetCursorScreenPos().x);
    focus(2);
    ImGui::InputText("##material", &e.material);
    ended();
    ImGui::PopClipRect();
    if (editHint.Showing() && ImGui::IsWindowHovered())
        ImGui::SetTooltip("%s", editHint.Text().c_str());

    if (cancel) {
        editing.reset();
        return;
    }
    if (!accept)
        return;
    if (const char* refusal = EntryRefusal(e.quantity, e.material)) {
        request.kind = Request::Kind::Refused;
        request.refusal = refusal;
        e.focus = true;
        e.focusColumn = e.quantity < 1 ? 1 : 2;
        return;
    }
    const auto held = database.samples.find(e.before.id);
    Database::Sample after{e.before.id, e.value, e.quantity, TrimmedName(e.material)};
    if (held != database.samples.end() && after != held->second) {
        request.kind = Request::Kind::Edit;
        request.edit = Database::Replacement{e.before, std::move(after)};
    }
    editing.reset();
}

void SampleList::DrawActions(const Database& database, size_t index, float rowLeft, float fieldRight, Request& request)
{
    const MaterialRow& m = materials[index];
    ImGui::PushID(m.name.data(), m.name.data() + m.name.size());
    ImGui::TableSetColumnIndex(0);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::GetTreeNodeToLabelSpacing());
    // The name field runs across the columns up to the delete button's.
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImGui::PushClipRect(ImVec2(rowLeft, draw->GetClipRectMin().y), ImVec2(fieldRight, draw->GetClipRectMax().y), false);
    ImGui::SetNextItemWidth(fieldRight - ImGui::GetCursorScreenPos().x);
    std::string shown = renameOf == m.name ? renameText : m.name;
    const bool entered = ImGui::InputTextWithHint("##name", "New name", &shown, ImGuiInputTextFlags_EnterReturnsTrue);
    const std::string count = std::to_string(m.samples.size()) + (m.samples.size() == 1 ? " sample" : " samples");
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Type a new name and press Enter to rename its %s; a name in the list merges them into it.",
            count.c_str());
    ImGui::PopClipRect();
    if (ImGui::IsItemActive()) {
        renameOf = m.name;
        renameText = shown;
    } else if (renameOf == m.name) {
        renameOf.clear();
        renameText.clear();
    }
    if (entered) {
        const std::string name = TrimmedName(shown);
        renameOf.clear();
        renameText.clear();
        if (const char* refusal = EntryRefusal(1, name)) {
            request.kind = Request::Kind::Refused;
            request.refusal = refusal;
        } else if (name == m.name) {
            // Nothing to rename.
        } else if (database.profiles.contains(name)) {
            question = Question{Request::Kind::Rename, m.name, name, m.samples.size(), false};
        } else {
            request.kind = Request::Kind::Rename;
            request.material = m.name;
            request.newName = name;
        }
    }

    ImGui::TableSetColumnIndex(columnCount - 1);
    if (ImGui::Button("X###deletematerial"))
        question = Question{Request::Kind::EraseMaterial, m.name, {}, m.samples.size(), false};
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Delete %s and its %s", m.name.c_str(), count.c_str());
    ImGui::PopID();
}

void SampleList::DrawQuestion(Request& request)
{
    if (!question)
        return;
    Question& q = *question;
    const char* title = "Confirm###question";
    // The key that asked (Enter in the name field) must not answer in the same frame.
    const bool answering = q.opened;
    if (!q.opened) {
        ImGui::OpenPopup(title);
        q.opened = true;
    }
    const ImVec2 size = ImGui::GetMainViewport()->Size;
    ImGui::SetNextWindowPos(ImVec2(size.x * 0.5f, size.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(size.x * 0.85f, 0.0f));
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove)) {
        question.reset();
        return;
    }
    const std::string count = std::to_string(q.count) + (q.count == 1 ? " sample" : " samples");
    const bool merge = q.kind == Request::Kind::Rename;
    const std::string text = merge ? "Merge " + q.material + " into " + q.newName + "? " + count + " move to " +
                                         q.newName + "."
                                   : "Delete " + q.material + " and its " + count + "?";
    ImGui::TextWrapped("%s", text.c_str());
    ImGui::TextDisabled("%s+Z undoes it.", commandKeyName);
    const bool yes = ImGui::Button(merge ? "Merge" : "Delete") ||
                     (answering && (ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false)));
    ImGui::SameLine();
    const bool no = ImGui::Button("Cancel") || (answering && ImGui::IsKeyPressed(ImGuiKey_Escape, false));
    if (yes && !no) {
        request.kind = q.kind;
        request.material = q.material;
        request.newName = q.newName;
    }
    if (yes || no) {
        ImGui::CloseCurrentPopup();
        question.reset();
    }
    ImGui::EndPopup();
}

void SampleList::DrawHeaders(std::optional<size_t> inside)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers, ImGui::GetTextLineHeight() + 2.0f * style.CellPadding.y);
    const float side = ImGui::GetTextLineHeight() * 0.8f;
    for (int c = 0; c < columnCount; ++c) {
        if (!ImGui::TableSetColumnIndex(c))
            continue;
        std::string label;
        switch (c) {
        case 0:
            if (inside) {
                // Blanks leave room for the swatch drawn over the header's start.
                const int blanks = static_cast<int>(std::ceil((side + style.ItemSpacing.x) / TextWidth(" ")));
                label = std::string(static_cast<size_t>(blanks), ' ') + materials[*inside].name;
            } else {
                label = "Material";
            }
            label += "###material";
            break;
        case 1:
            label = inside ? "Quantity###count" : "Count###count";
            break;
        case 2:
            label = "Unit";
            break;
        case 3:
            label = inside ? "Recorded###recorded" : "###recorded";
            break;
        default:
            label = "###delete";
            break;
        }
        ImGui::TableHeader(label.c_str());
        if (c == 0 && inside) {
            const ImVec2 at = ImGui::GetItemRectMin();
            const float y = at.y + (ImGui::GetItemRectSize().y - side) * 0.5f;
            ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x, y), ImVec2(at.x + side, y + side),
                ImGui::ColorConvertFloat4ToU32(materials[*inside].tint), 2.0f);
        }
    }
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
        // A long name ends in an ellipsis, and shows whole in a tooltip.
        const std::string fitted = FitWithEllipsis(m.name, ImGui::GetContentRegionAvail().x);
        ImGui::TextUnformatted(fitted.c_str());
        if (fitted != m.name && ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", m.name.c_str());
    }

    ImGui::TableNextColumn();
    ImGui::Text("%d", m.count);
    ImGui::TableNextColumn();
    const std::string unit = m.roundedUnit ? FitNumber(m.unit, double(*m.roundedUnit), ImGui::GetContentRegionAvail().x) : m.unit;
    ImGui::TextUnformatted(unit.c_str());
    if (unit != m.unit && ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", m.unit.c_str());
    ImGui::PopID();
    return toggled;
}

void SampleList::DrawPlotSlice(size_t index, size_t slice, float rowHeight, float left, float right)
{
    const MaterialRow& m = materials[index];
    // The plot's rows share one background instead of the alternating one.
    ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, ImGui::GetColorU32(ImGuiCol_TableRowBgAlt));
    // Whichever of its rows the clipper draws first this frame draws the whole plot, once.
    if (plotDrawn == index)
        return;
    plotDrawn = index;
    const Plot& plot = m.plot;
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::TableSetColumnIndex(0);
    const float rowTop = ImGui::GetCursorScreenPos().y - style.CellPadding.y;
    const float plotTop = rowTop - float(slice) * rowHeight;
    const float plotBottom = plotTop + float(plotSlices) * rowHeight;
    const float x0 = left + style.FramePadding.x;
    const float x1 = right - style.FramePadding.x;

    ImGui::PushFont(nullptr, style.FontSizeBase * smallFontFactor);
    const float textHeight = ImGui::GetTextLineHeight();
    const float barsTop = plotTop + style.FramePadding.y;
    const float barsBottom = plotBottom - textHeight - 2.0f * style.FramePadding.y;
    const ImU32 barColour = ImGui::ColorConvertFloat4ToU32(m.tint);
    const ImU32 outlierBar = ImGui::ColorConvertFloat4ToU32(outlierColour);
    const ImU32 markColour = ImGui::GetColorU32(ImGuiCol_Text);
    const ImU32 labelColour = ImGui::ColorConvertFloat4ToU32(faintText);

    // Across all columns, but only where the table's rows show: not over its header.
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float visibleTop = draw->GetClipRectMin().y;
    const float visibleBottom = draw->GetClipRectMax().y;
    ImGui::PushClipRect(ImVec2(left, visibleTop), ImVec2(right, visibleBottom), false);

    const double span = plot.rangeHigh - plot.rangeLow;
    const auto xOf = [&](double u) {
        return span > 0.0 ? x0 + float((u - plot.rangeLow) / span) * (x1 - x0) : (x0 + x1) * 0.5f;
    };
    const float binWidth = (x1 - x0) / float(Plot::binCount);
    draw->AddRectFilled(ImVec2(x0, barsBottom), ImVec2(x1, barsBottom + 1.0f), labelColour);
    for (int b = 0; b < Plot::binCount; ++b) {
        const int32_t n = plot.bins[static_cast<size_t>(b)];
        if (n == 0)
            continue;
        const float bx0 = span > 0.0 ? x0 + float(b) * binWidth : (x0 + x1 - binWidth) * 0.5f;
        // Heights by the square root, so a few outliers still show beside a crowd at the unit.
        const float h = std::max(1.0f, (barsBottom - barsTop) * std::sqrt(float(n) / float(plot.tallest)));
        draw->AddRectFilled(ImVec2(bx0, barsBottom - h), ImVec2(bx0 + std::max(1.0f, binWidth - 1.0f), barsBottom),
            plot.outliers[static_cast<size_t>(b)] ? outlierBar : barColour);
    }
    // Samples beyond the window stand in its edge bins, marked by a triangle pointing out.
    const float mark = textHeight * 0.5f;
    const float markY = barsBottom - 2.0f * mark;
    if (plot.clampedLow > 0)
        draw->AddTriangleFilled(ImVec2(x0, markY), ImVec2(x0 + mark, markY - mark * 0.6f), ImVec2(x0 + mark, markY + mark * 0.6f),
            outlierBar);
    if (plot.clampedHigh > 0)
        draw->AddTriangleFilled(ImVec2(x1, markY), ImVec2(x1 - mark, markY + mark * 0.6f), ImVec2(x1 - mark, markY - mark * 0.6f),
            outlierBar);

    // Under the ends, the window's edges from the unit, or without a unit the lowest and highest
    // unit values; the rounded unit as a line across the bars, its value at the line's top, on the
    // side with room.
    char percent[32];
    SDL_snprintf(percent, sizeof percent, "%.0f %%", plotWindow * 100.0);
    const std::string low = plot.window ? "-" + std::string(percent) : FormatUnit(plot.lowest);
    const std::string high = plot.window ? "+" + std::string(percent) : FormatUnit(plot.highest);
    const float labelY = barsBottom + style.FramePadding.y;
    draw->AddText(ImVec2(x0, labelY), labelColour, low.c_str());
    if (plot.window || plot.highest != plot.lowest)
        draw->AddText(ImVec2(x1 - TextWidth(high.c_str()), labelY), labelColour, high.c_str());
    if (plot.unit) {
        const float ux = xOf(double(*plot.unit));
        draw->AddRectFilled(ImVec2(ux - 1.0f, barsTop), ImVec2(ux + 1.0f, barsBottom), markColour);
        const std::string unit = "unit " + std::to_string(*plot.unit);
        const float w = TextWidth(unit.c_str());
        const float gap = style.ItemInnerSpacing.x;
        const float ulx = ux + gap + w <= x1 ? ux + gap : ux - gap - w;
        draw->AddRectFilled(ImVec2(ulx - 2.0f, barsTop), ImVec2(ulx + w + 2.0f, barsTop + textHeight),
            IM_COL32(0, 0, 0, 160));
        draw->AddText(ImVec2(ulx, barsTop), markColour, unit.c_str());
    }
    ImGui::PopClipRect();
    ImGui::PopFont();
}

void SampleList::DrawLabels()
{
    ImGui::PushFont(nullptr, ImGui::GetStyle().FontSizeBase * smallFontFactor);
    ImGui::PushStyleColor(ImGuiCol_Text, faintText);
    const char* const labels[] = {"Value", "Quantity", "Unit", "Recorded"};
    for (int c = 0; c < 4; ++c) {
        ImGui::TableSetColumnIndex(c);
        if (c == 0)
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::GetTreeNodeToLabelSpacing());
        // Centred on the row, as the larger text of the rows around it is.
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (ImGui::GetFrameHeight() - ImGui::GetTextLineHeight()) * 0.5f);
        ImGui::TextUnformatted(labels[c]);
    }
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

bool SampleList::DrawSample(const MaterialRow& material, const SampleRow& sample, const Clock& clock)
{
    // Keyed by the sample's id, so a press on its delete button stays with its sample when rows
    // move (another sample deleted, or one added above it).
    char key[17];
    SDL_snprintf(key, sizeof key, "%" SDL_PRIx64, sample.id);
    ImGui::PushID(key);
    bool hovered = false;
    ImGui::TableNextColumn();
    // The whole row, under its texts and beside its delete button, starts editing the sample, with
    // the keyboard in the field of the column clicked.
    const ImVec2 start = ImGui::GetCursorPos();
    if (ImGui::Selectable("##edit", false, ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowOverlap,
            ImVec2(0.0f, ImGui::GetFrameHeight()))) {
        const int column = ImGui::TableGetHoveredColumn();
        editing = Editing{Database::Sample{sample.id, sample.value, sample.quantity, material.name}, sample.value,
            sample.quantity, material.name, std::clamp(column, 0, 2), true};
    }
    ImGui::SetCursorPos(start);
    if (sample.outlier)
        ImGui::PushStyleColor(ImGuiCol_Text, outlierColour);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::GetTreeNodeToLabelSpacing());
    ImGui::AlignTextToFramePadding();
    ImGui::Text("%d", sample.value);
    hovered |= ImGui::IsItemHovered();
    ImGui::TableNextColumn();
    ImGui::Text("%dx", sample.quantity);
    hovered |= ImGui::IsItemHovered();
    ImGui::TableNextColumn();
    const double unitValue = double(sample.value) / double(sample.quantity);
    const std::string unit = FitNumber(FormatUnit(unitValue), unitValue, ImGui::GetContentRegionAvail().x);
    ImGui::TextUnformatted(unit.c_str());
    hovered |= ImGui::IsItemHovered();
    ImGui::TableNextColumn();
    const std::string recorded = RecordedTime(sample.id, clock);
    ImGui::TextUnformatted(recorded.c_str());
    hovered |= ImGui::IsItemHovered();
    if (sample.outlier) {
        ImGui::PopStyleColor();
        if (hovered)
            ImGui::SetTooltip("%s", DescribeOutlier(material.name, Outlier{unitValue, sample.centre, sample.deviation}).c_str());
    }

    ImGui::TableNextColumn();
    // One click deletes: undo takes it back.
    const bool clicked = ImGui::Button("X###delete");
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Delete this sample");
    ImGui::PopID();
    // The second click of a double click would land on the row that moved up into its place.
    return clicked && ImGui::GetIO().MouseClickedLastCount[ImGuiMouseButton_Left] < 2;
}

} // namespace minaura
