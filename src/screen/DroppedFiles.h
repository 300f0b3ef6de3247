// Files dropped on the window: each is imported as it arrives, and one drop, however many files
// it brings, is summed up in one feedback line and kept as one step for undo.
#pragma once

#include "database/Database.h"
#include "screen/History.h"

#include <string>
#include <string_view>
#include <vector>

namespace minaura {

class DroppedFiles {
public:
    // Reads the file and imports its samples into `database`; nothing is saved yet.
    void Add(const std::string& path, Database& database);
    // True between the first file of a drop and Finish.
    bool Pending() const { return files > 0; }

    // The drop is over. `line` sums it up; `change` holds the samples it added (none when it
    // added nothing), for the history.
    struct Outcome {
        std::string line;
        bool error = false;   // no file could be read
        bool warning = false; // a conflict, skipped lines, or a file that could not be read
        Change change;
    };
    Outcome Finish();

private:
    int files = 0;
    std::vector<std::string> names;
    std::vector<std::string> errors; // one per file that could not be read
    ImportResult total;
    int withSkips = 0;    // files holding lines that are not samples, which were skipped
    size_t firstSkip = 0; // the first such line, for the one-file summary
    Change change{Change::Kind::Import, {}, {}};
};

// The feedback line after an import, e.g.
// "Imported 12 samples from friend.txt (3 already known, 1 conflict, skipped unreadable line 17)".
std::string ImportSummary(std::string_view fileName, const ImportResult& result);

} // namespace minaura
