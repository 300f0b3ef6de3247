// Integer fields that hold the signed 32-bit range instead of wrapping, and the hint shown when an
// entry was held back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace minaura {

// A digit appended to `value` (value × 10 + digit); nothing when the result leaves 32 bits.
std::optional<int32_t> AppendDigit(int32_t value, int digit);

// Which way an entry left the 32-bit range.
enum class OutOfRange { None, Above, Below };

// ImGui::InputInt whose typed number is read as 64 bits and held to the 32-bit range, so a long
// number is clamped rather than wrapped. A step of 0 draws no step buttons. Returns which way the
// typed number had to be held back, if it had.
OutOfRange InputInt32(const char* label, int32_t& value, int32_t step, int32_t stepFast);

// Names the limit for a few seconds after an entry was held back.
class RangeHint {
public:
    void Show(OutOfRange direction);
    bool Showing() const;
    // "Too large: max 2147483647", or with a subject "Quantity too large: max 2147483647".
    std::string Text(const char* subject = nullptr) const;
    // Over the right end of the item drawn last, in red.
    void DrawOverLastItem() const;

private:
    double until = -1.0;
    OutOfRange direction = OutOfRange::None;
};

} // namespace minaura
