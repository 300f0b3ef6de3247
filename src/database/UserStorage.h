// The sample database's file, "data.txt", in SDL's per-user storage: one object that loads it and
// saves to it. Saves of all running instances take turns under a lock, merge what the others saved
// in between, and replace the file durably; a save writes only the changed lines of the text it
// kept when it can; a damaged line hides only itself, and its file is kept before any save. Every
// file operation and every wait goes through a FileOps, the real one unless a test gives another.
#pragma once

#include "database/Database.h"
#include "database/FileSystem.h"
#include "database/LargeBlocks.h"
#include "database/Merge.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace minaura {

struct SkippedLines;

class UserStorage {
public:
    // A save waits this long for the others' turns; saves of even a million samples take well under a second.
    static constexpr uint64_t lockWaitMilliseconds = 10000;

    // Works through `files`, which must outlive it.
    explicit UserStorage(FileOps& files) : files(files) {}
    UserStorage(const UserStorage&) = delete;
    UserStorage& operator=(const UserStorage&) = delete;

    // The one on the real disk that Database::FromUserStorage and WriteToUserStorage use, one per
    // thread: it keeps its buffer from one save to the next.
    static UserStorage& Default();

    // Loads data.txt. Nothing when it is missing or cannot be read, with the reason logged and, for
    // a file that is there but cannot be read, in `stop`; `stop` also tells of skipped lines.
    std::optional<Database> Load(LoadStop* stop = nullptr);
    // Takes its turn among the saves of all running instances, merges what the others saved since
    // `database` last loaded or saved, then replaces data.txt durably. False on failure, logged,
    // with the reason in SDL_GetError(); the samples stay in memory for the next save.
    // `met`, when given, tells of damaged lines the merge met in the file, as Load's `stop` does.
    bool Save(Database& database, LoadStop* met = nullptr);

    // What a refresh did.
    struct Refreshed {
        bool read = false;     // data.txt had changed and was read
        bool failed = false;   // it could not be read or merged; SDL's error says why, logged
        MergeChanges changes;  // what the merge took in
    };
    // Takes in what other instances (or other programs) wrote to data.txt since `database` last
    // loaded, saved or refreshed, by the merge a save runs, without writing data.txt. Reads the
    // file only when its size or modification time changed; `met` tells of damaged lines as for a
    // save, their copy kept when it can be.
    Refreshed Refresh(Database& database, LoadStop* met = nullptr);

    // --- Samples kept when they could not be saved ---
    // The samples changed since data.txt was last loaded or saved: new ones, and ones whose content
    // differs from their line there. Deletions are not among them.
    static std::vector<Database::Sample> Unsaved(const Database& database);
    // Writes the unsaved samples to `name` beside data.txt (durably, replacing what it held), or
    // removes it when there are none: a file far smaller than data.txt, so it often fits where a
    // save did not. False with SDL's error set.
    bool KeepUnsaved(const Database& database, const std::string& name);
    // Adds the samples of every kept file to `database`, new ids only, and returns how many; `names`
    // gets the files read, with the bytes read, for RemoveKept once they are saved.
    size_t TakeInKept(Database& database, std::vector<std::pair<std::string, std::string>>& names);
    // Removes the kept files that still hold the bytes that were taken in.
    void RemoveKept(const std::vector<std::pair<std::string, std::string>>& names);
    // "data.txt.unsaved-<16 hex digits>": a name no other running instance uses.
    static std::string NewKeptName();

    // What the window should say once about how saves work here, then empty: set when the file
    // system offers no locks and saves went ahead without taking turns.
    std::string TakeNotice();
    // Saves go ahead without the lock: the file system offers none.
    bool SavesUnlocked() const { return unlocked; }

private:
    FileOps& files;
    bool unlocked = false;
    std::string notice;
    // Kept from one save to the next (saves come one per recorded sample): a block this large would
    // otherwise be mapped afresh, and touched page by page, every time. It takes the file as read,
    // then the new text when that is not composed in the database's kept one.
    ByteBlock buffer;

    struct Composed;

    // Reads every readable sample of `text` into `database` and records the text as its stored
    // file, kept whole when a save can patch it. Returns the lines it skipped.
    static SkippedLines LoadSamples(Database& database, std::string_view text);
    // The next text of data.txt from the database's samples: the kept text with only the changed
    // lines written anew when it can be patched, every line otherwise.
    Composed Compose(Database& database);
    std::optional<Database> LoadFrom(const std::string& folder, LoadStop* stop);
    bool SaveInTurn(Database& database, const std::string& folder, LoadStop* met);
    // Merges what changed in data.txt since the database's stored file; false when it cannot be
    // read, or (`copyRequired`) its damaged lines cannot be kept in a copy.
    bool MergeInTurn(Database& database, const std::string& folder, LoadStop* met, bool copyRequired,
                     MergeChanges* changes);
    // data.txt's stamp now; not `stamped` when it cannot be looked at.
    Database::StoredFile::Stamp StampOf(const std::string& folder);
    bool TakeTurn(const std::string& folder);
    void RemoveOrphanedTemporaries(const std::string& folder);
    void RemoveOrphanedTemporaries(const std::string& folder, const std::string& base, bool locked, int64_t now);
    std::string TemporarySuffix();
    std::string KeepUnreadCopy(const std::string& folder, std::string_view text, const SkippedLines& skipped);
    bool HoldsBytes(const std::string& path, std::string_view text);
};

} // namespace minaura
