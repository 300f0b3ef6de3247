// The learned materials as a scrolling table that opens to each material's samples, newest first,
// with a plot of their unit values, outliers marked, and a delete button on every sample; a sample
// is edited in its row, an opened material renamed, merged or deleted, and a filter narrows the
// materials shown.
#pragma once

#include "database/Database.h"
#include "screen/NumberField.h"

#include <SDL3/SDL.h>
#include <imgui.h>

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace minaura {

struct Outlier;

class SampleList {
public:
    // What the user asked of the list in a frame; the screen carries it out.
    struct Request {
        enum class Kind {
            None,
            DeleteSample,  // `id`: its delete button was clicked
            Edit,          // `edit`: a sample's row accepted with Enter
            Rename,        // `material` to `newName`, a merge when that name is held (confirmed already)
            EraseMaterial, // `material` with all its samples (confirmed already)
            Refused,       // `refusal`: an edit or a name that cannot be taken; the editing goes on
        };
        Kind kind = Kind::None;
        uint64_t id = 0;
        Database::Replacement edit;
        std::string material;
        std::string newName;
        const char* refusal = nullptr;
    };
    // Draws the table `height` pixels high.
    Request Render(const Database& database, float height);
    // Brings the rows to the database's revision, as Render does first: by moving the rows of the
    // samples a change touched when the database's trail says which (true), else by making them
    // anew (false).
    bool Update(const Database& database);
    // The rows in their order, a line per material (name, count, unit, plot) and per sample (id,
    // value, quantity, deviation): two lists of the same samples have the same outline.
    std::string Outline() const;
    // The filter field, `width` wide, on the line of the counts under the table; nothing while
    // there are no materials.
    void DrawFilter(float width);

    // Ctrl+F: the filter field takes the keyboard in the next frame it shows.
    void FocusFilter() { focusFilter = true; }
    // How many samples the materials the filter lets through hold; nothing without a filter.
    std::optional<size_t> MatchingSamples() const;

    // The column the user sorted the materials by.
    struct Order {
        int column = 0; // 0 material, 1 count, 2 unit
        bool ascending = true;
        bool operator==(const Order&) const = default;
    };
    Order SortOrder() const { return order; }
    // Sorts by `wanted` from the next frame, the headers' arrow with it.
    void SetSortOrder(Order wanted);
    // The order as a settings line, "sort count descending", and back; nothing from a line that
    // is not one.
    static std::string SortSetting(Order order);
    static std::optional<Order> ReadSortSetting(std::string_view line);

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

        double Unit() const { return double(value) / double(quantity); }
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
        // Their finite unit values in ascending order, kept as rows come and go, so that judging
        // them after a change sorts nothing.
        std::vector<double> sortedUnits;
        Plot plot;
    };
    // One table row: a material, its name field and delete button, a slice of its plot, or the
    // labels over its samples; or, as one line, all the rows of an opened material's samples, so
    // that opening a material of half a million samples lists one line, not half a million.
    enum class Kind { Material, Actions, Plot, Labels, Samples };
    struct Line {
        size_t material = 0;
        Kind kind = Kind::Material;
        size_t index = 0; // the slice of the plot
    };
    // The line table row `row` falls in, and the sample it shows when that line is the samples'.
    std::pair<const Line*, size_t> LineAt(size_t row) const;
    // The rows made anew from every sample, or changed only where the database's trail says its
    // samples changed (false when the rows cannot follow it, and must be made anew).
    void Rebuild(const Database& database);
    bool Follow(const Database& database, std::span<const Database::Touch> touched);
    // What both end with: the opened materials and the edit checked against the samples.
    void Settle(const Database& database);
    // A material's samples: dated ones newest first, then those without a recorded time.
    static bool ListedBefore(const SampleRow& a, const SampleRow& b, const Clock& clock);
    // Each sample of the material judged against the others: deviation, centre, outlier.
    static void Judge(MaterialRow& material);
    void SortMaterials();
    void Flatten();
    void DrawHeaders(std::optional<size_t> inside);
    bool DrawMaterial(size_t index); // true when the row was opened or closed
    void DrawPlotSlice(size_t index, size_t slice, float rowHeight, float left, float right);
    static void BuildPlot(MaterialRow& material);
    void DrawLabels();
    // True when its delete button was clicked.
    bool DrawSample(const MaterialRow& material, const SampleRow& sample, const Clock& clock);
    // The sample's row as fields while it is edited.
    void DrawEditedSample(const Database& database, float rowLeft, float rowRight, Request& request);
    void DrawActions(const Database& database, size_t index, float rowLeft, float rowRight, Request& request);
    // The question before a merge or the deletion of a whole material; Enter or its first button
    // says yes, Escape or "Cancel" no.
    void DrawQuestion(Request& request);

    // A sample being edited in its row: its content as the edit started and the fields' values.
    struct Editing {
        Database::Sample before;
        int32_t value = 0;
        int32_t quantity = 0;
        std::string material;
        int focusColumn = 0; // the field that takes the keyboard first
        bool focus = true;
    };
    // A merge or a deletion of a whole material waiting for its confirmation.
    struct Question {
        Request::Kind kind = Request::Kind::Rename;
        std::string material;
        std::string newName;
        size_t count = 0; // samples that move or go
        bool opened = false;
    };

    std::vector<MaterialRow> materials; // in display order
    std::vector<Line> lines;
    std::vector<size_t> lineStarts; // the first table row of each line
    size_t rowCount = 0;
    std::optional<size_t> plotDrawn; // the material whose plot this frame drew last
    std::set<std::string> open; // names of the opened materials; survives rebuilds
    // The database's revision the rows were built from; none before the first build.
    std::optional<uint64_t> built;
    // The clock the samples were sorted by when the rows were made anew; rows that follow a change
    // go where that sort puts them.
    Clock sortedBy;
    Order order;
    bool orderPending = false; // SetSortOrder's order is still to reach the table's headers
    std::optional<Editing> editing;
    std::string renameOf;   // the material whose name field is being edited
    std::string renameText; // its text
    std::optional<Question> question;
    std::string filter;
    std::string filtered; // the filter `lines` were made with
    bool focusFilter = false;
    size_t matchingSamples = 0;
    double now = 0.0; // the toolkit's clock, for the number fields' hints
    RangeHint editHint{now};
};

// Whether the filter lets a material through: its name holds the filter's text, ASCII letters
// folded; an empty filter lets every material through.
bool NameMatches(std::string_view name, std::string_view filter);

// The order of material names in the list: ASCII letters fold, so "gold" and "Gold" stand
// together, and a name that starts another comes before it; bytes decide between the rest.
bool NameBefore(const std::string& a, const std::string& b);

// "unit 2710 is 9.7 % below Gold's 3000": how far a sample lies from its material's unit.
std::string DescribeOutlier(std::string_view material, const Outlier& outlier);

} // namespace minaura
