// The materials that could explain the current scan value, shown in the result view: up to three
// rows side by side in the band above the rock, each "4x Gold  0.00 %", the one the fields hold
// highlighted, and one line under the rock saying how many match or which lies nearest.
#pragma once

#include "database/Database.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace minaura {

class CandidateRows {
public:
    static constexpr size_t rowCount = 3;

    // Draws the rows in the band the item before left above the cursor (the gap under the keypad)
    // and the line in the room between the rock, `rockHeight` high from the cursor, and the three
    // rows at the bottom of the panel; the cursor stays where it was. A click on a row puts its
    // quantity and material into the entry. The candidates are ranked again only when the value or
    // the database's revision changed.
    void Render(const Database& database, int32_t value, int32_t& quantity, std::string& material, float rockHeight);
    // Puts row `row` (from 0) of the candidates for `value` into the entry, as a click on it does;
    // false when there is no such row.
    bool Choose(const Database& database, int32_t value, size_t row, int32_t& quantity, std::string& material);

private:
    // What the ranking depends on: the value and the database's revision, which every change of
    // its samples renews.
    struct Key {
        int32_t value = 0;
        uint64_t revision = 0;
        bool operator==(const Key&) const = default;
    };
    void Rank(const Database& database, int32_t value);

    std::optional<Key> ranked;
    std::vector<Prediction> candidates;
    std::vector<std::string> labels;
    // The line under the rock: "2 materials match", "nearest: 4x Gold, 4.2 % off", or empty.
    std::string summary;
};

// "4x Gold  0.00 %": a candidate as its row reads.
std::string CandidateLabel(const Prediction& candidate);
// The row's text for `width` pixels in the current font: the label whole when it fits, otherwise
// with the material's name cut, never the quantity or the percentage; with no room for even
// "..." the name goes and one blank stands before the percentage.
std::string FitCandidateLabel(const Prediction& candidate, float width);
// "nearest: 4x Gold, 4.2 % off": the best near miss when nothing matches.
std::string NearestLine(const Prediction& candidate);
// The line under the rock for the rows shown (Candidates of `value`, best first): "5 materials
// match" when two or more rows match, counting the matches beyond the rows too; the nearest miss
// when none matches; empty when one does or there are no rows.
std::string CandidateSummary(const Database& database, int32_t value, const std::vector<Prediction>& rows);

} // namespace minaura
