// The changes to the samples made in this run, for undo and redo: a recording, a deletion or an
// import is one step each, however many samples it moved.
#pragma once

#include "database/Database.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace minaura {

struct Change {
    enum class Kind { Recording, Deletion, Import };
    Kind kind = Kind::Recording;
    // The samples recorded or imported, or the ones deleted, as they were then.
    std::vector<Database::Sample> samples;
    // For an import: where its samples came from, "friend.txt" or "3 files".
    std::string source;
};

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
