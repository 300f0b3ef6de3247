// The sample store: recorded scans, per-material profiles, prediction and the sample text form.
#pragma once

#include "database/IdMap.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace minaura {

struct Prediction {
    int32_t quantity = 0;
    std::string material;
    double error = 0.0;
};

// What merging samples read from a text in the sample form did.
struct ImportResult {
    int added = 0;            // new ids, added with an "Added new sample: " line each
    int known = 0;            // ids already present with the same value, quantity and material
    int conflicts = 0;        // ids present with other content; the local sample is kept
    size_t stoppedAtLine = 0; // 1-based line of the first unreadable line, which was skipped; 0 when none
    size_t skipped = 0;       // lines that could not be read and were skipped
    bool failed = false;      // the import ran out of memory part way; what it added stays
};

// What loading data.txt met besides samples.
struct LoadStop {
    size_t line = 0;        // 1-based line of the first unreadable line, which was skipped; 0 when none
    size_t skipped = 0;     // lines that could not be read and were skipped
    std::string keptAs;     // the copy holding the original bytes, e.g. "data.txt.unread-1"; empty when none
    std::string unreadable; // why a data.txt that exists could not be read at all; empty when it could
};

class Database {
public:
    struct Sample {
        uint64_t id = 0;
        int32_t value = 0;
        int32_t quantity = 0;
        std::string material;

        bool operator==(const Sample&) const = default;
    };

    struct Profile {
        double total = 0.0;
        int32_t count = 0;
    };

    // data.txt as this database last loaded or saved it: the base of the three-way merge that
    // takes in, before each save, what other instances wrote since. Small on purpose: a hash of
    // the bytes, and one fingerprint per sample instead of the sample.
    struct StoredFile {
        uint64_t size = 0;
        uint64_t hash = 0;
        // Id and content fingerprint of each line, in file order; a later line wins for its id.
        std::vector<std::pair<uint64_t, uint64_t>, LargeAllocator<std::pair<uint64_t, uint64_t>>> samples;
        // The lines with id 0, which were loaded under fresh ids: that id and the content fingerprint.
        std::vector<std::pair<uint64_t, uint64_t>> unnumbered;
        // Lines of the file that could not be read; the file is not written over before its copy is kept.
        size_t skipped = 0;
        // When `textKept`, the file's bytes themselves: exactly what the writer makes of `samples`
        // as they stood then, one line per sample in their order, and `samples` above is in that
        // order too. A save then compares what it reads with these bytes instead of hashing them,
        // and makes the next text by patching only the lines of samples that changed since.
        ByteBlock text;
        bool textKept = false;
    };

    // What changed in `samples` since data.txt was last loaded or saved, by position in `samples`:
    // a save rewrites only these lines of the kept text. Adding needs no note (it appends); a
    // replacement of a sample's content, or an erase (which moves the last sample into the gap),
    // must be noted through NoteReplaced and NoteErase by whatever changes `samples`.
    struct Edits {
        size_t low = 0;                // the fewest samples held since: every position from here on may differ
        std::vector<size_t> positions; // positions whose sample was replaced, or taken by another on an erase
        bool all = false;              // too many to list: the next save writes every line anew
    };

    // Changed by AddSample, DeleteSample, Import and the merge; code that erases a sample or replaces
    // one's content itself notes it (NoteErase, NoteReplaced), or the next save writes a stale line.
    IdMap<Sample> samples;
    std::unordered_map<std::string, Profile> profiles;
    double unitValueSum = 0.0;
    StoredFile stored;
    Edits edits;

    Prediction Predict(int32_t value) const;
    float GetError(int32_t value, int32_t quantity, const std::string& material) const;
    // Every profile that a whole number of its units explains `value` with, at most `count`, best
    // first: those within the match limit, then the near misses; ties in the profiles' order, so
    // the first is Predict's choice whenever it makes one.
    std::vector<Prediction> Candidates(int32_t value, size_t count) const;
    void AddSample(const Sample& sample);
    // Notes for the next save: the sample at `position` got new content; the sample at `position`
    // is about to be erased.
    void NoteReplaced(size_t position);
    void NoteErase(size_t position);
    // Nothing changed since data.txt was last loaded or saved.
    void ClearEdits();
    // Removes the sample with this id and rebuilds the profiles; false when there is none.
    bool DeleteSample(uint64_t id);
    // Adds the samples of a text in the sample form whose ids are new; does not save.
    ImportResult Import(std::string_view text);
    void RecalculateProfiles();
    static uint64_t GenerateID();

    // The first material, in the profiles' order, that starts with `prefix` ignoring ASCII case.
    std::string MatchMaterialPrefix(std::string_view prefix) const;

    // Takes its turn among the saves of all running instances, merges what the others saved since
    // this database last loaded or saved, then replaces data.txt durably. False on failure, with
    // the reason in SDL_GetError(); the samples stay in memory for the next save.
    bool WriteToUserStorage();
    static std::optional<Database> FromUserStorage(LoadStop* stop = nullptr);
};

// Reads a file the user handed over for Import: false with a short message for the user when it
// is a folder, too large, not text (holds NUL bytes) or unreadable.
bool ReadImportFile(const std::string& path, std::string& text, std::string& error);
// The name a file handed over for Import goes by in messages: its path without the folders.
std::string ImportFileName(std::string_view path);

// The profile's mean unit value rounded halves away from zero, as prediction uses it; nothing when
// that mean is not finite or not a 32-bit integer.
std::optional<int32_t> RoundedUnit(const Database::Profile& profile);

// tolower in the "C" locale, whatever locale the process has switched to: how material names
// compare when case does not count.
int FoldAsciiCase(char c);

// Mean unit value of all samples; 4000 while there are none.
double MeanUnitValue(const Database& database);

std::ostream& operator<<(std::ostream& stream, const Database::Sample& sample);
std::istream& operator>>(std::istream& stream, Database::Sample& sample);

} // namespace minaura
