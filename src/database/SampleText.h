// The sample text form without streams, for the file loader, the writer and the import: the same
// bytes as operator<< and the same reading as operator>> in the "C" locale, at a fraction of the
// cost. Also the hashes that tell whether data.txt or a sample changed since it was last seen, and
// the helpers the loader, the merge and the import share: folding into profiles, fresh ids and the
// buffered diagnostic lines.
#pragma once

#include "database/Database.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace minaura {

// Appends the sample's text form, without a line feed.
void AppendSampleText(std::string& out, const Database::Sample& sample);

// The most bytes the text form of `sample` can take: 16 hex digits, two signed 32-bit numbers,
// three spaces and the material.
inline size_t SampleTextBound(const Database::Sample& sample)
{
    return 16 + 11 + 11 + 3 + sample.material.size();
}

// Writes the text form at `p`, which has room for SampleTextBound bytes; returns its end.
char* WriteSampleText(char* p, const Database::Sample& sample);

// One read of a sample from a text, as operator>> would do it from a stream over that text.
struct SampleRead {
    bool ok = false;
    // After a good read, where the next read starts; after a failed one, the position at which the
    // stream would stand (what tellg gives once the failure is cleared).
    size_t end = 0;
};
SampleRead ReadSampleText(std::string_view text, size_t at, Database::Sample& sample);

// The 1-based line of `text` on which a read that stopped at `stoppedAt` failed: where the failing
// number began, or, when the read ran past it (a number too wide, the text ending inside a
// sample), the last character read.
size_t StoppedLine(std::string_view text, size_t stoppedAt);

// True when `text` from `at` on holds only blanks and line ends.
bool OnlyBlanksFrom(std::string_view text, size_t at);

// Reads samples from `text` until a read fails, handing each to `each` (which may move from it).
// Returns the 1-based line where reading stopped on text it could not read; 0 when it read to the
// end, blank lines at the end included.
template <class Each>
size_t ReadSamples(std::string_view text, Each&& each)
{
    Database::Sample sample;
    for (size_t at = 0; at < text.size();) {
        const SampleRead read = ReadSampleText(text, at, sample);
        if (!read.ok)
            return OnlyBlanksFrom(text, at) ? 0 : StoppedLine(text, read.end);
        at = read.end;
        each(sample);
    }
    return 0;
}

// Hash of a whole file's bytes: tells whether data.txt still holds what was last loaded or saved.
uint64_t HashBytes(std::string_view bytes);

// Hash of a sample's value, quantity and material: tells whether the sample under an id changed.
uint64_t ContentFingerprint(const Database::Sample& sample);

// Folds a sample into its profile and the unit value sum, as AddSample does for a new id.
void FoldIntoProfiles(Database& database, const Database::Sample& sample);

// An id from GenerateID that no stored sample has yet.
uint64_t UnusedID(const Database& database);

// Diagnostic lines ("Added new sample: ..."), composed in a buffer and written to standard error
// in whole lines with few writes. Flush before anything else may report, such as the SDL log, so
// the order of lines stays that of the events.
class DiagnosticLines {
public:
    DiagnosticLines() = default;
    DiagnosticLines(const DiagnosticLines&) = delete;
    DiagnosticLines& operator=(const DiagnosticLines&) = delete;
    ~DiagnosticLines() { Flush(); }

    void Add(const char* prefix, const Database::Sample& sample);
    void Flush();

private:
    // Lines go out in blocks of about this size, so a load of a million samples neither writes
    // each line alone nor holds them all.
    static constexpr size_t flushAt = 256 * 1024;
    // Filled in place; a string grown line by line would zero-fill each line first.
    std::unique_ptr<char[]> buffer;
    size_t capacity = 0;
    size_t used = 0;
};

} // namespace minaura
