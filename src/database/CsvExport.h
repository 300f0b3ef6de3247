// The samples as comma-separated values for a spreadsheet, and the file beside data.txt they are
// exported to.
#pragma once

#include "database/Database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace minaura {

// The file an export writes, beside data.txt.
inline constexpr const char* exportFileName = "samples.csv";

// A field as RFC 4180 writes it: in double quotes, with each quote doubled, when it holds a comma,
// a quote, a line break or a blank at either end (which some readers drop); as it is otherwise.
std::string CsvField(std::string_view text);

// When a sample was recorded, in UTC ("2025-03-04T12:00:00Z"), from the Unix second in the upper
// half of ids made by GenerateID; empty when that is not a plausible recording second at
// `nowSeconds` (hand-written ids, say).
std::string RecordedUtc(uint64_t id, int64_t nowSeconds);

// The samples in order of id (so ids made by GenerateID are in the order they were recorded):
// the header "id,value,quantity,material,recorded,unit value", then one line per sample, each line
// ending in CR LF. The id is in hex as data.txt writes it; the unit value (value per unit) is the
// shortest decimal that reads back as the same double, empty when it is not a finite number.
std::string SamplesCsv(const Database& database, int64_t nowSeconds);

// Writes SamplesCsv durably to `name` in the folder of data.txt, replacing what it held. The
// file's whole path, or nothing with SDL's error set.
std::optional<std::string> ExportCsv(const Database& database, const std::string& name = exportFileName);

} // namespace minaura
