// The diagnostic lines on standard error: every line the program writes there, what it says and
// when, and the one place that writes them.
//
// Each line is composed whole and then written at once, ending in a line feed, so lines of
// concurrent writers never interleave. Nothing goes to standard output.
//
//   Likely <quantity>x <material> (error <percent>%)
//       A prediction was made: a handled key press left the scan value at 3000 or more, or the
//       keypad or the value field changed it to 3000 or more. <percent> is the relative error of
//       the match times 100, as a stream writes a double.
//   Added new sample: <sample>
//       A sample under an id the database did not hold joined it: recorded, imported from a dropped
//       file, restored by undo or redo, or read from data.txt at start (one line per sample read).
//   Updated sample: <sample>
//       A different sample replaced the one held under its id: recorded over it, or a later line of
//       data.txt with an id an earlier line had.
//   Deleted sample: <sample>
//       A sample left the database: deleted from the sample list, or taken away by undo or redo.
//   Material chosen: <material>
//       Enter in the material field, with a sample that can be recorded.
//   Current buffer is <text>
//       Tab in the material field asked to complete <text>.
//   Database rule broken after <operation>: <what>
//       Only in builds that check the database's rules, just before the program stops; written to
//       standard output too, for tests that capture standard error.
//
// <sample> is the sample's one-line text form (hexadecimal id, value, quantity, material), the
// same as its line in data.txt. The sample lines of one operation (a load, an import, one undo)
// are written in blocks, so a load of a million samples costs few writes.
//
// Not of this protocol, though they reach standard error too: SDL's log (storage failures, a
// failed start) and the command line's own answer to an unknown argument.
#pragma once

#include "database/Database.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace minaura {

// The sample lines of one operation, composed in a buffer and written in whole lines with few
// writes. Flush before anything else may report, such as the SDL log, so the order of lines stays
// that of the events.
class DiagnosticLines {
public:
    DiagnosticLines() = default;
    DiagnosticLines(const DiagnosticLines&) = delete;
    DiagnosticLines& operator=(const DiagnosticLines&) = delete;
    ~DiagnosticLines() { Flush(); }

    void Added(const Database::Sample& sample) { Add("Added new sample: ", sample); }
    // The same line from the sample's text form as the caller holds it already (its line in a
    // file the writer made), instead of forming it anew.
    void Added(std::string_view sampleText) { Add("Added new sample: ", sampleText); }
    void Updated(const Database::Sample& sample) { Add("Updated sample: ", sample); }
    void Deleted(const Database::Sample& sample) { Add("Deleted sample: ", sample); }
    void Flush();

private:
    void Add(std::string_view prefix, const Database::Sample& sample);
    void Add(std::string_view prefix, std::string_view sampleText);
    // Room for `bytes` more after what is held; returns where they go.
    char* Room(size_t bytes);

    // Lines go out in blocks of about this size, so a load of a million samples neither writes
    // each line alone nor holds them all.
    static constexpr size_t flushAt = 256 * 1024;
    // Filled in place; a string grown line by line would zero-fill each line first.
    std::unique_ptr<char[]> buffer;
    size_t capacity = 0;
    size_t used = 0;
};

void WritePrediction(int32_t quantity, const std::string& material, double error);
void WriteMaterialChosen(const std::string& material);
void WriteCompletionAsked(const char* text);
void WriteRuleBroken(const char* operation, const std::string& what);

} // namespace minaura
