// The sample store: recorded scans, per-material profiles, prediction and the sample text form.
#pragma once

#include "database/ExactSum.h"
#include "database/IdMap.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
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

// A profile explains a scan value when a whole number of its units lies closer than this.
inline constexpr double matchLimit = 0.002;
// Scan values from this one on are predicted. The screen shows its result only above it, so at
// exactly this value the prediction is made while the statistics stay.
inline constexpr int32_t predictFrom = 3000;
// The longest material name in bytes. Real names are a few words; a longer one in data.txt is
// damage (or hostile), and would otherwise be copied into every profile, candidate and log line.
inline constexpr size_t materialLimit = 4096;

// Whether a byte is a control character (C0 or DEL), which no material name holds: a line end among
// them would split the sample's line when it is saved.
inline constexpr bool IsControlByte(char c)
{
    return static_cast<unsigned char>(c) < 0x20 || c == '\x7f';
}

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

// How a sample placed into a database fared: added under a new id, or its id held already and the
// held sample replaced, the same, or kept against a different one.
enum class Placed { Added, Replaced, Same, Kept };

class DiagnosticLines;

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
        double total = 0.0; // the unit values' sum, rounded once from `sum`
        int32_t count = 0;
        // The same sum unrounded: a sample taken out is subtracted from it, and the total is the
        // same whatever order the samples came and went in.
        ExactSum sum;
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
        // data.txt's size and modification time when last loaded, saved or refreshed: whether it
        // changed since is told by these alone, without reading it. `found` is false when there
        // was no file, `stamped` false before the first look.
        struct Stamp {
            bool stamped = false;
            bool found = false;
            uint64_t size = 0;
            int64_t modified = 0;
            bool operator==(const Stamp&) const = default;
        } stamp;
    };

    // What changed in `samples` since data.txt was last loaded or saved, by position in `samples`:
    // a save rewrites only these lines of the kept text. Adding needs no note (it appends); the
    // operations below note a replacement of a sample's content, and an erase (which moves the last
    // sample into the gap), themselves.
    struct Edits {
        size_t low = 0;                // the fewest samples held since: every position from here on may differ
        std::vector<size_t> positions; // positions whose sample was replaced, or taken by another on an erase
        bool all = false;              // too many to list: the next save writes every line anew
    };

    // Which samples the latest changes touched, so that whatever derives data from all samples can
    // follow a change instead of deriving it anew: each id a change added, replaced or removed,
    // with the material it had before (none when it was new), under the revision the change made.
    struct Touch {
        uint64_t revision = 0;
        uint64_t id = 0;
        std::optional<std::string> before;
    };
    struct Trail {
        uint64_t from = 0;                // the revision the trail starts after
        std::vector<uint64_t> revisions;  // every change's revision since, ascending
        std::vector<Touch> touches;       // in the order they were made
    };
    // The touches made since `seen`, when the trail reaches back to that revision of this database;
    // nothing when it does not (another database's revision, or a change too large to list), and
    // the cache must derive its data anew.
    std::optional<std::span<const Touch>> TouchedSince(uint64_t seen) const;

    // Read them freely; change them only through the operations below, which keep `profiles`,
    // `unitValueSum`, the journal `edits`, the trail and `revision` right by themselves and, in checked builds
    // (ChecksRules), verify them after changes: a write from outside shows there as a broken rule,
    // which stops the program.
    IdMap<Sample> samples;
    std::unordered_map<std::string, Profile> profiles;
    double unitValueSum = 0.0;
    // A new number after every change. The numbers come from one counter for all databases of the
    // run, so a database moved in over another never shows a number a cache saw with other samples;
    // whatever derives data from the samples keys on it.
    uint64_t revision = 0;
    // Written by loading and saving, which know what the file holds.
    StoredFile stored;
    Edits edits;

    Prediction Predict(int32_t value) const;
    float GetError(int32_t value, int32_t quantity, const std::string& material) const;
    // Every profile that a whole number of its units explains `value` with, at most `count`, best
    // first: those within the match limit, then the near misses; ties in the profiles' order, so
    // the first is Predict's choice whenever it makes one.
    std::vector<Prediction> Candidates(int32_t value, size_t count) const;
    // The first material, in the profiles' order, that starts with `prefix` ignoring ASCII case.
    std::string MatchMaterialPrefix(std::string_view prefix) const;

    // Where new ids come from: GenerateID, or a test's own sequence.
    using IdSource = uint64_t (*)();
    static uint64_t GenerateID();
    // An id from `source` that no held sample has, and not 0, which the file keeps for lines
    // without one.
    uint64_t UnusedID(IdSource source = &GenerateID) const;

    // --- Changes ---
    // Adds the sample, or replaces the content of the one held under its id, with an "Added new
    // sample: " or "Updated sample: " line.
    void AddSample(const Sample& sample);
    // Adds the sample under an id no held sample has, drawn from `source`, with its "Added new
    // sample: " line; returns that id. Ids made within one second differ only in their random half,
    // which can repeat: AddSample would then replace an older sample.
    uint64_t AddNewSample(Sample sample, IdSource source = &GenerateID);
    // Removes the sample with this id, with a "Deleted sample: " line; false when there is none.
    bool DeleteSample(uint64_t id);
    // Puts back those of `samples` whose ids are free, each with an "Added new sample: " line, as one
    // change; returns how many.
    size_t RestoreSamples(std::span<const Sample> samples);
    // Removes the held samples with these ids, each with a "Deleted sample: " line, as one change;
    // returns how many.
    size_t DeleteSamples(std::span<const uint64_t> ids);
    // One sample's content before and after an edit, both under the sample's id.
    struct Replacement {
        Sample before;
        Sample after;
    };
    // Gives each held sample whose content is still `before` the content of `after`, with an
    // "Updated sample: " line each, as one change; a sample changed or removed since (by another
    // window's save, say) is passed over. Returns how many changed.
    size_t ReplaceSamples(std::span<const Replacement> replacements);
    // Gives every sample of `from` the material `to`, as one change; when `to` has samples already
    // this merges the two. Returns what changed, empty when `from` has no samples or is `to`.
    std::vector<Replacement> RenameMaterial(const std::string& from, const std::string& to);
    // Removes every sample of `name`, each with a "Deleted sample: " line, as one change; returns
    // them as they were.
    std::vector<Sample> EraseMaterial(const std::string& name);
    // Adds the samples of a text in the sample form whose ids are new; does not save.
    ImportResult Import(std::string_view text);
    // Rebuilds `profiles` and `unitValueSum` from the samples.
    void RecalculateProfiles();
    class Batch;

    // Loading or saving made the kept file hold exactly the samples: nothing changed since.
    void ClearEdits();

    // Whether this build verifies the rules after changes (debug, sanitizer and fuzz builds): after
    // every one while the database is small, and at every load, save and batch.
