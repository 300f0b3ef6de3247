// Outliers judged against the other samples of their material: leave-one-out medians and the
// median absolute deviation.
#include "database/Outliers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace minaura {

namespace {

// Scales the median absolute deviation to a standard deviation for normally scattered values.
constexpr double madToDeviation = 1.4826;

double Median(std::span<const double> sorted)
{
    const size_t n = sorted.size();
    return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
}

} // namespace

UnitSpread MeasureSpread(std::span<const double> sorted)
{
    UnitSpread measured;
    measured.centre = Median(sorted);
    const double centre = measured.centre;
    // The distances from the centre grow outwards on both sides of it, so the middle ones are
    // found by walking out from the centre, always to the nearer side: half the values, in order,
    // with no copy and no selection.
    const size_t n = sorted.size();
    size_t below = size_t(std::lower_bound(sorted.begin(), sorted.end(), centre) - sorted.begin());
    size_t above = below;
    double previous = 0.0;
    double distance = 0.0;
    for (size_t taken = 0; taken <= n / 2; ++taken) {
        previous = distance;
        const double left = below > 0 ? centre - sorted[below - 1] : std::numeric_limits<double>::infinity();
        const double right = above < n ? sorted[above] - centre : std::numeric_limits<double>::infinity();
        if (left < right) {
            distance = left;
            --below;
        } else {
            distance = right;
            ++above;
        }
    }
    const double median = n % 2 == 1 ? distance : (previous + distance) / 2.0;
    measured.spread = madToDeviation * median;
    return measured;
}

double CentreWithout(std::span<const double> sorted, double unit)
{
    const size_t others = sorted.size() - 1;
    // The others in order are the values below `unit`, then the rest after one copy of it: the k-th
    // of them is sorted[k] while that is below `unit`, else sorted[k + 1]. No search needed.
    const auto other = [&](size_t k) { return sorted[k] < unit ? sorted[k] : sorted[k + 1]; };
    if (others % 2 == 1)
        return other(others / 2);
    const double low = other(others / 2 - 1);
    const double high = other(others / 2);
    return std::fabs(unit - low) <= std::fabs(high - unit) ? low : high;
}

UnitJudgement JudgeUnit(double unit, std::span<const double> sorted, double spread)
{
    UnitJudgement judged;
    if (!std::isfinite(unit))
        return judged;
    const double centre = CentreWithout(sorted, unit);
    const double distance = std::fabs(unit - centre);
    const double deviation = (unit - centre) / std::fabs(centre);
    if (!std::isfinite(deviation))
        return judged;
    judged.judged = true;
    judged.centre = centre;
    judged.deviation = deviation;
    judged.outlier = distance > outlierLimit * std::fabs(centre) && distance > outlierSpreads * spread;
    return judged;
}

std::vector<double> SortedMaterialUnits(const Database& database, const std::string& material)
{
    std::vector<double> units;
    const auto found = database.profiles.find(material);
    if (found == database.profiles.end())
        return units;
    units.reserve(static_cast<size_t>(std::max(found->second.count, 0)));
    for (const auto& [id, sample] : database.samples)
        if (sample.material == material)
            if (const double unit = double(sample.value) / double(sample.quantity); std::isfinite(unit))
                units.push_back(unit);
    std::sort(units.begin(), units.end());
    return units;
}

std::optional<Outlier> FindOutlier(const Database& database, const Database::Sample& sample, int32_t minimumCount)
{
    const auto found = database.profiles.find(sample.material);
    const double unitValue = double(sample.value) / double(sample.quantity);
    if (found == database.profiles.end() || found->second.count < minimumCount || !std::isfinite(unitValue))
        return std::nullopt;
    std::vector<double> units = SortedMaterialUnits(database, sample.material);
    units.insert(std::upper_bound(units.begin(), units.end(), unitValue), unitValue);
    if (!Judgeable(units, 0))
        return std::nullopt;
    const UnitJudgement judged = JudgeUnit(unitValue, units, MeasureSpread(units).spread);
    if (!judged.judged || !judged.outlier)
        return std::nullopt;
    return Outlier{unitValue, RoundedCentre(judged.centre), judged.deviation};
}

int32_t RoundedCentre(double centre)
{
    const double rounded = std::round(centre);
    if (!(rounded >= double(std::numeric_limits<int32_t>::min())))
        return std::numeric_limits<int32_t>::min();
    if (!(rounded <= double(std::numeric_limits<int32_t>::max())))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(rounded);
}

} // namespace minaura
