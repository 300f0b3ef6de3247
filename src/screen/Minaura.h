// The predictor screen: the current scan, its result, the sample database and the rock frames.
#pragma once

#include "database/Database.h"
#include "screen/CandidateRows.h"
#include "screen/NumberField.h"
#include "screen/SampleList.h"

#include <SDL3/SDL.h>
#include <imgui.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace minaura {

class Minaura {
public:
    int32_t value = 0;
    double time = 0.0;
    std::string material;
    int32_t quantity = 0;
    Database database;
    std::vector<SDL_Texture*> frames;
    // The table of learned materials in the statistics view.
    SampleList sampleList;
    // The materials that could explain the scan, in the result view.
    CandidateRows candidateRows;

    explicit Minaura(SDL_Renderer* renderer);
    ~Minaura() = default;

    void RenderResult();
    // Records the current entry and clears it; false when nothing was recorded or the save failed.
    bool AddSample();
    // Deletes one sample and saves; false when there is no such sample.
    bool DeleteSample(uint64_t id);
    // Takes back this run's latest recording that is still there (Ctrl+Z); never earlier ones.
    void Undo();
    // Merges the samples of a file dropped on the window and saves once.
    void DropFile(const std::string& path);

private:
    enum class Tone { Plain, Warning, Error };
    // A line that says for a few seconds what the last action did.
    struct Notice {
        std::string text;
        Tone tone = Tone::Plain;
        double until = -1.0;
    };

    // Why the current entry cannot be recorded; null when it can.
    const char* Refusal() const;
    // Removes a sample, saves and says so with `verb`; false when there is no such sample.
    bool RemoveSample(uint64_t id, const char* verb);
    // Saves, and remembers why when it fails, until a save succeeds.
    bool Save();
    void Notify(std::string text, Tone tone = Tone::Plain);
    void RenderStatistics();
    void RenderEntry();

    RangeHint quantityHint;
    std::vector<uint64_t> recorded; // ids recorded in this run, oldest first: what Undo may take
    Notice notice;
    std::string unsavedLine;        // "Not saved: <SDL's reason>" after a failed save; empty after a good one
    std::string damageLine;         // where loading stopped and what was kept; empty when not, or once dismissed
};

// "2x Gold (6000)": a sample as the feedback line names it.
std::string DescribeSample(const Database::Sample& sample);
// The feedback line after an import, e.g.
// "Imported 12 samples from friend.txt (3 already known, 1 conflict, stopped at line 17)".
std::string ImportSummary(std::string_view fileName, const ImportResult& result);

// The name a sample is recorded under: the typed one without blanks at either end, which the
// sample file could not give back.
std::string TrimmedName(std::string_view name);

// The 64-bit MurmurHash64A with the standard library's string seed.
uint64_t MaterialHash(std::string_view name);
// The colour a material's rock is drawn in.
ImVec4 MaterialTint(const std::string& material);

} // namespace minaura
