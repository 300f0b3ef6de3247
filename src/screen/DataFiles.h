// Where the samples live, as the statistics view shows it: the data folder opened in the system's
// file manager, and the samples exported beside data.txt as CSV for a spreadsheet.
#pragma once

#include "database/Database.h"

#include <optional>
#include <string>
#include <string_view>

namespace minaura {

// The file URL of a whole path: "/home/a b/" gives "file:///home/a%20b/", "C:\Users\a\" gives
// "file:///C:/Users/a/", "\\server\share\" gives "file://server/share/". Every byte but the
// letters, digits, "-._~" and the separators is percent-encoded (UTF-8 bytes one by one), and so
// is every ":" but a drive letter's.
std::string FileUrl(std::string_view path);

// The folder holding data.txt, ending in its separator; empty when there is none.
std::string DataFolder();

// What a button of the data row did, for the feedback line.
struct DataOutcome {
    std::string line;
    bool error = false;
};

// The buttons of the statistics view, on one line: "Export CSV" (the samples to samples.csv beside
// data.txt) and "Data folder" (opens it); what was done when either was pressed.
std::optional<DataOutcome> DrawDataButtons(const Database& database);
// How wide the two buttons are together.
float DataButtonsWidth();

// Exports the samples beside data.txt and says where, or why not.
DataOutcome ExportSamples(const Database& database);

} // namespace minaura
