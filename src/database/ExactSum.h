// A sum of unit values (one 32-bit integer divided by another) kept without rounding, so a value can
// be taken out again and the sum does not depend on the order of its terms: a profile follows a
// deletion or a replacement by one subtraction and still has the bits a rebuild gives.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace minaura {

class ExactSum {
public:
    // value / quantity as the double the program computes everywhere; quantity 0 makes an infinity
    // (or, with value 0, not a number), counted apart.
    void Add(int32_t value, int32_t quantity) { Change(double(value) / double(quantity), false); }
    void Subtract(int32_t value, int32_t quantity) { Change(double(value) / double(quantity), true); }

    // The exact sum rounded once to the nearest double (ties to even); an infinity when the terms
    // hold infinities of one sign, not a number when they hold both signs or a NaN, as IEEE
    // addition gives them in any order.
    double Value() const
    {
        if (notNumbers > 0 || (positiveInfinities > 0 && negativeInfinities > 0))
            return std::numeric_limits<double>::quiet_NaN();
        if (positiveInfinities > 0)
            return std::numeric_limits<double>::infinity();
        if (negativeInfinities > 0)
            return -std::numeric_limits<double>::infinity();
        Wide magnitude = sum;
        const bool negative = (magnitude.high >> 63) != 0;
        if (negative) {
            magnitude.low = ~magnitude.low;
            magnitude.high = ~magnitude.high;
            magnitude.low += 1;
            magnitude.high += magnitude.low == 0 ? 1 : 0;
        }
        // The highest set bit, counting from the fixed point's lowest one.
        int top = 0;
        if (magnitude.high != 0)
            top = 128 + 63 - std::countl_zero(magnitude.high);
        else if (uint64_t(magnitude.low >> 64) != 0)
            top = 64 + 63 - std::countl_zero(uint64_t(magnitude.low >> 64));
        else if (uint64_t(magnitude.low) != 0)
            top = 63 - std::countl_zero(uint64_t(magnitude.low));
        else
            return 0.0;
        uint64_t mantissa = 0;
        int exponent = -fractionBits;
        if (top < mantissaBits) {
            mantissa = uint64_t(magnitude.low);
        } else {
            // Keep the top 53 bits; round on the next one, ties (nothing set below it) to even.
            const int shift = top - (mantissaBits - 1);
            mantissa = Bits(magnitude, shift) & ((uint64_t(1) << mantissaBits) - 1);
            const bool half = (Bits(magnitude, shift - 1) & 1) != 0;
            const bool below = shift >= 2 && LowBitsSet(magnitude, shift - 1);
            if (half && (below || (mantissa & 1) != 0))
                ++mantissa;
            exponent += shift;
        }
        // At most 54 significant bits after rounding up, and far inside the double's range: exact.
        const double result = std::ldexp(double(mantissa), exponent);
        return negative ? -result : result;
    }

    bool operator==(const ExactSum&) const = default;

    // Adds the terms of another sum: exact, so sums of parts add up to the sum of the whole.
    ExactSum& operator+=(const ExactSum& other)
    {
        sum.low += other.sum.low;
        sum.high += other.sum.high + (sum.low < other.sum.low ? 1 : 0);
        positiveInfinities += other.positiveInfinities;
        negativeInfinities += other.negativeInfinities;
        notNumbers += other.notNumbers;
        return *this;
    }

private:
    // A unit value's magnitude lies between 2^-31 (1 / -2^31) and 2^31, so its lowest bit is no
    // smaller than 2^-83; the sum of up to 2^31 of them stays below 2^62. A fixed point 84 bits
    // under the integer part in a 192-bit two's complement integer holds every such sum exactly.
    static constexpr int fractionBits = 84;
    static constexpr int mantissaBits = 53;

    struct Wide {
        unsigned __int128 low = 0;
        uint64_t high = 0; // the top 64 bits, the sign among them
        bool operator==(const Wide&) const = default;
    };

    void Change(double unit, bool subtract)
    {
        if (std::isnan(unit)) {
            notNumbers += subtract ? -1 : 1;
            return;
        }
        if (std::isinf(unit)) {
            (unit > 0 ? positiveInfinities : negativeInfinities) += subtract ? -1 : 1;
            return;
        }
        const uint64_t bits = std::bit_cast<uint64_t>(unit);
        const int biased = int((bits >> 52) & 0x7ff);
        if (biased == 0)
            return; // zero: no quotient of 32-bit integers is subnormal
        const uint64_t mantissa = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
        // unit = mantissa * 2^(biased - 1075); the shift onto the fixed point lies in 1..63 (see above).
        const int shift = biased - 1075 + fractionBits;
        const unsigned __int128 term = static_cast<unsigned __int128>(mantissa) << shift;
        const bool negative = (bits >> 63) != 0;
        if (negative != subtract) {
            const bool borrow = sum.low < term;
            sum.low -= term;
            sum.high -= borrow ? 1 : 0;
        } else {
            sum.low += term;
            sum.high += sum.low < term ? 1 : 0;
        }
    }

    // The 64 bits of `wide` from bit `from` up.
    static uint64_t Bits(const Wide& wide, int from)
    {
        if (from >= 128)
            return wide.high >> (from - 128);
        uint64_t low = uint64_t(wide.low >> from);
        if (from > 64)
            low |= wide.high << (128 - from);
        return low;
    }

    // Whether any bit below bit `count` is set.
    static bool LowBitsSet(const Wide& wide, int count)
    {
        if (count >= 128)
            return wide.low != 0 || (wide.high & ((uint64_t(1) << (count - 128)) - 1)) != 0;
        return (wide.low & ((static_cast<unsigned __int128>(1) << count) - 1)) != 0;
    }

    Wide sum;
    int64_t positiveInfinities = 0;
    int64_t negativeInfinities = 0;
    int64_t notNumbers = 0;
};

} // namespace minaura
