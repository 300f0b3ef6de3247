// The predictor screen: the current scan, its result, the sample database and the rock frames.
#pragma once

#include "database/Database.h"
#include "screen/CandidateRows.h"
#include "screen/DroppedFiles.h"
#include "screen/History.h"
#include "screen/NumberField.h"
#include "screen/SampleList.h"

#include <SDL3/SDL.h>
#include <imgui.h>

#include <cstdint>
#include <optional>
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
    // The rock's frames: empty until LoadRock, and when the sheet could not be loaded.
    std::vector<SDL_Texture*> frames;
    // The table of learned materials in the statistics view.
    SampleList sampleList;
    // The materials that could explain the scan, in the result view.
    CandidateRows candidateRows;

    explicit Minaura(SDL_Renderer* renderer);
    ~Minaura() = default;

    // Takes what the screen handles itself before the frame loop sees it: undo and redo, files
    // dropped on the window, and Enter, which goes on to the material field (the loop still
    // handles Enter as well, since false comes back for it). True when the loop must leave the
    // event alone.
    bool HandleEvent(const SDL_Event& event);
    void RenderResult();
    // Cuts rocks.png into `frames` on the first call only. The result view calls it when it first
    // shows: the view at start has no rock, and decoding the sheet would cost the start more than
    // everything else it adds to a bare window.
    void LoadRock();
    // Records the current entry and clears it; false when nothing was recorded or the save failed.
    bool AddSample();
    // Deletes one sample and saves; false when there is no such sample.
    bool DeleteSample(uint64_t id);
    // A sample edited in the sample list; false when it changed or went meanwhile.
    bool EditSample(const Database::Replacement& edit);
    // Renames every sample of `from` to `to`, a merge when `to` is held; how many samples changed.
    size_t RenameMaterial(const std::string& from, const std::string& to);
    // Deletes every sample of `name`; how many went.
    size_t EraseMaterial(const std::string& name);
    // Each is one step of the history, saved and said in the feedback line as recording is.

    // The screen's lines in the window's settings file, and taking them at start: the sample
    // list's order ("sort count descending"). Lines it does not know are passed over.
    std::string Settings() const;
    void TakeSettings(std::string_view lines);

    // Takes back this run's latest recording, deletion or import (Ctrl+Z), never an earlier run's;
    // Redo (Ctrl+Y, Ctrl+Shift+Z) makes it again. Each saves and says so in the feedback line.
    void Undo();
    void Redo();

private:
    enum class Tone { Plain, Warning, Error };
    // A line that says for a few seconds what the last action did. Its seconds count from the
    // first frame drawn after the action: the action itself (a long import, a save behind another
    // instance's lock) may take longer than the line stays, and a frame's clock is read before it.
    struct Notice {
        std::string text;
        Tone tone = Tone::Plain;
        uint64_t frame = 0;  // the frame it was posted in
        double until = -1.0; // unset (negative) until a later frame draws it
        bool Showing(double now) const { return !text.empty() && (until < 0.0 || now < until); }
    };

    // A change just made: one step of the history, saved, and its feedback line.
    void Made(Change change);

    // An entry asked about before it is recorded: far from what is recorded, or under a new name
    // near a known one. The same entry recorded again is recorded; any change to it drops the
    // question, and so does Escape.
    struct Question {
        Database::Sample entry;
        std::string text;
        std::string suggestion; // the known name that Tab takes; empty when the name is not in doubt
    };

    // Why the current entry cannot be recorded; null when it can.
    const char* Refusal() const;
    // The entry as it would be recorded, without an id.
    Database::Sample Entry() const;
    // Asks about `entry` when a guard rail applies; true when it asked.
    bool Ask(const Database::Sample& entry);
    // Tab in the material field: the name a question suggests, else the completion of the prefix.
    static int CompleteMaterial(ImGuiInputTextCallbackData* data);
    // The files of a drop are all in: one save, one feedback line, one step of the history.
    void FinishDrop();
    // Saves, and remembers why when it fails, until a save succeeds.
    bool Save();
    // Takes in what other windows saved to data.txt since this one last looked, when its size or
    // modification time says it changed.
    void LookAtFile();
    // Whether the window may close now: nothing unsaved, or saved now, or kept in a file the next
    // start takes in; otherwise it asks, and says no until the user chose.
    bool MayClose();
    void DrawCloseQuestion();
    // Shows what loading, saving or looking met of damaged lines, as the damage line.
    void ShowDamage(const LoadStop& met);
    void Notify(std::string text, Tone tone = Tone::Plain);
    void RenderStatistics();
    void RenderEntry();
    // The feedback line and the unsaved warning, as both views show them, and their height.
    float FeedbackHeight(float width) const;
    void DrawFeedback();

    SDL_Renderer* rockRenderer;
    bool rockLoaded = false;
    RangeHint quantityHint{time};
    History history;                // this run's recordings, deletions and imports
    DroppedFiles drops;             // the files of a drop still coming in
    bool focusMaterial = false;     // Enter asked for the material field; it takes the keyboard next
    Notice notice;
    std::optional<Question> question;
    uint64_t frameCount = 0;        // frames drawn so far
    std::string unsavedLine;        // "Not saved: <SDL's reason>" after a failed save; empty after a good one
    std::string damageLine;         // where loading stopped and what was kept; empty when not, or once dismissed
    std::string keptName;           // the file beside data.txt that keeps this run's unsaved samples
    bool keptWritten = false;       // it holds every unsaved sample, as of the last failed save
    size_t closeAsked = 0;          // closing found this many unsaved samples that could not be kept
    bool closeConfirmed = false;    // the user chose to lose them
    bool lookNow = false;           // the window gained focus: look at data.txt in the next frame
    double nextLook = 0.0;          // when to look at data.txt again while the window shows
};

// "2x Gold (6000)": a sample as the feedback line names it.
std::string DescribeSample(const Database::Sample& sample);

// The name a sample is recorded under: the typed one without blanks at either end, which the
// sample file could not give back.
std::string TrimmedName(std::string_view name);

// Why a sample of this quantity and material name cannot be recorded or kept after an edit; null
// when it can.
const char* EntryRefusal(int32_t quantity, std::string_view name);

// The 64-bit MurmurHash64A with the standard library's string seed.
uint64_t MaterialHash(std::string_view name);
// The colour a material's rock is drawn in.
ImVec4 MaterialTint(const std::string& material);

} // namespace minaura
