// Outliers judged against the other samples of their material: leave-one-out medians and the
// median absolute deviation.
#include "database/Outliers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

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

std::optional<double> UnitDeviation(int32_t value, int32_t quantity, int32_t unit)
{
    if (quantity == 0 || unit == 0)
        return std::nullopt;
    const double deviation = (double(value) / double(quantity) - double(unit)) / double(unit);
    if (!std::isfinite(deviation))
        return std::nullopt;
    return deviation;
}

UnitSpread MeasureSpread(std::span<const double> sorted)
{
    UnitSpread measured;
    measured.centre = Median(sorted);
    std::vector<double> distances;
    distances.reserve(sorted.size());
    for (double v : sorted)
        distances.push_back(std::fabs(v - measured.centre));
    // The median of the distances needs only the middle one or two in place, not all in order.
    const size_t n = distances.size();
    const auto middle = distances.begin() + std::ptrdiff_t(n / 2);
    std::nth_element(distances.begin(), middle, distances.end());
    double median = *middle;
    if (n % 2 == 0)
        median = (*std::max_element(distances.begin(), middle) + median) / 2.0;
    measured.spread = madToDeviation * median;
    return measured;
}

double CentreWithout(std::span<const double> sorted, size_t index)
{
    const size_t others = sorted.size() - 1;
    // The others in order: the values before `index`, then those after it.
    const auto other = [&](size_t k) { return sorted[k < index ? k : k + 1]; };
    if (others % 2 == 1)
        return other(others / 2);
    const double low = other(others / 2 - 1);
    const double high = other(others / 2);
    const double left = sorted[index];
    return std::fabs(left - low) <= std::fabs(high - left) ? low : high;
}

std::vector<UnitJudgement> JudgeUnits(std::span<const double> units, size_t minimumCount)
{
    std::vector<UnitJudgement> judged(units.size());
    std::vector<double> sorted;
    sorted.reserve(units.size());
    for (const double unit : units)
        if (std::isfinite(unit))
            sorted.push_back(unit);
    // At least one other sample to judge by.
    if (sorted.size() < std::max<size_t>(minimumCount, 2))
        return judged;
    // Plain values sort much faster than values paired with their place, and any copy of a value
    // leaves the same others behind, so a value's first place in order stands for all its copies.
    std::sort(sorted.begin(), sorted.end());
    const double spread = MeasureSpread(sorted).spread;
    for (size_t i = 0; i < units.size(); ++i) {
        if (!std::isfinite(units[i]))
            continue;
        const size_t rank = size_t(std::lower_bound(sorted.begin(), sorted.end(), units[i]) - sorted.begin());
        const double centre = CentreWithout(sorted, rank);
        const double distance = std::fabs(units[i] - centre);
        const double deviation = (units[i] - centre) / std::fabs(centre);
        if (!std::isfinite(deviation))
            continue;
        UnitJudgement& j = judged[i];
        j.judged = true;
        j.centre = centre;
        j.deviation = deviation;
        j.outlier = distance > outlierLimit * std::fabs(centre) && distance > outlierSpreads * spread;
    }
    return judged;
}

std::vector<double> MaterialUnits(const Database& database, const std::string& material)
{
    std::vector<double> units;
    const auto found = database.profiles.find(material);
    if (found == database.profiles.end())
        return units;
    units.reserve(static_cast<size_t>(std::max(found->second.count, 0)));
    for (const auto& [id, sample] : database.samples)
        if (sample.material == material)
            units.push_back(double(sample.value) / double(sample.quantity));
    return units;
}

std::optional<Outlier> FindOutlier(const Database& database, const Database::Sample& sample, int32_t minimumCount)
{
    const auto found = database.profiles.find(sample.material);
    if (found == database.profiles.end() || found->second.count < minimumCount)
        return std::nullopt;
    std::vector<double> units = MaterialUnits(database, sample.material);
    const double unitValue = double(sample.value) / double(sample.quantity);
    units.push_back(unitValue);
    const UnitJudgement judged = JudgeUnits(units, 0).back();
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
