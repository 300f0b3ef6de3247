// Shared by the fuzz targets: quiet output, the samples that repeated reads of the text form give,
// and the database's invariants.
#pragma once

#include "database/Database.h"
#include "support/TestSupport.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace minaura::fuzz {

// A broken property is a crash to libFuzzer: it keeps the input and stops.
inline void Expect(bool holds, const std::string& what)
{
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n", what.c_str());
    std::abort();
}

// The diagnostic lines and the SDL log would drown the fuzzer's own output.
inline void SilenceOutput()
{
    struct Null : std::streambuf {
        int_type overflow(int_type c) override { return traits_type::not_eof(c); }
        std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    };
    static Null null;
    std::cerr.rdbuf(&null);
    SDL_SetLogOutputFunction([](void*, int, SDL_LogPriority, const char*) {}, nullptr);
}

// What a load of `text` must give, by repeated reads of the text form with the stream reader:
// after a byte order mark at the start, each read that fails abandons the lines from where it began
// through the line it failed on (where the stream stopped, or the last character it took when it
// stopped on a blank or at the end), and reading resumes on the next line.
struct Expected {
    std::unordered_map<uint64_t, Database::Sample> byId;  // lines with an id, the later line winning
    std::unordered_map<uint64_t, Database::Sample> firstById;  // the same, the earlier line winning
    std::vector<Database::Sample> fresh;                 // lines whose id is 0, in file order
    size_t lines = 0;                                    // samples read
    size_t skipped = 0;                                  // lines with text from which no sample was read
    size_t firstSkipped = 0;                             // 1-based line of the first of them; 0 when none
};

// The text's lines, each ended by a line feed, a carriage return alone or CR LF: where each starts,
// and where its content ends (before its line end).
struct Lines {
    std::vector<size_t> starts;
    std::vector<size_t> contentEnds;

    explicit Lines(const std::string& text)
    {
        size_t line = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\n' && text[i] != '\r')
                continue;
            starts.push_back(line);
            contentEnds.push_back(i);
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            line = i + 1;
        }
        starts.push_back(line);
        contentEnds.push_back(text.size());
    }
    // The 0-based line holding byte `at`, its line end included.
    size_t Of(size_t at) const
    {
        return size_t(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
    }
};

inline Expected ReadAll(const std::string& text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    const Lines lines(text);
    Expected expected;
    std::istringstream stream(text);
    size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    stream.seekg(std::streamoff(at));
    Database::Sample sample;
    while (at < text.size()) {
        if (stream >> sample) {
            ++expected.lines;
            if (sample.id == 0)
                expected.fresh.push_back(sample);
            else {
                expected.byId[sample.id] = sample;
                expected.firstById.emplace(sample.id, sample);
            }
            at = stream.eof() ? text.size() : size_t(std::streamoff(stream.tellg()));
            continue;
        }
        stream.clear();
        const size_t begin = text.find_first_not_of(" \t\n\v\f\r", at);
        if (begin == std::string::npos)
            break;
        size_t failed = std::min(std::max(size_t(std::streamoff(stream.tellg())), begin), text.size());
        if (failed == text.size() || blank(text[failed])) {
            while (blank(text[failed - 1]))
                --failed;
            --failed;
        }
        // From the line where the read began through the line where it failed.
        const size_t first = lines.Of(begin);
        const size_t last = lines.Of(failed);
        if (expected.firstSkipped == 0)
            expected.firstSkipped = first + 1;
        for (size_t line = first; line <= last; ++line) {
            bool hasText = false;
            for (size_t i = lines.starts[line]; i < lines.contentEnds[line]; ++i)
                hasText = hasText || !blank(text[i]);
            expected.skipped += hasText ? 1 : 0;
        }
        const size_t resume = last + 1 < lines.starts.size() ? lines.starts[last + 1] : text.size();
        at = resume;
        stream.seekg(std::streamoff(at));
    }
    return expected;
}

inline std::string Describe(const Database::Sample& sample)
{
    std::ostringstream text;
    text << sample;
    return text.str();
}

// Every id 0 line became a sample with an id of its own, and every other id holds its last line.
inline void ExpectLoaded(const Database& database, const Expected& expected, const std::string& what)
{
    Expect(database.samples.size() == expected.byId.size() + expected.fresh.size(),
           what + ": " + std::to_string(database.samples.size()) + " samples, expected " +
               std::to_string(expected.byId.size()) + " with ids and " + std::to_string(expected.fresh.size()) +
               " made fresh");
    // Lines with id 0 are matched by their other fields.
    const auto withoutId = [](Database::Sample s) {
        s.id = 0;
        return Describe(s);
    };
    std::multiset<std::string> unmatched;
    for (const Database::Sample& s : expected.fresh)
        unmatched.insert(withoutId(s));
    for (const auto& [id, sample] : database.samples) {
        Expect(sample.id == id, what + ": sample stored under another id");
        const auto it = expected.byId.find(id);
        if (it != expected.byId.end()) {
            Expect(sample == it->second, what + ": got " + Describe(sample) + ", expected " + Describe(it->second));
            continue;
        }
        Expect(id != 0, what + ": a sample kept the id 0");
        const auto fresh = unmatched.find(withoutId(sample));
        Expect(fresh != unmatched.end(), what + ": " + Describe(sample) + " is neither in the text nor a line with id 0");
        unmatched.erase(fresh);
    }
}

// One profile per material among the samples, each counting that material's samples.
inline void ExpectConsistent(const Database& database, const std::string& what)
{
    std::unordered_map<std::string, int32_t> counts;
    for (const auto& [id, sample] : database.samples)
        ++counts[sample.material];
    Expect(counts.size() == database.profiles.size(), what + ": one profile per material");
    for (const auto& [material, count] : counts) {
        const auto it = database.profiles.find(material);
        Expect(it != database.profiles.end() && it->second.count == count,
               what + ": profile count of \"" + material + "\"");
    }
}

} // namespace minaura::fuzz
