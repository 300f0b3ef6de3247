// The rules behind the guard rails and the outliers, as tables without a window: when an entry is
// asked about, which known name a new one is near, and how a sample is judged against the others.
#include "database/Database.h"
#include "database/Guards.h"
#include "database/Outliers.h"

#include "support/SampleSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace minaura {
namespace {

using Sample = Database::Sample;

using test::Recorded;

// Gold 3000 in three samples, Iron 4000 in one: values up to 9000, quantities up to 3.
const std::vector<Sample> goldAndIron = {{1, 3000, 1, "Gold"}, {2, 6000, 2, "Gold"}, {3, 9000, 3, "Gold"}, {4, 4000, 1, "Iron"}};

struct DoubtCase {
    const char* name;
    std::vector<Sample> held;
    Sample entry;
    std::optional<Doubt::Kind> expected;
    double reference = 0.0; // with a doubt: what the entry was measured against
};

TEST(Guards, AskAboutUnitsValuesAndQuantitiesFarFromWhatIsRecorded)
{
    const DoubtCase cases[] = {
        {"UnitOnItsMaterial", goldAndIron, {0, 12000, 4, "Gold"}, std::nullopt},
        {"UnitTwentyPercentAboveIsStillAsked", goldAndIron, {0, 3601, 1, "Gold"}, Doubt::Kind::Unit, 3000.0},
        {"UnitExactlyTwentyPercentAboveIsNot", goldAndIron, {0, 3600, 1, "Gold"}, std::nullopt},
        {"UnitExactlyTwentyPercentBelowIsNot", goldAndIron, {0, 2400, 1, "Gold"}, std::nullopt},
        {"UnitJustPastTwentyPercentBelow", goldAndIron, {0, 4799, 2, "Gold"}, Doubt::Kind::Unit, 3000.0},
        {"MergedScanAsOneUnit", goldAndIron, {0, 906024000, 2, "Gold"}, Doubt::Kind::Unit, 3000.0},
        {"TwoSamplesAreTooFewToJudgeAUnitBy", {{1, 3000, 1, "Gold"}, {2, 6000, 2, "Gold"}, {3, 4000, 1, "Iron"}},
            {0, 5000, 1, "Gold"}, std::nullopt},
        // The centre is the median: one earlier slip does not make good samples look absurd.
        {"AnEarlierSlipMovesNoCentre", {{1, 3000, 1, "Gold"}, {2, 6000, 2, "Gold"}, {3, 9000, 3, "Gold"}, {4, 18879006, 1, "Gold"}},
            {0, 9003, 3, "Gold"}, std::nullopt},
        // A value or quantity ten times the largest recorded, on a unit that fits.
        {"ValueAndQuantityTenTimesTheLargestAreNot", goldAndIron, {0, 90000, 30, "Gold"}, std::nullopt},
        {"ValuePastTenTimesTheLargest", goldAndIron, {0, 90004, 1, "Copper"}, Doubt::Kind::Value, 9000.0},
        {"ValueExactlyTenTimesOnANewMaterial", goldAndIron, {0, 90000, 1, "Copper"}, std::nullopt},
        {"MergedScanOnItsUnit", goldAndIron, {0, 906024000, 302008, "Gold"}, Doubt::Kind::Value, 9000.0},
        {"QuantityPastTenTimesTheLargest", goldAndIron, {0, 9000, 31, "Copper"}, Doubt::Kind::Quantity, 3.0},
        {"QuantityTenTimesTheLargest", goldAndIron, {0, 9000, 30, "Copper"}, std::nullopt},
        {"TooFewSamplesToKnowWhatIsLarge", {{1, 3000, 1, "Gold"}, {2, 4000, 1, "Iron"}}, {0, 906024000, 1, "Copper"}, std::nullopt},
        {"AnEmptyStoreAsksNothing", {}, {0, 906024000, 7, "Gold"}, std::nullopt},
    };
    for (const DoubtCase& c : cases) {
        const Database database = Recorded(c.held);
        const std::optional<Doubt> doubt = DoubtEntry(database, c.entry);
        ASSERT_EQ(doubt.has_value(), c.expected.has_value()) << c.name << ": expected " << (c.expected ? "a doubt" : "none");
        if (!doubt)
            continue;
        EXPECT_EQ(doubt->kind, *c.expected) << c.name;
        EXPECT_DOUBLE_EQ(doubt->reference, c.reference) << c.name;
    }
}

TEST(Guards, EditDistanceCountsASwapAsOneEdit)
{
    struct Case {
        const char* a;
        const char* b;
        int limit;
        int expected;
    };
    const Case cases[] = {
        {"quartz", "quartz", 2, 0}, {"quarz", "quartz", 2, 1}, {"iron2", "iron", 2, 1}, {"gold", "glod", 2, 1},
        {"tin", "zinc", 2, 2}, {"gold", "iron", 2, 3}, {"", "abc", 2, 3}, {"", "", 2, 0},
        {"agricium", "agricum", 1, 1}, {"abcdef", "badcfe", 3, 3}, {"abcdef", "abcxyz", 1, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditDistance(c.a, c.b, c.limit), c.expected) << c.a << " / " << c.b << " within " << c.limit;
}

TEST(Guards, ANewNameNearAKnownOneIsTheKnownOneMistyped)
{
    const Database database = Recorded({{1, 5000, 1, "Quartz"}, {2, 3000, 1, "Gold"}, {3, 4000, 1, "Iron"},
        {4, 2000, 1, "Zinc"}, {5, 7000, 1, "Hephaestanite"}, {6, 7000, 1, "Ag"}, {7, 6000, 1, "Laranite"},
        {8, 6010, 1, "Laranite"}, {9, 6100, 1, "Taranite"}});
    struct Case {
        const char* typed;
        const char* expected; // empty: a new material
    };
    const Case cases[] = {
        {"gold", "Gold"}, {"GOLD", "Gold"}, {"Go ld", "Gold"}, {"Quarz", "Quartz"}, {"Iron2", "Iron"},
        {"Hephaestnite", "Hephaestanite"}, {"Hepheastanit", "Hephaestanite"}, {"Glod", "Gold"},
        // More edits than the length allows, or two short names a letter apart.
        {"Hphstanite", ""}, {"Tin", ""}, {"Au", ""}, {"Ab", ""}, {"Copper", ""},
        // Held names are no question; of two near ones the nearer wins, then the one with more samples.
        {"Gold", ""}, {"Laranite", ""}, {"Xaranite", "Laranite"},
        {"", ""}, {"   ", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NearMaterial(database, c.typed), c.expected) << "'" << c.typed << "'";
    EXPECT_EQ(NearEditsAllowed(2), 0);
    EXPECT_EQ(NearEditsAllowed(5), 1);
    EXPECT_EQ(NearEditsAllowed(6), 2);
}

// ---------------------------------------------------------------------------------------------
// Outliers judged against the other samples of their material.

// Each of `units` (in any order) judged against the others, as the sample list judges a
// material's samples; values that are no finite number are neither judged nor counted.
std::vector<UnitJudgement> JudgeUnits(const std::vector<double>& units)
{
    std::vector<double> sorted;
    for (const double unit : units)
        if (std::isfinite(unit))
            sorted.push_back(unit);
    std::sort(sorted.begin(), sorted.end());
    std::vector<UnitJudgement> judged(units.size());
    if (!Judgeable(sorted, outlierMinimumCount))
        return judged;
    const double spread = MeasureSpread(sorted).spread;
    for (size_t i = 0; i < units.size(); ++i)
        judged[i] = JudgeUnit(units[i], sorted, spread);
    return judged;
}

struct JudgeCase {
    const char* name;
    std::vector<double> units;
    std::vector<bool> outliers; // per unit value, in the same order
};

TEST(Outliers, EachSampleIsJudgedAgainstTheOthers)
{
    const JudgeCase cases[] = {
        // Exact Gold and one sample 9.7 % below: only that one stands out, the exact ones never.
        {"OneFarSampleIsTheOnlyOutlier", {3000, 3000, 3003.3, 2997, 3001, 2710}, {false, false, false, false, false, true}},
        {"OneFarAbove", {2965, 2968, 2962, 2970, 18879006}, {false, false, false, false, true}},
        // Three samples: two that agree judge the third, and each of them is judged by the nearer.
        {"ThreeSamplesOneFar", {3000, 3001, 5420}, {false, false, true}},
        {"TwoSamplesAreTooFew", {3000, 5420}, {false, false}},
        {"AllWithinOnePercent", {3000, 3020, 2980, 3010}, {false, false, false, false}},
        // A material that scatters by some 3 % flags only what lies beyond three spreads.
        {"WideScatterFlagsOnlyBeyondIt", {3000, 3090, 2910, 3060, 2940, 3030, 2970, 3600},
            {false, false, false, false, false, false, false, true}},
        // Values that are no number are neither judged nor counted.
        {"InfiniteValuesAreLeftOut", {3000, INFINITY, 3001, 2999, 3300}, {false, false, false, false, true}},
    };
    for (const JudgeCase& c : cases) {
        const std::vector<UnitJudgement> judged = JudgeUnits(c.units);
        ASSERT_EQ(judged.size(), c.units.size()) << c.name;
        for (size_t i = 0; i < judged.size(); ++i)
            EXPECT_EQ(judged[i].outlier, c.outliers[i]) << c.name << ": unit " << c.units[i] << " judged against "
                                                        << judged[i].centre;
    }
}

TEST(Outliers, TheCentreLeavesTheSampleOut)
{
    const std::vector<double> sorted = {2710, 3000, 3001, 3003};
    // Odd others: their median; even others: the middle one nearer the sample.
    EXPECT_EQ(CentreWithout(sorted, 2710), 3001);
    EXPECT_EQ(CentreWithout(sorted, 3003), 3000);
    const std::vector<double> three = {3000, 3001, 5420};
    EXPECT_EQ(CentreWithout(three, 3000), 3001);
    EXPECT_EQ(CentreWithout(three, 3001), 3000);
    EXPECT_EQ(CentreWithout(three, 5420), 3001);
    const UnitSpread spread = MeasureSpread(std::vector<double>{1, 2, 3, 4, 100});
    EXPECT_EQ(spread.centre, 3);
    EXPECT_NEAR(spread.spread, 1.4826, 1e-9) << "the median distance from 3 is 1, whatever the 100";
}

// The centre and the spread are read off the sorted values without a search or a copy; they must
// be what leaving the value out, and taking the distances' median, give.
TEST(Outliers, CentreAndSpreadMatchTheirPlainDefinitions)
{
    std::mt19937 random(7);
    for (const size_t n : {1, 2, 3, 4, 5, 8, 13, 64, 101}) {
        std::vector<double> sorted(n);
        // Few distinct values, so copies of the value left out and of the centre are common.
        for (double& v : sorted)
            v = 3000.0 + double(random() % 7) * 0.5;
        std::sort(sorted.begin(), sorted.end());
        const auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            const size_t m = v.size() / 2;
            return v.size() % 2 == 1 ? v[m] : (v[m - 1] + v[m]) / 2.0;
        };
        std::vector<double> distances;
        const double centre = median(sorted);
        for (const double v : sorted)
            distances.push_back(std::fabs(v - centre));
        const UnitSpread spread = MeasureSpread(sorted);
        EXPECT_EQ(spread.centre, centre) << n << " values";
        EXPECT_EQ(spread.spread, 1.4826 * median(distances)) << n << " values";
        for (size_t i = 0; n > 1 && i < n; ++i) {
            std::vector<double> others = sorted;
            others.erase(others.begin() + std::ptrdiff_t(i));
            const size_t m = others.size() / 2;
            double expected = others[m];
            if (others.size() % 2 == 0)
                expected = std::fabs(sorted[i] - others[m - 1]) <= std::fabs(others[m] - sorted[i]) ? others[m - 1] : others[m];
            EXPECT_EQ(CentreWithout(sorted, sorted[i]), expected) << n << " values, leaving out " << sorted[i];
        }
    }
}

} // namespace
} // namespace minaura
