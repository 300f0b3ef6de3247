// The changes to the samples made in this run, for undo and redo: a recording, a deletion, an
// import, an edit of a sample, a rename or merge of a material and the deletion of a material are
// one step each, however many samples they moved.
#pragma once

#include "database/Database.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace minaura {

struct Change {
    // Edit, Rename and Merge replace samples; MaterialDeletion deletes every sample of a material.
    enum class Kind { Recording, Deletion, Import, Edit, Rename, Merge, MaterialDeletion };
    Kind kind = Kind::Recording;
    // The samples recorded or imported, the ones deleted, or the ones replaced, as they were then.
    std::vector<Database::Sample> samples;
    // For an import: where its samples came from, "friend.txt" or "3 files".
    std::string source;
    // For a replacement: each of `samples` as the change left it, in the same order.
    std::vector<Database::Sample> after{};
};

// The step of replacements a database operation made: an edit, a rename or a merge.
Change Replaced(Change::Kind kind, std::span<const Database::Replacement> replacements);

// The feedback line of a change just made, which says that Ctrl+Z (Cmd+Z) undoes it:
// "Renamed Quarz to Quartz: 3 samples, Ctrl+Z undoes".
std::string MadeLine(const Change& change);

class History {
public:
    // A change just made; what was undone before it can no longer be redone.
    void Push(Change change);
    // Takes back the latest change and returns its feedback line ("Undone 2x Gold (6000)");
    // nothing when no change is left. A change that would alter nothing any more (its samples
    // deleted since, here or by another instance) is passed over and forgotten.
    std::optional<std::string> Undo(Database& database);
    // Makes the latest undone change again, with its feedback line ("Redone 2x Gold (6000)").
    std::optional<std::string> Redo(Database& database);

private:
    std::vector<Change> done;   // oldest first
    std::vector<Change> undone; // the latest undone last
};

} // namespace minaura
