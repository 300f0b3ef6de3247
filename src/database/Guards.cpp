// The guard rails' rules: how far an entry lies from what is recorded, and which known name a new
// one is near.
#include "database/Guards.h"

#include "database/Outliers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace minaura {

namespace {

// Letters only as they count for nearness: case folded, blanks dropped.
std::string Folded(std::string_view name)
{
    std::string folded;
    folded.reserve(name.size());
    for (char c : name)
        if (c != ' ' && c != '\t')
            folded.push_back(static_cast<char>(FoldAsciiCase(c)));
    return folded;
}

} // namespace

// Tests run in a fixed order and the first that fails is reported: unit value against this
// material's own samples, then value, then quantity against the largest held for any material. A
// quantity of zero makes the division infinite or NaN, which skips the unit test only.
std::optional<Doubt> DoubtEntry(const Database& database, const Database::Sample& sample)
{
    const double unitValue = double(sample.value) / double(sample.quantity);
    const std::vector<double> units = SortedMaterialUnits(database, sample.material);
    if (units.size() >= size_t(guardMinimumCount) && std::isfinite(unitValue)) {
        const double centre = MeasureSpread(units).centre;
        // The distance allowed grows with the centre: were the limit 3, a centre of 10 would let
        // 40 pass and doubt 41.
        if (std::fabs(unitValue - centre) > guardUnitLimit * std::fabs(centre))
            return Doubt{Doubt::Kind::Unit, unitValue, centre};
    }
    // Counts samples of all materials, so a material with too few of its own can still be checked
    // below.
    if (database.samples.size() < size_t(guardMinimumCount))
        return std::nullopt;
    int64_t largestValue = 0;
    int64_t largestQuantity = 0;
    for (const auto& [id, held] : database.samples) {
        largestValue = std::max<int64_t>(largestValue, std::llabs(held.value));
        largestQuantity = std::max<int64_t>(largestQuantity, std::llabs(held.quantity));
    }
    if (largestValue > 0 && std::llabs(sample.value) > guardBeyondFactor * double(largestValue))
        return Doubt{Doubt::Kind::Value, double(sample.value), double(largestValue)};
    if (largestQuantity > 0 && std::llabs(sample.quantity) > guardBeyondFactor * double(largestQuantity))
        return Doubt{Doubt::Kind::Quantity, double(sample.quantity), double(largestQuantity)};
    return std::nullopt;
}

// Insertions, deletions, replacements and swaps of neighbours cost one each. A result of limit + 1
// means only "too far", not the real distance.
int EditDistance(std::string_view a, std::string_view b, int limit)
{
    const auto over = limit + 1;
    // Each insertion or deletion changes the length by one, so the difference in length is a lower
    // bound.
    if (std::abs(int64_t(a.size()) - int64_t(b.size())) > limit)
        return over;
    // Three rows of the distance table: two back for a swap, the last one and this one.
    const size_t width = b.size() + 1;
    std::vector<int> twoBack(width), last(width), row(width);
    for (size_t j = 0; j < width; ++j)
        last[j] = int(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        row[0] = int(i);
        int best = row[0];
        for (size_t j = 1; j < width; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
            // "ab" against "ba" costs 1 here, from twoBack[0] = 0, instead of two replacements.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                row[j] = std::min(row[j], twoBack[j - 2] + 1);
            best = std::min(best, row[j]);
        }
        // Every later row is at least as far as this one's nearest cell.
        if (best > limit)
            return over;
        // Afterwards last holds the row just filled and twoBack the one before it; row gets the
        // oldest, which the next pass overwrites.
        std::swap(twoBack, last);
        std::swap(last, row);
    }
    return std::min(last[b.size()], over);
}

// By length: 2 allows no edit, 3 to 5 one, 6 and up two.
int NearEditsAllowed(size_t length)
{
    return length >= 6 ? 2 : length >= 3 ? 1 : 0;
}

std::string NearMaterial(const Database& database, std::string_view name)
{
    if (database.profiles.contains(std::string(name)))
        return {};
    const std::string typed = Folded(name);
    if (typed.empty())
        return {};
    std::string nearest;
    int nearestDistance = 0;
    int32_t nearestCount = 0;
    for (const auto& [known, profile] : database.profiles) {
        if (profile.count <= 0)
            continue;
        const std::string letters = Folded(known);
        // The shorter name decides, so "ab" is not near "abc".
        const int allowed = NearEditsAllowed(std::min(letters.size(), typed.size()));
        const int distance = EditDistance(typed, letters, allowed);
        if (distance > allowed)
            continue;
        // Ties go to the higher count, then the lesser name, so the order of iteration does not
        // matter.
        const bool better = nearest.empty() || distance < nearestDistance ||
                            (distance == nearestDistance && (profile.count > nearestCount ||
                                                                (profile.count == nearestCount && known < nearest)));
        if (better) {
            nearest = known;
            nearestDistance = distance;
            nearestCount = profile.count;
        }
    }
    return nearest;
}

} // namespace minaura
