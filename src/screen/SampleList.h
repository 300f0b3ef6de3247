// The learned materials as a scrolling table that opens to each material's samples, newest first,
// with a delete button on every sample.
#pragma once

#include "database/Database.h"

#include <SDL3/SDL.h>
#include <imgui.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace minaura {

class SampleList {
public:
    // Draws the table `height` pixels high. Returns the id of a sample whose delete button was just
    // clicked; the caller deletes it.
    std::optional<uint64_t> Render(const Database& database, float height);

    // The database changed in a way its size and sums might not show; rebuild before drawing.
    void Invalidate() { stale = true; }

    // A row drawn in the last frame and where it stood on screen, so a row can be found by what
    // it shows rather than by counting pixels.
    struct ShownRow {
        std::string material;
        std::optional<uint64_t> sample; // set on the rows of samples
        ImVec2 centre;                  // clicking here opens or closes a material
        ImVec2 deleteButton;            // centre of a sample's delete button
    };
    const std::vector<ShownRow>& Shown() const { return shown; }

    // When a sample was recorded, from the Unix seconds in the upper half of ids made by
    // GenerateID, in local time: "MM-DD HH:MM" within this year, "YYYY-MM-DD" before it. Empty for
    // ids whose upper half is not a plausible recording second (hand-written ids, say).
    static std::string RecordedTime(uint64_t id);

private:
    // The current time and today's date, read once for all rows of a frame.
    struct Clock {
        bool known = false;
        SDL_Time now = 0;
        SDL_DateTime today{};
        static Clock Now();
    };
    static std::string RecordedTime(uint64_t id, const Clock& clock);

    struct SampleRow {
        uint64_t id = 0;
        int32_t value = 0;
        int32_t quantity = 0;
    };
    struct MaterialRow {
        std::string name;
        int32_t count = 0;
        std::string unit;
        ImVec4 tint;
        std::vector<SampleRow> samples; // newest first
    };
    // One table row: a material, or one of its samples when `sample` is set.
    struct Line {
        size_t material = 0;
        std::optional<size_t> sample;
    };
    // Cheap to take every frame; differs whenever samples were added, removed or replaced by
    // anything that does not call Invalidate.
    struct Fingerprint {
        size_t samples = 0;
        size_t profiles = 0;
        uint64_t unitValueSumBits = 0; // bits, so a sum that is not a number still compares equal
        bool operator==(const Fingerprint&) const = default;
        static Fingerprint Of(const Database& database)
        {
            return {database.samples.size(), database.profiles.size(), std::bit_cast<uint64_t>(database.unitValueSum)};
        }
    };

    void Rebuild(const Database& database);
    void Flatten();
    bool DrawMaterial(size_t index); // true when the row was opened or closed
    // True when its delete button was clicked.
    bool DrawSample(const std::string& material, const SampleRow& sample, const Clock& clock);

    std::vector<MaterialRow> materials; // sorted by name for display
    std::vector<Line> lines;
    std::vector<ShownRow> shown;
    std::set<std::string> open; // names of the opened materials; survives rebuilds
    Fingerprint built;
    bool stale = true;
};

} // namespace minaura
