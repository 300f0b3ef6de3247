// Integer fields that hold the signed 32-bit range instead of wrapping, read numbers as people write
// them ("12,000", "12 000"), refuse anything else, and say so in a hint.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace minaura {

// A digit appended to `value` (value × 10 + digit); nothing when the result leaves 32 bits.
std::optional<int32_t> AppendDigit(int32_t value, int digit);

// Which way an entry left the range it is held to.
enum class OutOfRange { None, Above, Below };

// What a field's text says as a number.
enum class NumberTextKind {
    Number,     // digit groups, optionally signed: `value` holds it
    Blank,      // nothing but blanks: no number yet
    Unfinished, // only characters a number may hold, but not yet one: "-", ",12", "12,,000"
    Foreign,    // a character no number holds: a letter, a sign where it may not stand
};

struct NumberText {
    NumberTextKind kind = NumberTextKind::Blank;
    int32_t value = 0;                    // with Number: the number, held to 32 bits
    OutOfRange held = OutOfRange::None;   // with Number: which way it had to be held
};

// Reads a number as people write it: digits, with blanks or group separators (",", ".", "'",
// thin space U+2009, narrow no-break space U+202F, no-break space U+00A0) between digit groups,
// blanks at either end, one separator after the last group (as while typing), and a leading minus
// when `negative` allows it. "12,000" and "12 000" both read 12000. Grouped, the first group holds
// one to three digits and each later one exactly three, behind one kind of separator: "12.5" is
// not a number yet, "4.500,5" and "12,0000" are none.
NumberText ReadNumberText(std::string_view text, bool negative);

// Whether a field takes an edit of its text from `before` to `after`: never a foreign character,
// and text that is not a number yet only from an edit that inserted at most one character, so
// typing and deleting pass through it while a paste must be a whole number.
bool TakesEdit(std::string_view before, std::string_view after, bool negative);

class RangeHint;

// An integer field over `value`: its typed or pasted text is read by ReadNumberText, held to the
// 32-bit range, and refused when TakesEdit refuses it; `hint` says why. A step above 0 draws "-" and
// "+" buttons (Ctrl+click: stepFast) that stop at `least` and at the largest 32-bit number. A minus
// is typed only when `least` is negative. The label is an id and is not drawn. True when `value`
// changed.
bool InputInt32(const char* label, int32_t& value, int32_t step, int32_t stepFast, RangeHint& hint,
    int32_t least = std::numeric_limits<int32_t>::min());

// What a number field says for a few seconds after it held an entry back: the limit it was held
// to, or the text it refused.
class RangeHint {
public:
    // `clock` is the screen's time in seconds, which times every notice of the screen alike.
    explicit RangeHint(const double& clock) : clock(clock) {}

    // At the 32-bit limit in that direction.
    void Show(OutOfRange direction);
    void Show(OutOfRange direction, int64_t limit);
    void Refuse(std::string_view text);
    bool Showing() const;
    // "Too large: max 2147483647", or with a subject "Quantity too large: max 2147483647";
    // "Not a number: \"12abc\"", or "Quantity not a number: \"12abc\"".
    std::string Text(const char* subject = nullptr) const;
    // Over the right end of the item drawn last, in red.
    void DrawOverLastItem() const;

private:
    friend bool InputInt32(const char*, int32_t&, int32_t, int32_t, RangeHint&, int32_t);

    const double& clock;
    double until = -1.0;
    OutOfRange direction = OutOfRange::None;
    int64_t limit = 0;
    std::string refused; // with direction None: the text that was refused
    std::string editing; // the field's text while it is edited, judged when editing ends
};

} // namespace minaura
