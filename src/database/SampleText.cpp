// Stream-free writing and reading of the sample text form, and the change-detecting hashes (XXH3).
#include "database/SampleText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

// XXH3 compiled into this file alone, from the header only.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace minaura {

namespace {

// The blanks of the "C" locale, which the stream skips before each number.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Each byte's value as a hexadecimal digit, 16 for none. A table, not comparisons: the digits of
// random ids switch between 0-9 and a-f at random, and every wrong guess of a branch cost more
// than the lookup.
constexpr std::array<uint8_t, 256> hexDigits = [] {
    std::array<uint8_t, 256> digits{};
    digits.fill(16);
    for (int c = 0; c < 10; ++c)
        digits[size_t('0' + c)] = uint8_t(c);
    for (int c = 0; c < 6; ++c) {
        digits[size_t('a' + c)] = uint8_t(10 + c);
        digits[size_t('A' + c)] = uint8_t(10 + c);
    }
    return digits;
}();

// A byte's value as a digit of `base`; `base` or more when it is none.
template <int base>
unsigned DigitOf(char c)
{
    if constexpr (base == 16)
        return hexDigits[static_cast<unsigned char>(c)];
    else
        return unsigned(static_cast<unsigned char>(c)) - unsigned('0');
}

// A number as the standard extraction scans it: an optional sign, digits of the base, and for
// base 16 an optional 0x after one leading zero. Every digit of the run is consumed, even past
// an overflow.
struct Scanned {
    bool ok = false;
    bool negative = false;
    uint64_t magnitude = 0;
    size_t end = 0;
};

// The base is a template argument so each loop compiles to its own digit test.
template <int base>
Scanned ScanNumber(std::string_view text, size_t i)
{
    Scanned s;
    const size_t n = text.size();
    if (i < n && (text[i] == '-' || text[i] == '+')) {
        s.negative = text[i] == '-';
        ++i;
    }
    bool digits = false;
    if (base == 16 && i < n && text[i] == '0') {
        digits = true;
        ++i;
        // After "0x" a digit is needed again.
        if (i < n && (text[i] == 'x' || text[i] == 'X')) {
            digits = false;
            ++i;
        }
    }
    // Up to this magnitude another digit cannot overflow; past it each digit is checked.
    constexpr uint64_t safe = (UINT64_MAX - (base - 1)) / base;
    bool overflow = false;
    const size_t first = i;
    uint64_t magnitude = 0;
    for (; i < n; ++i) {
        const unsigned d = DigitOf<base>(text[i]);
        if (d >= unsigned(base))
            break;
        uint64_t next = 0;
        if (magnitude <= safe)
            magnitude = magnitude * base + d;
        else if (__builtin_mul_overflow(magnitude, uint64_t(base), &next) || __builtin_add_overflow(next, uint64_t(d), &next))
            overflow = true;
        else
            magnitude = next;
    }
    s.magnitude = magnitude;
    s.end = i;
    s.ok = (digits || i > first) && !overflow;
    return s;
}

// The length of the line end at `i`: 2 for CR LF, 1 for a lone line feed or carriage return, 0
// when no line ends there.
size_t LineEndLength(std::string_view text, size_t i)
{
    if (i >= text.size())
        return 0;
    if (text[i] == '\n')
        return 1;
    if (text[i] != '\r')
        return 0;
    return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
}

// Whether a line ends with the byte at `i`; a CR LF ends with its line feed.
bool EndsLine(std::string_view text, size_t i)
{
    return text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
}

size_t SkipBlanks(std::string_view text, size_t i)
{
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    return i;
}

// A signed 32-bit decimal field; false when it is missing or does not fit.
bool ReadInt32(std::string_view text, size_t& i, int32_t& value)
{
    const Scanned s = ScanNumber<10>(text, i);
    i = s.end;
    const uint64_t limit = s.negative ? 2147483648u : 2147483647u;
    if (!s.ok || s.magnitude > limit)
        return false;
    value = s.negative ? int32_t(-int64_t(s.magnitude)) : int32_t(s.magnitude);
    return true;
}

// Where the first control byte (C0 or DEL) of [from, to) lies; `to` when there is none.
size_t FindControlByte(const char* data, size_t from, size_t to)
{
    size_t i = from;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time. A byte below 0x20, or DEL, sets the top bit of its lane; a borrow
        // can set lanes above a true one too, but never below, so the lowest set lane is the byte.
        constexpr uint64_t ones = 0x0101010101010101ull;
        constexpr uint64_t tops = 0x8080808080808080ull;
        for (; i + 8 <= to; i += 8) {
            uint64_t word = 0;
            std::memcpy(&word, data + i, 8);
            const uint64_t del = word ^ (ones * 0x7f);
            const uint64_t found = (((word - ones * 0x20) & ~word) | ((del - ones) & ~del)) & tops;
            if (found != 0)
                return i + size_t(std::countr_zero(found) / 8);
        }
    }
    for (; i < to; ++i)
        if (IsControlByte(data[i]))
            return i;
    return to;
}

