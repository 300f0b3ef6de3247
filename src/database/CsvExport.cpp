// Forming the CSV text of the samples, and writing it beside data.txt.
#include "database/CsvExport.h"

#include "database/FileSystem.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <vector>

namespace minaura {

namespace {

// Ids made by GenerateID before this second cannot exist; a day ahead of the clock still passes,
// for samples from a machine whose clock runs fast. The sample list dates its rows by the same rule.
constexpr int64_t firstPlausibleSecond = 1000000000; // 2001-09-09
constexpr int64_t clockSlackSeconds = 24 * 60 * 60;

std::string Hex(uint64_t id)
{
    char text[17];
    const auto end = std::to_chars(text, text + sizeof text, id, 16).ptr;
    return std::string(text, end);
}

std::string UnitValue(int32_t value, int32_t quantity)
{
    const double unit = double(value) / double(quantity);
    if (!std::isfinite(unit))
        return {};
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, unit).ptr;
    return std::string(text, end);
}

} // namespace

std::string CsvField(std::string_view text)
{
    const bool quoted = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                        (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quoted)
        return std::string(text);
    std::string field = "\"";
    for (const char c : text) {
        if (c == '"')
            field += '"';
        field += c;
    }
    return field + '"';
}

std::string RecordedUtc(uint64_t id, int64_t nowSeconds)
{
    const auto second = static_cast<int64_t>(id >> 32);
    if (second < firstPlausibleSecond || second > nowSeconds + clockSlackSeconds)
        return {};
    using namespace std::chrono;
    const sys_seconds when{seconds(second)};
    const sys_days day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{when - day};
    char text[32];
    SDL_snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(date.year()), unsigned(date.month()),
                 unsigned(date.day()), int(time.hours().count()), int(time.minutes().count()),
                 int(time.seconds().count()));
    return text;
}

std::string SamplesCsv(const Database& database, int64_t nowSeconds)
{
    std::vector<const Database::Sample*> ordered;
    ordered.reserve(database.samples.size());
    for (const auto& [id, sample] : database.samples)
        ordered.push_back(&sample);
    std::sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) { return a->id < b->id; });

    std::string text = "id,value,quantity,material,recorded,unit value\r\n";
    for (const Database::Sample* s : ordered) {
        text += Hex(s->id) + ',' + std::to_string(s->value) + ',' + std::to_string(s->quantity) + ',' +
                CsvField(s->material) + ',' + RecordedUtc(s->id, nowSeconds) + ',' + UnitValue(s->value, s->quantity) +
                "\r\n";
    }
    return text;
}

std::optional<std::string> ExportCsv(const Database& database, const std::string& name)
{
    SystemFiles files;
    const std::string folder = files.Folder();
    if (folder.empty())
        return std::nullopt;
    int64_t now = 0;
    if (!files.Now(now))
        return std::nullopt;
    const std::string path = folder + name;
    // A temporary of this process beside the file, renamed over it once on the disk.
    if (!ReplaceFileDurably(files, path, SamplesCsv(database, now / 1000000000), "." + std::to_string(files.ProcessId()) + ".tmp"))
        return std::nullopt;
    return path;
}

} // namespace minaura
