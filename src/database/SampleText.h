// The sample text form without streams, for the file loader, the writer and the import: the same
// bytes as operator<< and the same reading as operator>> in the "C" locale, at a fraction of the
// cost, and the skipping of lines that cannot be read. Also the hashes that tell whether data.txt
// or a sample changed since it was last seen.
#pragma once

#include "database/Database.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace minaura {

// The most bytes the text form of `sample` can take: 16 hex digits, two signed 32-bit numbers,
// three spaces and the material.
inline size_t SampleTextBound(const Database::Sample& sample)
{
    return 16 + 11 + 11 + 3 + sample.material.size();
}

// Writes the text form at `p`, which has room for SampleTextBound bytes; returns its end.
char* WriteSampleText(char* p, const Database::Sample& sample);

// Whether `line` is exactly the text form of `sample` and a line feed.
bool IsWrittenLine(std::string_view line, const Database::Sample& sample);

// One read of a sample from a text, as operator>> would do it from a stream over that text. The
// material is the rest of its line less leading blanks; a line whose material holds a control
// character or runs past materialLimit bytes is not read.
struct SampleRead {
    bool ok = false;
    // After a good read, where the next read starts; after a failed one, the position at which the
    // stream would stand (what tellg gives once the failure is cleared).
    size_t end = 0;
    // After a good read: the bytes read are known to be exactly the text form of the sample and a
    // line feed. False says nothing either way.
    bool written = false;
};
SampleRead ReadSampleText(std::string_view text, size_t at, Database::Sample& sample);

// Lines that could not be read as samples and were passed over.
struct SkippedLines {
    size_t count = 0; // lines holding text that no sample was read from
    size_t first = 0; // 1-based number of the first of them; 0 when none
};

// Where a failed read that began at `begin` gives up: the read is abandoned from the line where it
// began through the line where it failed (where the failing number began, or, when the read ran
// past it, the last character read), and reading resumes after that line's end (a line feed, a
// carriage return, or CR LF; line numbers count each alike). Adds the
// abandoned lines to `skipped`; `lineAt` and `lineNumber` are a cursor (a position at a line's
// start and that line's 1-based number) that only moves forward, so counting lines stays linear.
size_t SkipDamagedLines(std::string_view text, size_t begin, size_t failedAt, SkippedLines& skipped, size_t& lineAt,
                        size_t& lineNumber);

// The bytes to pass over at the start of a file: a UTF-8 byte order mark, as Windows editors write.
size_t ByteOrderMarkLength(std::string_view text);

// Reads every sample of `text`, handing each to `each` (which may move from it), with the bytes
// it was read from, [begin, end), and the read's `written`, when `each` takes them. A line that
// cannot be read is skipped and reading resumes at the next line; returns what was skipped.
template <class Each>
SkippedLines ReadSamples(std::string_view text, Each&& each)
{
    SkippedLines skipped;
    size_t lineAt = 0;
    size_t lineNumber = 1;
    Database::Sample sample;
    for (size_t at = ByteOrderMarkLength(text); at < text.size();) {
        const SampleRead read = ReadSampleText(text, at, sample);
        if (read.ok) {
            const size_t begin = at;
            at = read.end;
            if constexpr (std::is_invocable_v<Each, Database::Sample&, size_t, size_t, bool>)
                each(sample, begin, at, read.written);
            else if constexpr (std::is_invocable_v<Each, Database::Sample&, size_t, size_t>)
                each(sample, begin, at);
            else
                each(sample);
        } else {
            at = SkipDamagedLines(text, at, read.end, skipped, lineAt, lineNumber);
        }
    }
    return skipped;
}

// Hash of a whole file's bytes: tells whether data.txt still holds what was last loaded or saved.
uint64_t HashBytes(std::string_view bytes);

// Hash of a sample's value, quantity and material: tells whether the sample under an id changed.
uint64_t ContentFingerprint(const Database::Sample& sample);

} // namespace minaura