// Eight hexadecimal digits, all 0-9 or a-f, as one number; false when any byte is another.
bool EightLowerHexDigits(const char* p, uint32_t& value)
{
    uint64_t word = 0;
    std::memcpy(&word, p, 8);
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t tops = 0x8080808080808080ull;
    // The top bit of each byte set when the byte is at least `bound`. Bytes from 0x80 on carry
    // into the next one, but fail the test themselves.
    const auto atLeast = [word](uint64_t bound) { return word + ones * (0x80 - bound); };
    const uint64_t digit = atLeast('0') & ~atLeast('9' + 1);
    const uint64_t letter = atLeast('a') & ~atLeast('f' + 1);
    if (((digit | letter) & ~word & tops) != tops)
        return false;
    // Each byte's value (a letter's low bits plus 9), the first digit the highest, then gathered
    // pairwise into one number.
    uint64_t v = __builtin_bswap64((word & ones * 0x0f) + 9 * ((word >> 6) & ones));
    v = (v | (v >> 4)) & 0x00ff00ff00ff00ffull;
    v = (v | (v >> 8)) & 0x0000ffff0000ffffull;
    value = uint32_t(v | (v >> 16));
    return true;
}

// A decimal field of at most nine digits after an optional minus, which cannot overflow; false
// when there is no digit. A tenth digit is left at `i` for the caller to refuse. `written` stays
// true only when the field is as the writer makes it: no leading 0 but in "0" itself.
bool ReadShortInt32(const char* p, size_t n, size_t& i, int32_t& value, bool& written)
{
    const bool negative = i < n && p[i] == '-';
    const size_t first = i + (negative ? 1 : 0);
    const size_t last = std::min(n, first + 9);
    size_t k = first;
    uint32_t magnitude = 0;
    for (; k < last; ++k) {
        const unsigned d = DigitOf<10>(p[k]);
        if (d >= 10)
            break;
        magnitude = magnitude * 10 + d;
    }
    if (k == first)
        return false;
    written = written && (p[first] != '0' || (k == first + 1 && !negative));
    i = k;
    value = negative ? -int32_t(magnitude) : int32_t(magnitude);
    return true;
}

// A line as the writer makes it, read with a fraction of the tests: the id first on the line
// without a leading 0 (which could begin "0x"), one space between fields, numbers no longer than
// fit without overflow, no blank before the material, a line feed at its end. Such a line reads to
// the same sample as the full reading gives; false for any other, which is left to that reading.
// `written` tells whether the line is exactly the writer's: its id in lower case, its numbers
// without leading zeros.
bool ReadPlainLine(std::string_view text, size_t at, Database::Sample& sample, size_t& next, bool& written)
{
    const char* const p = text.data();
    const size_t n = text.size();
    if (at >= n || p[at] == '0')
        return false;
    size_t i = at;
    uint64_t id = 0;
    // Bit 5 ends up set when a digit was an upper case letter: 0x40 set and 0x20 clear.
    unsigned upper = 0;
    // Most ids have all sixteen digits (the upper half is the second they were made).
    uint32_t high = 0;
    uint32_t low = 0;
    if (std::endian::native == std::endian::little && n - at > 16 && p[at + 16] == ' ' &&
        EightLowerHexDigits(p + at, high) && EightLowerHexDigits(p + at + 8, low)) {
        id = (uint64_t(high) << 32) | low;
        i = at + 16;
    }
    for (const size_t last = std::min(n, at + 16); i < last; ++i) {
        const unsigned d = DigitOf<16>(p[i]);
        if (d >= 16)
            break;
        const unsigned c = static_cast<unsigned char>(p[i]);
        upper |= (c >> 1) & ~c;
        id = (id << 4) | d;
    }
    // A seventeenth digit, or anything but one space, is not the writer's.
    if (i == at || i >= n || p[i] != ' ')
        return false;
    written = (upper & 0x20) == 0;
    int32_t value = 0;
    int32_t quantity = 0;
    if (!ReadShortInt32(p, n, ++i, value, written) || i >= n || p[i] != ' ' ||
        !ReadShortInt32(p, n, ++i, quantity, written) || i >= n || p[i] != ' ')
        return false;
    const size_t start = i + 1;
    if (start >= n || (IsBlank(p[start]) && p[start] != '\n'))
        return false;
    const size_t end = FindControlByte(p, start, std::min(n, start + materialLimit + 1));
    if (end >= n || p[end] != '\n' || end - start > materialLimit)
        return false;
    sample.id = id;
    sample.value = value;
    sample.quantity = quantity;
    sample.material.assign(p + start, end - start);
    next = end + 1;
    return true;
}

