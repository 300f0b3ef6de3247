// Writing the diagnostic lines: sample lines in blocks, the others one composed line at a time.
#include "database/Diagnostics.h"

#include "database/SampleText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

namespace minaura {

namespace {

// One write of the whole line, so no other writer's output lands inside it.
void WriteLine(const std::ostringstream& line)
{
    std::cerr << line.str();
}

} // namespace

char* DiagnosticLines::Room(size_t bytes)
{
    if (used + bytes > flushAt)
        Flush();
    // Grown as lines come, so a single line costs a small block and not the whole size.
    if (used + bytes > capacity) {
        const size_t grown = std::max(used + bytes, std::min(std::max(2 * capacity, size_t(4096)), flushAt));
        std::unique_ptr<char[]> larger = std::make_unique_for_overwrite<char[]>(grown);
        if (used)
            std::memcpy(larger.get(), buffer.get(), used);
        buffer = std::move(larger);
        capacity = grown;
    }
    return buffer.get() + used;
}

void DiagnosticLines::Add(std::string_view prefix, const Database::Sample& sample)
{
    char* p = Room(prefix.size() + SampleTextBound(sample) + 1);
    std::memcpy(p, prefix.data(), prefix.size());
    p = WriteSampleText(p + prefix.size(), sample);
    *p++ = '\n';
    used = size_t(p - buffer.get());
}

void DiagnosticLines::Add(std::string_view prefix, std::string_view sampleText)
{
    char* p = Room(prefix.size() + sampleText.size() + 1);
    std::memcpy(p, prefix.data(), prefix.size());
    std::memcpy(p + prefix.size(), sampleText.data(), sampleText.size());
    p[prefix.size() + sampleText.size()] = '\n';
    used += prefix.size() + sampleText.size() + 1;
}

void DiagnosticLines::Flush()
{
    if (used == 0)
        return;
    std::cerr.write(buffer.get(), std::streamsize(used));
    std::cerr.flush();
    used = 0;
    // A block grown for one very long line is not kept.
    if (capacity > flushAt) {
        buffer.reset();
        capacity = 0;
    }
}

void WritePrediction(int32_t quantity, const std::string& material, double error)
{
    std::ostringstream line;
    line << "Likely " << quantity << "x " << material << " (error " << 100.0 * error << "%)\n";
    WriteLine(line);
}

void WriteMaterialChosen(const std::string& material)
{
    std::ostringstream line;
    line << "Material chosen: " << material << '\n';
    WriteLine(line);
}

void WriteCompletionAsked(const char* text)
{
    std::ostringstream line;
    line << "Current buffer is " << text << '\n';
    WriteLine(line);
}

void WriteRuleBroken(const char* operation, const std::string& what)
{
    for (std::FILE* stream : {stderr, stdout}) {
        std::fprintf(stream, "Database rule broken after %s: %s\n", operation, what.c_str());
        std::fflush(stream);
    }
}

} // namespace minaura
