// The limit that makes a sample an outlier, and how far a sample's unit value lies from its
// material's rounded unit.
#pragma once

#include "database/Database.h"

#include <cstdint>
#include <optional>

namespace minaura {

// A sample whose unit value lies further than this from its material's rounded unit stands out.
inline constexpr double outlierLimit = 0.01;

// (value / quantity - unit) / unit: negative below the unit, positive above; nothing when it is not
// a finite number (a quantity or a unit of 0).
std::optional<double> UnitDeviation(int32_t value, int32_t quantity, int32_t unit);

inline bool IsOutlier(double deviation)
{
    return deviation > outlierLimit || deviation < -outlierLimit;
}

// A recorded sample is judged against its material only once the material holds this many.
inline constexpr int32_t outlierMinimumCount = 3;

// A sample that lies more than outlierLimit from its material's rounded unit.
struct Outlier {
    double unitValue = 0.0;
    int32_t unit = 0;       // the material's rounded unit
    double deviation = 0.0; // as UnitDeviation gives it
};

// The sample measured against its material's profile in `database` as it stands, so a sample
// about to be recorded is judged by the samples before it. Nothing when the profile holds fewer
// than `minimumCount` samples, has no rounded unit, or the sample lies within outlierLimit.
std::optional<Outlier> FindOutlier(const Database& database, const Database::Sample& sample, int32_t minimumCount);

} // namespace minaura
