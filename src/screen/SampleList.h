// The learned materials as a scrolling table that opens to each material's samples, newest first,
// with a plot of their unit values, outliers marked, and a delete button on every sample.
#pragma once

#include "database/Database.h"

#include <SDL3/SDL.h>
#include <imgui.h>

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace minaura {

struct Outlier;

class SampleList {
public:
    // Draws the table `height` pixels high. Returns the id of a sample whose delete button was just
    // clicked; the caller deletes it.
    std::optional<uint64_t> Render(const Database& database, float height);

    // The current time and today's date, read once for all rows of a frame.
    struct Clock {
        bool known = false;
        SDL_Time now = 0;
        SDL_DateTime today{};
        static Clock Now();
    };
    // When a sample was recorded, from the Unix seconds in the upper half of ids made by
    // GenerateID, in local time: "MM-DD HH:MM" within this year, "YYYY-MM-DD" before it. Empty for
    // ids whose upper half is not a plausible recording second (hand-written ids, say).
    static std::string RecordedTime(uint64_t id, const Clock& clock);

private:
    static constexpr int columnCount = 5;
    static bool Dated(uint64_t id, const Clock& clock);

    struct SampleRow {
        uint64_t id = 0;
        int32_t value = 0;
        int32_t quantity = 0;
        float deviation = 0.0f; // from the centre of the material's other samples, as a fraction
        int32_t centre = 0;     // that centre, rounded
        bool outlier = false;
    };
    // The material's unit values counted into equal bins across a fixed window around its unit,
    // those beyond the window in the bin at its edge; without a unit, between the lowest and the
    // highest.
    struct Plot {
        static constexpr int binCount = 48;
        std::array<int32_t, binCount> bins{};
        std::array<bool, binCount> outliers{}; // the bin holds an outlier
        int32_t clampedLow = 0;  // samples below the window, counted in its first bin
        int32_t clampedHigh = 0; // and above it, in its last
        bool window = false;     // the bins span the window around the unit
        int32_t tallest = 0;
        double lowest = 0.0;  // the lowest and highest unit values
        double highest = 0.0;
        double rangeLow = 0.0; // what the bins span: the unit values and the rounded unit
        double rangeHigh = 0.0;
        std::optional<int32_t> unit;
        bool empty = true; // no finite unit value
    };
    struct MaterialRow {
        std::string name;
        int32_t count = 0;
        std::optional<int32_t> roundedUnit;
        std::string unit;
        ImVec4 tint;
        std::vector<SampleRow> samples; // newest first, those without a recorded time last
        Plot plot;
    };
    // One table row: a material, a slice of its plot, the labels over its samples, or a sample.
    enum class Kind { Material, Plot, Labels, Sample };
    struct Line {
        size_t material = 0;
        Kind kind = Kind::Material;
        size_t index = 0; // the sample, or the slice of the plot
    };
    // The column the user sorted the materials by.
    struct Order {
        int column = 0;
        bool ascending = true;
        bool operator==(const Order&) const = default;
    };

    void Rebuild(const Database& database);
    void SortMaterials();
    void Flatten();
    void DrawHeaders(std::optional<size_t> inside);
    bool DrawMaterial(size_t index); // true when the row was opened or closed
    void DrawPlotSlice(size_t index, size_t slice, float rowHeight, float left, float right);
    static void BuildPlot(MaterialRow& material);
    void DrawLabels();
    // True when its delete button was clicked.
    bool DrawSample(const MaterialRow& material, const SampleRow& sample, const Clock& clock);

    std::vector<MaterialRow> materials; // in display order
    std::vector<Line> lines;
    std::optional<size_t> plotDrawn; // the material whose plot this frame drew last
    std::set<std::string> open; // names of the opened materials; survives rebuilds
    // The database's revision the rows were built from; none before the first build.
    std::optional<uint64_t> built;
    Order order;
};

// The order of material names in the list: ASCII letters fold, so "gold" and "Gold" stand
// together, and a name that starts another comes before it; bytes decide between the rest.
bool NameBefore(const std::string& a, const std::string& b);

// "unit 2710 is 9.7 % below Gold's 3000": how far a sample lies from its material's unit.
std::string DescribeOutlier(std::string_view material, const Outlier& outlier);

} // namespace minaura
