// How far a sample's unit value lies from its material's rounded unit.
#include "database/Outliers.h"

#include <cmath>

namespace minaura {

std::optional<double> UnitDeviation(int32_t value, int32_t quantity, int32_t unit)
{
    if (quantity == 0 || unit == 0)
        return std::nullopt;
    const double deviation = (double(value) / double(quantity) - double(unit)) / double(unit);
    if (!std::isfinite(deviation))
        return std::nullopt;
    return deviation;
}

std::optional<Outlier> FindOutlier(const Database& database, const Database::Sample& sample, int32_t minimumCount)
{
    const auto found = database.profiles.find(sample.material);
    if (found == database.profiles.end() || found->second.count < minimumCount)
        return std::nullopt;
    const std::optional<int32_t> unit = RoundedUnit(found->second);
    if (!unit)
        return std::nullopt;
    const std::optional<double> deviation = UnitDeviation(sample.value, sample.quantity, *unit);
    if (!deviation || !IsOutlier(*deviation))
        return std::nullopt;
    return Outlier{double(sample.value) / double(sample.quantity), *unit, *deviation};
}

} // namespace minaura
