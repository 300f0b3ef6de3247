// The three-way merge a save runs before it writes: what changed in data.txt since this instance
// last loaded or saved it (the base) is taken into this instance's samples, and this instance's
// own changes win for their ids. Pure logic: no file, no log.
#pragma once

#include "database/Database.h"
#include "database/SampleText.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace minaura {

// data.txt as it is now, read for the merge.
struct FileSamples {
    // By id, a later line winning, each with its content fingerprint.
    IdMap<std::pair<Database::Sample, uint64_t>> numbered;
    // The lines with id 0, in file order, each with its content fingerprint; the merge sets each
    // one's id to the one it goes by in this instance.
    std::vector<std::pair<Database::Sample, uint64_t>> unnumbered;
    // Lines that could not be read: a sample missing from the rest may stand in them, so the
    // merge takes nothing as removed.
    SkippedLines skipped;
};

// Reads a file's text for the merge, and records it as `now`, the base of the next merge (size and
// hash are the caller's).
FileSamples ReadFileSamples(std::string_view text, Database::StoredFile& now);

// What the merge took in from the file.
struct MergeChanges {
    size_t added = 0;    // samples added there
    size_t replaced = 0; // samples replaced there (or numbered there, when they had id 0)
    size_t removed = 0;  // samples removed there
    bool Any() const { return added + replaced + removed > 0; }
};

// Merges into `instance`'s samples what `file` changed since `base`, as one batch of the instance's
// own changes (Database::Batch), which keeps its profiles and journal right:
// - an id the base lacks comes in, unless this instance has it too (then this one stays);
// - a sample replaced there comes in when this instance left it as in the base;
// - a sample removed there goes when this instance left it as in the base and the file was read
//   whole; a sample changed or deleted here stays so;
// - a line with id 0 has no identity: one the base had is the one this instance loaded under a
//   fresh id. When it is gone from the file and a new line of the same content stands there under
//   an id, another instance numbered it: that id replaces this instance's own, so the line stays
//   one sample. New lines with id 0 come in under fresh ids.
// So for a sample both sides changed, the change of the instance saving later wins, which, as every
// change is saved when it is made, is the later change: an edit here of a sample deleted there
// keeps the edited sample (and writes it back), a deletion here of a sample edited there deletes
// it, and of two edits this instance's stays whole (samples are compared whole: no field of the
// other edit is mixed in). A rename is an edit of each of its samples, so a sample recorded there
// under the old name since comes in under the old name.
// No file, no log: pure logic.
MergeChanges MergeFile(const Database::StoredFile& base, FileSamples& file, Database& instance);

} // namespace minaura
