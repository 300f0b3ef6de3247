// What makes a sample an outlier: its unit value judged against the other samples of its material,
// by their median and their robust spread, so one far sample never makes the good ones look far.
#pragma once

#include "database/Database.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace minaura {

// A sample whose unit value lies further than this from the centre of its material's other
// samples stands out...
inline constexpr double outlierLimit = 0.01;
// ...when it also lies further than this many robust spreads from it: a material whose samples
// scatter widely flags only those beyond its scatter.
inline constexpr double outlierSpreads = 3.0;

// A material's samples are judged only once it holds this many.
inline constexpr int32_t outlierMinimumCount = 3;

// The middle of unit values and their spread: the median absolute deviation from the median, scaled
// by 1.4826 so that it matches the standard deviation of normally scattered values. A few far
// values move neither, where they would pull a mean and a standard deviation along.
struct UnitSpread {
    double centre = 0.0;
    double spread = 0.0;
};
// `sorted` ascending and not empty.
UnitSpread MeasureSpread(std::span<const double> sorted);

// The median of `sorted` (ascending) without one copy of `unit`, which it holds. With an even
// number of others it is the middle one nearer the value left out: two others that disagree never
// give a centre between them that neither is near.
double CentreWithout(std::span<const double> sorted, double unit);

// How one sample lies against the other samples of its material.
struct UnitJudgement {
    bool judged = false;    // its unit value is finite and the material held enough samples
    double centre = 0.0;    // the median of the others' unit values
    double deviation = 0.0; // (unit value - centre) / centre
    bool outlier = false;
};

// Finite unit values are judged once there are at least `minimumCount` of them, and never fewer
// than two: at least one other to judge by.
inline bool Judgeable(std::span<const double> finite, size_t minimumCount)
{
    return finite.size() >= std::max<size_t>(minimumCount, 2);
}

// One unit value against the others in `sorted` (the judgeable finite values, ascending, `unit`
// among them), whose MeasureSpread is `spread`. An outlier lies further than outlierLimit from the
// others' centre, and further than outlierSpreads times the material's spread.
UnitJudgement JudgeUnit(double unit, std::span<const double> sorted, double spread);

// The finite unit values of a material's samples in `database`, ascending.
std::vector<double> SortedMaterialUnits(const Database& database, const std::string& material);

// A sample that stands out from its material's samples.
struct Outlier {
    double unitValue = 0.0;
    int32_t unit = 0;       // the centre of the material's other samples, rounded
    double deviation = 0.0; // from that centre, as a fraction of it
};

// The sample judged against its material's samples in `database` as it stands, so a sample about
// to be recorded is judged by the samples before it, as the sample list judges it once it is in.
// Nothing when the material holds fewer than `minimumCount` samples or the sample does not stand out.
std::optional<Outlier> FindOutlier(const Database& database, const Database::Sample& sample, int32_t minimumCount);

// The centre rounded as a unit is shown: halves away from zero, held to 32 bits.
int32_t RoundedCentre(double centre);

} // namespace minaura
