// Importing dropped files and the one line that sums up a drop.
#include "screen/DroppedFiles.h"

#include <cstddef>
#include <utility>

namespace minaura {

namespace {

// Adds up the results of a run of Add calls and turns them into one line and one Change in Finish,
// which then resets the object for the next drop. Add imports straight into the database and
// copies the samples it appended; a file that cannot be read leaves only its error text. Finish
// words a single file through ImportSummary and several files from the summed counts, both with
// the same headline and detail helpers. It needs at least one Add before it, which Pending tells.
std::string Counted(size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "Imported 12 samples from <where>", "Nothing new in <where>" or "No samples in <where>".
std::string Headline(std::string_view where, const ImportResult& result)
{
    // The first count that applies decides: 2 added and 5 known reads "Imported 2 samples", 0
    // added and 5 known reads "Nothing new". Conflicts alone also count as nothing new.
    if (result.added > 0)
        return "Imported " + Counted(size_t(result.added), "sample", "samples") + " from " + std::string(where);
    if (result.known > 0 || result.conflicts > 0)
        return "Nothing new in " + std::string(where);
    return "No samples in " + std::string(where);
}

// The counts that are not 0, in brackets after the headline.
std::string WithDetails(std::string text, const std::vector<std::string>& details)
{
    std::string joined;
    // The separator goes before each part but the first, so two parts give "3 already known, 1
    // conflict".
    for (const std::string& part : details)
        joined += (joined.empty() ? "" : ", ") + part;
    return joined.empty() ? text : text + " (" + joined + ")";
}

std::vector<std::string> CountDetails(const ImportResult& result)
{
    std::vector<std::string> details;
    if (result.known > 0)
        details.push_back(std::to_string(result.known) + " already known");
    if (result.conflicts > 0)
        details.push_back(Counted(size_t(result.conflicts), "conflict", "conflicts"));
    return details;
}

} // namespace

std::string ImportSummary(std::string_view fileName, const ImportResult& result)
{
    std::vector<std::string> details = CountDetails(result);
    // stoppedAtLine is the only skipped line when there is one, and the first of them when there
    // are more.
    if (result.skipped == 1)
        details.push_back("skipped unreadable line " + std::to_string(result.stoppedAtLine));
    else if (result.skipped > 1)
        details.push_back("skipped " + std::to_string(result.skipped) + " unreadable lines from line " +
                          std::to_string(result.stoppedAtLine));
    if (result.failed)
        details.push_back("stopped: out of memory");
    return WithDetails(Headline(fileName, result), details);
}

void DroppedFiles::Add(const std::string& path, Database& database)
{
    // Counted before the read, so unreadable files are included and Finish can compare the number
    // of errors with it.
    ++files;
    const std::string name = ImportFileName(path);
    names.push_back(name);
    std::string text;
    std::string error;
    if (!ReadImportFile(path, text, error)) {
        errors.push_back(error);
        return;
    }
    // The samples of one database sit in the order they came in, and an import only appends:
    // what it added is what stands after the samples held before it.
    const size_t before = database.samples.size();
    // `before` must be taken ahead of this call: with 100 samples held and 12 added, the loop
    // below copies those at positions 100 to 111.
    const ImportResult result = database.Import(text);
    for (auto it = database.samples.begin() + static_cast<std::ptrdiff_t>(before); it != database.samples.end(); ++it)
        change.samples.push_back(it->second);
    total.added += result.added;
    total.known += result.known;
    total.conflicts += result.conflicts;
    total.skipped += result.skipped;
    total.failed = total.failed || result.failed;
    // A line number means nothing across files, so it is kept out of `total`. A later file
    // overwrites firstSkip, which does no harm because Finish reads it only for a drop of one
    // file.
    if (result.skipped > 0) {
        ++withSkips;
        firstSkip = result.stoppedAtLine;
    }
}

DroppedFiles::Outcome DroppedFiles::Finish()
{
    Outcome outcome;
    const size_t unreadable = errors.size();
    if (files == 1 && unreadable == 1) {
        outcome.line = errors.front();
        outcome.error = true;
    } else if (files == 1) {
        // `total` never receives a line number from Add, so the copy gets it here before
        // ImportSummary words it.
        ImportResult one = total;
        one.stoppedAtLine = firstSkip;
        outcome.line = ImportSummary(names.front(), one);
    } else {
        const std::string where = std::to_string(files) + " files";
        std::vector<std::string> details = CountDetails(total);
        if (withSkips > 0)
            details.push_back(Counted(size_t(withSkips), "file with unreadable lines", "files with unreadable lines"));
        if (total.failed)
            details.push_back("stopped: out of memory");
        if (unreadable > 0)
            details.push_back(Counted(unreadable, "file unreadable", "files unreadable"));
        // The headline uses the sums: three files adding 5, 7 and nothing because the last was
        // unreadable give "Imported 12 samples from 3 files (1 file unreadable)".
        outcome.line = WithDetails(Headline(where, total), details);
        // Every file unreadable: the line says why for the first of them.
        if (unreadable == size_t(files)) {
            outcome.line = "None of " + where + " could be read: " + errors.front();
            outcome.error = true;
        }
        change.source = where;
    }
    if (files == 1)
        change.source = names.front();
    // Error and warning exclude each other, and samples that were merely known already raise
    // neither.
    outcome.warning = !outcome.error && (total.conflicts > 0 || withSkips > 0 || total.failed || unreadable > 0);
    // Moved out before the reset below, which zeroes the counters, so Pending turns false, and
    // gives `change` its Import kind back.
    outcome.change = std::move(change);
    *this = DroppedFiles();
    return outcome;
}

} // namespace minaura