#if !defined(NDEBUG) || defined(MINAURA_CHECK_RULES)
    static constexpr bool checksRules = true;
#else
    static constexpr bool checksRules = false;
#endif

    // Takes its turn among the saves of all running instances, merges what the others saved since
    // this database last loaded or saved, then replaces data.txt durably. False on failure, with
    // the reason in SDL_GetError(); the samples stay in memory for the next save.
    // `met`, when given, tells of lines of the file that could not be read and so were merged
    // around (their copy kept), as loading does.
    bool WriteToUserStorage(LoadStop* met = nullptr);
    static std::optional<Database> FromUserStorage(LoadStop* stop = nullptr);

private:
    // The steps the operations are made of; only Finish leaves the rules whole again.
    Placed Place(Sample&& sample, bool replace, DiagnosticLines* lines);
    void EraseAt(IdMap<Sample>::iterator at, DiagnosticLines* lines);
    // Adds a sample's unit value to its profile and the sum, or takes it out again; the rounded
    // totals follow in Finish.
    using ProfileEntry = std::pair<const std::string, Profile>;
    void Fold(const Sample& sample) { FoldInto(*profiles.try_emplace(sample.material).first, sample); }
    void FoldInto(ProfileEntry& entry, const Sample& sample);
    // FoldInto without the total of all samples, which the caller makes up for.
    void FoldIntoProfile(ProfileEntry& entry, const Sample& sample);
    void Unfold(const Sample& sample);
    void Touched(uint64_t id, const std::string* before);
    void NoteReplaced(size_t position);
    void NoteErase(size_t position);
    // Ends a change: rebuilds the profiles when asked, else rounds the totals of the profiles it
    // touched and drops those left empty; takes a new revision, and in checked builds verifies the
    // rules, naming `operation` when one is broken.
    void Finish(bool rebuild, const char* operation);
    void CheckRules(const char* operation) const;

    // The exact sum behind `unitValueSum`.
    ExactSum unitSum;
    // Profiles whose total is to be rounded anew when the change ends (their map nodes, which stay
    // put while the map grows); when more than there are profiles, every one is.
    std::vector<ProfileEntry*> stale;
    bool allStale = false;
    Trail trail;
    bool trailOverflow = false; // the change under way touched too many samples to list

    // Changes since the rules were last checked, which a large database checks only now and then.
    mutable size_t changesUnchecked = 0;
};

// Many placements and erasures made as one change, as loading, merging and importing make them:
// each is folded into (or out of) its profile as it comes, and the totals are rounded once when
// the batch ends. The rules hold again, and
// are checked, once it has ended; read nothing derived from the samples before that.
class Database::Batch {
public:
    // `name` says which operation it is when a rule is found broken; `lines` takes the "Added new
    // sample: ", "Updated sample: " and "Deleted sample: " lines, none are written when it is null.
    Batch(Database& database, const char* name, DiagnosticLines* lines = nullptr)
        : database(database), name(name), lines(lines)
    {
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    // Ends the batch if End was not called, as when an import runs out of memory part way.
    ~Batch();

    // A new id is added; a different sample under a held id replaces it when `replace`, else the
    // held one is kept.
    Placed Place(Sample&& sample, bool replace = true);
    // Removes the sample with this id; false when there is none.
    bool Erase(uint64_t id);
    // Takes a sample as added that loading put into `samples` by IdMap's bulk way in (appended,
    // then indexed at once): folds it into its profile, with its "Added new sample: " line. The
    // line holds `text` when given, which must be the sample's text form (its line in a file as
    // the writer made it), instead of forming it anew.
    void Adopt(const Sample& sample);
    void Adopt(const Sample& sample, std::string_view text);
    // Says that `count` adoptions follow: a change too large for the trail of touches to list is
    // then not listed one sample at a time only to be dropped when it ends.
    void Adopting(size_t count);
    void End();

private:
    Database& database;
    const char* name;
    DiagnosticLines* lines;
    bool changed = false;
    bool ended = false;
    bool adopted = false;  // samples folded into their profiles, not yet into the total
    void Fold(const Sample& sample);
    // The profiles of the materials adopted lately, by a quick hash of the name: a load names a
    // few materials over and over, and comparing the name with one profile's costs less than
    // the map's hash of it. Map nodes stay put until Finish drops the empty ones, at the end.
    std::array<ProfileEntry*, 64> recent{};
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
