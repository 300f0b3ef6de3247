// Tests of the ranked candidates for a scan value and of the outlier rule, as tables of cases.
#include "database/Database.h"
#include "database/Outliers.h"

#include "support/SampleSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace minaura {
namespace {

using Sample = Database::Sample;

using test::Recorded;

std::string Describe(const std::vector<Prediction>& candidates)
{
    std::ostringstream text;
    for (const Prediction& c : candidates)
        text << c.quantity << "x " << c.material << " (" << c.error << ") ";
    return text.str();
}

// Quantity and material of each candidate, in order; the error is checked on its own.
struct Expected {
    int32_t quantity;
    const char* material;
};

struct CandidateCase {
    const char* name;
    std::vector<Sample> samples;
    int32_t value;
    size_t count;
    std::vector<Expected> expected;
};
void PrintTo(const CandidateCase& c, std::ostream* out) { *out << c.name; }

class Candidates : public testing::TestWithParam<CandidateCase> {};

// Gold 3000, Iron 2001 and Copper 2700, so that no two errors below tie (ties have a test of their
// own, since they follow the hash map's order).
const std::vector<Sample> goldIronCopper = {{1, 9000, 3, "Gold"}, {2, 4002, 2, "Iron"}, {3, 2700, 1, "Copper"}};

TEST_P(Candidates, RanksEveryFittingProfileBestFirst)
{
    const CandidateCase& c = GetParam();
    const Database database = Recorded(c.samples);
    const std::vector<Prediction> candidates = database.Candidates(c.value, c.count);
    ASSERT_EQ(candidates.size(), c.expected.size()) << "got " << Describe(candidates);
    for (size_t i = 0; i < candidates.size(); ++i) {
        EXPECT_EQ(candidates[i].quantity, c.expected[i].quantity) << "candidate " << i << " of " << Describe(candidates);
        EXPECT_EQ(candidates[i].material, c.expected[i].material) << "candidate " << i << " of " << Describe(candidates);
    }
}

INSTANTIATE_TEST_SUITE_P(Database, Candidates,
    testing::Values(
        CandidateCase{"EmptyDatabaseGivesNone", {}, 12000, 3, {}},
        CandidateCase{"CountZeroGivesNone", goldIronCopper, 12000, 0, {}},
        // 12000: Gold exactly, Iron 6x 12006 (0.05 %), Copper 4x 10800 (11.1 %), a near miss.
        CandidateCase{"MatchesThenANearMiss", goldIronCopper, 12000, 3, {{4, "Gold"}, {6, "Iron"}, {4, "Copper"}}},
        CandidateCase{"CountCapsTheList", goldIronCopper, 12000, 1, {{4, "Gold"}}},
        // 12010: Iron 4 / 12006 before Gold 10 / 12000.
        CandidateCase{"TheSmallerErrorFirst", goldIronCopper, 12010, 2, {{6, "Iron"}, {4, "Gold"}}},
        // 12500: Iron 494 / 12006 (4.1 %), Gold 500 / 12000 (4.2 %), Copper 5x 1000 / 13500 (7.4 %).
        CandidateCase{"NothingWithinTheLimitListsNearMisses", goldIronCopper, 12500, 5,
            {{6, "Iron"}, {4, "Gold"}, {5, "Copper"}}},
        // 2999: Gold 1 / 3000, Copper 299 / 2700, Iron 998 / 2001.
        CandidateCase{"OneUnitEach", goldIronCopper, 2999, 3, {{1, "Gold"}, {1, "Copper"}, {1, "Iron"}}},
        // 1001 rounds to 0 Gold and 0 Copper, which are passed over; 1001 / 2001 rounds to 1 Iron.
        CandidateCase{"ZeroQuantityIsPassedOver", goldIronCopper, 1001, 3, {{1, "Iron"}}},
        CandidateCase{"NoWholeUnitGivesNone", goldIronCopper, 1000, 3, {}},
        // A quantity of 0 in a sample makes its profile's unit infinite; it never fits.
        CandidateCase{"ProfileWithoutAUnitIsPassedOver", {{1, 9000, 3, "Gold"}, {2, 7, 0, "Lead"}}, 12000, 3,
            {{4, "Gold"}}}),
    [](const testing::TestParamInfo<CandidateCase>& info) { return std::string(info.param.name); });

TEST(Candidates, ExactTiesKeepTheProfilesOrderAndTheFirstIsPredictsChoice)
{
    // Many materials with the same unit: every one explains the value exactly.
    std::vector<Sample> samples;
    for (uint64_t i = 0; i < 12; ++i) {
        // Appended rather than concatenated: GCC 12 at -O3 warns falsely on "M" + string.
        std::string name = "M";
        name += std::to_string(i);
        samples.push_back(Sample{i + 1, 3000, 1, name});
    }
    const Database database = Recorded(samples);
    const std::vector<Prediction> candidates = database.Candidates(12000, 12);
    ASSERT_EQ(candidates.size(), 12u);
    size_t i = 0;
    for (const auto& [name, profile] : database.profiles) {
        EXPECT_EQ(candidates[i].material, name) << "tie " << i << " should follow the profiles' order";
        ++i;
    }
    const Prediction chosen = database.Predict(12000);
    EXPECT_EQ(candidates.front().material, chosen.material);
    EXPECT_EQ(candidates.front().quantity, chosen.quantity);
    EXPECT_EQ(candidates.front().error, chosen.error);
}

// Whenever Predict names a profile, the first candidate is that profile with the same quantity
// and error; whenever it does not, no candidate lies within the limit.
TEST(Candidates, AgreeWithPredictAndGetErrorOverManyValues)
{
    const Database database = Recorded({{1, 9000, 3, "Gold"}, {2, 4000, 2, "Iron"}, {3, 2700, 1, "Copper"},
        {4, 6841, 1, "Quantanium"}, {5, 6840, 1, "Quantanium"}, {6, 2145, 1, "Iron Ore"}, {7, -3000, 1, "Anti"},
        {8, 1, 3, "Dust"}});
    for (int32_t value : {-12000, -2999, 0, 1, 2999, 3000, 3001, 5000, 6840, 6841, 12000, 12010, 12024, 12025,
             12500, 13681, 1000000, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
        const std::vector<Prediction> candidates = database.Candidates(value, 100);
        const Prediction chosen = database.Predict(value);
        if (chosen.material != "Unknown") {
            ASSERT_FALSE(candidates.empty()) << value;
            EXPECT_EQ(candidates.front().material, chosen.material) << value;
            EXPECT_EQ(candidates.front().quantity, chosen.quantity) << value;
            EXPECT_EQ(candidates.front().error, chosen.error) << value;
        } else {
            for (const Prediction& c : candidates)
                EXPECT_GE(c.error, matchLimit) << value << ": " << Describe(candidates);
        }
        for (size_t i = 0; i < candidates.size(); ++i) {
            const Prediction& c = candidates[i];
            EXPECT_NE(c.quantity, 0) << value << ": " << Describe(candidates);
            if (i > 0) {
                EXPECT_LE(candidates[i - 1].error, c.error) << value << ": not best first: " << Describe(candidates);
            }
            const float got = database.GetError(value, c.quantity, c.material);
            EXPECT_NEAR(float(c.error), got, 1e-6f * std::fmax(1.0f, std::fabs(got)))
                << value << ": " << c.quantity << "x " << c.material;
        }
    }
}

TEST(Candidates, NearMissErrorsAreTheRelativeRemainders)
{
    const Database database = Recorded(goldIronCopper);
    const std::vector<Prediction> candidates = database.Candidates(12500, 3);
    ASSERT_EQ(candidates.size(), 3u) << Describe(candidates);
    EXPECT_DOUBLE_EQ(candidates[0].error, 494.0 / 12006.0);
    EXPECT_DOUBLE_EQ(candidates[1].error, 500.0 / 12000.0);
    EXPECT_DOUBLE_EQ(candidates[2].error, 1000.0 / 13500.0);
}

// ---------------------------------------------------------------------------------------------
// Outliers at recording: the entry judged against the samples already held.

TEST(Outliers, AtRecordingTheMaterialNeedsThreeSamplesBefore)
{
    const Sample wrong{9, 5420, 2, "Gold"};
    const Database two = Recorded({{1, 9000, 3, "Gold"}, {2, 6000, 2, "Gold"}});
    EXPECT_FALSE(FindOutlier(two, wrong, 3)) << "two samples before are too few to judge by";

    const Database three = Recorded({{1, 9000, 3, "Gold"}, {2, 6000, 2, "Gold"}, {3, 3000, 1, "Gold"}});
    const std::optional<Outlier> found = FindOutlier(three, wrong, 3);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->unit, 3000);
    EXPECT_EQ(found->unitValue, 2710.0);
    EXPECT_NEAR(found->deviation, -0.0966667, 1e-6);

    EXPECT_FALSE(FindOutlier(three, Sample{9, 6020, 2, "Gold"}, 3)) << "0.3 % off is no outlier";
    EXPECT_FALSE(FindOutlier(three, Sample{9, 5420, 2, "Iron"}, 3)) << "a new material has nothing to compare with";
    EXPECT_FALSE(FindOutlier(three, Sample{9, 5420, 0, "Gold"}, 3)) << "a quantity of 0 has no unit value";
}

} // namespace
} // namespace minaura