// The text form up to the material: id, value, quantity and a space after each.
char* WriteNumbers(char* p, const Database::Sample& sample)
{
    p = std::to_chars(p, p + 16, sample.id, 16).ptr;
    *p++ = ' ';
    p = std::to_chars(p, p + 11, sample.value).ptr;
    *p++ = ' ';
    p = std::to_chars(p, p + 11, sample.quantity).ptr;
    *p++ = ' ';
    return p;
}

} // namespace

char* WriteSampleText(char* p, const Database::Sample& sample)
{
    p = WriteNumbers(p, sample);
    if (!sample.material.empty())
        std::memcpy(p, sample.material.data(), sample.material.size());
    return p + sample.material.size();
}

bool IsWrittenLine(std::string_view line, const Database::Sample& sample)
{
    char numbers[16 + 11 + 11 + 3];
    const std::string_view formed(numbers, size_t(WriteNumbers(numbers, sample) - numbers));
    const std::string_view material = sample.material;
    return line.size() == formed.size() + material.size() + 1 && line.starts_with(formed) &&
           line.substr(formed.size(), material.size()) == material && line.back() == '\n';
}

SampleRead ReadSampleText(std::string_view text, size_t at, Database::Sample& sample)
{
    size_t next = 0;
    bool written = false;
    if (ReadPlainLine(text, at, sample, next, written))
        return {true, next, written};
    const size_t n = text.size();
    size_t i = SkipBlanks(text, at);
    if (i == n)
        return {false, n};
    const Scanned id = ScanNumber<16>(text, i);
    if (!id.ok)
        return {false, id.end};
    // An unsigned extraction takes a minus sign as negation modulo 2^64.
    sample.id = id.negative ? uint64_t(0) - id.magnitude : id.magnitude;
    i = SkipBlanks(text, id.end);
    if (i == n || !ReadInt32(text, i, sample.value))
        return {false, i};
    i = SkipBlanks(text, i);
    if (i == n || !ReadInt32(text, i, sample.quantity))
        return {false, i};
    // A quantity that runs to the end of the text leaves the stream at its end, which fails the
    // look for the material.
    if (i == n)
        return {false, n};
    while (i < n && text[i] != '\n' && text[i] != '\r' && IsBlank(text[i]))
        ++i;
    if (i == n) {
        sample.material.clear();
        return {true, n};
    }
    // The material runs to the line end: a line feed, a carriage return, or the two together, as
    // Unix, old Mac and Windows editors write them. Any other control character, or a name longer
    // than the limit, makes the line unreadable; the read fails where that byte lies.
    const size_t limit = std::min(n, i + materialLimit + 1);
    size_t end = i;
    while (end < limit && !IsControlByte(text[end]))
        ++end;
    if (end - i > materialLimit)
        return {false, i + materialLimit};
    if (end < n && text[end] != '\n' && text[end] != '\r')
        return {false, end};
    sample.material.assign(text.data() + i, end - i);
    return {true, end + LineEndLength(text, end)};
}

size_t SkipDamagedLines(std::string_view text, size_t begin, size_t failedAt, SkippedLines& skipped, size_t& lineAt,
                        size_t& lineNumber)
{
    const size_t n = text.size();
    begin = SkipBlanks(text, begin);
    // Only blanks were left: nothing is damaged.
    if (begin == n)
        return n;
    // The character the read failed on; blanks after the last character read belong to no line.
    size_t at = std::min(std::max(failedAt, begin), n);
    if (at == n || IsBlank(text[at])) {
        while (at > begin && IsBlank(text[at - 1]))
            --at;
        at = at == begin ? begin : at - 1;
    }
    size_t lineEnd = at;
    while (lineEnd < n && text[lineEnd] != '\n' && text[lineEnd] != '\r')
        ++lineEnd;
    const size_t resume = lineEnd + LineEndLength(text, lineEnd);

    // Count the lines before `begin`, then the lines with text from `begin` to `resume`.
    for (size_t i = lineAt; i < begin; ++i)
        lineNumber += EndsLine(text, i) ? 1 : 0;
    lineAt = begin;
    if (skipped.first == 0)
        skipped.first = lineNumber;
    bool blank = true;
    for (size_t i = begin; i < resume; ++i) {
        if (EndsLine(text, i)) {
            skipped.count += blank ? 0 : 1;
            blank = true;
            ++lineNumber;
            lineAt = i + 1;
        } else if (!IsBlank(text[i])) {
            blank = false;
        }
    }
    skipped.count += blank ? 0 : 1;
    return resume;
}

size_t ByteOrderMarkLength(std::string_view text)
{
    return text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
}

uint64_t HashBytes(std::string_view bytes)
{
    return XXH3_64bits(bytes.data(), bytes.size());
}

// Value and quantity are the seed, the material the bytes: one call, no buffer to compose.
uint64_t ContentFingerprint(const Database::Sample& sample)
{
    const uint64_t numbers = (uint64_t(uint32_t(sample.value)) << 32) | uint64_t(uint32_t(sample.quantity));
    return XXH3_64bits_withSeed(sample.material.data(), sample.material.size(), numbers);
}

} // namespace minaura
