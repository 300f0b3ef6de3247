// Tests of the sample database: prediction, entry error, recording, identifiers, name search
// and the one-line text form of a sample.
#include "database/Database.h"
#include "database/SampleText.h"

#include "support/TestSupport.h"
#include "support/SampleSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace minaura {

// Readable failure output: the material is quoted and escaped, so a stray CR shows.
void PrintTo(const Database::Sample& sample, std::ostream* out)
{
    *out << "{id=0x" << std::hex << sample.id << std::dec << " value=" << sample.value
         << " quantity=" << sample.quantity << " material=" << ::testing::PrintToString(sample.material) << "}";
}

namespace {

using Sample = Database::Sample;
using test::StderrCapture;

constexpr int32_t int32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t int32Max = std::numeric_limits<int32_t>::max();
constexpr uint64_t uint64Max = std::numeric_limits<uint64_t>::max();

// Builds a database through AddSample, keeping its diagnostic lines out of the test output.
using test::Recorded;

// Compares sums that may have been added in different orders, with a relative tolerance of 1e-12.
// NaN matches only NaN. The test for equality comes before the tolerance because two equal
// infinities differ by NaN, which would fail it.
bool SameSum(double expected, double actual)
{
    if (std::isnan(expected) || std::isnan(actual))
        return std::isnan(expected) && std::isnan(actual);
    if (expected == actual)
        return true;
    return std::fabs(expected - actual) <= 1e-12 * std::fmax(std::fabs(expected), std::fabs(actual));
}

// The three invariants, recomputed from the samples alone.
::testing::AssertionResult HoldsInvariants(const Database& database)
{
    // Builds the profiles a second time from the samples, without using the database's own totals.
    // The first use of a name creates an entry that starts from zero.
    std::unordered_map<std::string, Database::Profile> expected;
    double expectedSum = 0.0;
    for (const auto& [id, sample] : database.samples) {
        if (id != sample.id)
            return ::testing::AssertionFailure()
                   << "sample " << ::testing::PrintToString(sample) << " is stored under id 0x" << std::hex << id;
        // Divides as doubles, so 10000 / 3 keeps its fraction, and a quantity of 0 gives an
        // infinity or NaN that goes into the sums like any other unit.
        const double unit = double(sample.value) / double(sample.quantity);
        Database::Profile& profile = expected[sample.material];
        profile.count += 1;
        profile.total += unit;
        expectedSum += unit;
    }
    // With equal counts here and every expected name found below, the two sets of names are the
    // same, so a profile left behind by a deleted material is noticed.
    if (database.profiles.size() != expected.size())
        return ::testing::AssertionFailure() << "expected " << expected.size() << " profiles, found "
                                             << database.profiles.size();
    for (const auto& [name, want] : expected) {
        const auto found = database.profiles.find(name);
        if (found == database.profiles.end())
            return ::testing::AssertionFailure() << "no profile for material " << ::testing::PrintToString(name);
        if (found->second.count != want.count || !SameSum(want.total, found->second.total))
            return ::testing::AssertionFailure()
                   << "profile " << ::testing::PrintToString(name) << ": expected count " << want.count
                   << " total " << want.total << ", found count " << found->second.count << " total "
                   << found->second.total;
    }
    // Checked apart from the profiles, since the sum over all samples is held in a field of its
    // own and could drift while each profile is right.
    if (!SameSum(expectedSum, database.unitValueSum))
        return ::testing::AssertionFailure() << "expected unitValueSum " << expectedSum << ", found "
                                             << database.unitValueSum;
    return ::testing::AssertionSuccess();
}

// The whole-number unit that predictions work with: a mean of 2.5 gives 3 and one of -2.5 gives
// -3. The name must have a profile, or `at` throws, and its mean must be finite and fit 32 bits
// for the cast to be defined.
int32_t RoundedUnitOf(const Database& database, const std::string& name)
{
    const Database::Profile& profile = database.profiles.at(name);
    return static_cast<int32_t>(std::round(profile.total / profile.count));
}

// The expected answer for one scan value. When no profile is close enough the material is
// "Unknown" and the error is 0.002, while the quantity is still estimated from the mean unit
// value.
struct PredictCase {
    int32_t value;
    int32_t quantity;
    const char* material;
    double error;
};

// Quantity and material must match exactly, the error to within a few units in the last place. The
// trace names the value, because many cases share this function and its line numbers.
void ExpectPrediction(const Database& database, const PredictCase& c)
{
    SCOPED_TRACE("Predict(" + std::to_string(c.value) + ")");
    const Prediction p = database.Predict(c.value);
    EXPECT_EQ(p.quantity, c.quantity);
    EXPECT_EQ(p.material, c.material);
    EXPECT_DOUBLE_EQ(p.error, c.error);
}

// ---------------------------------------------------------------------------------------------
// Prediction and entry error

TEST(DatabasePredict, EmptyDatabaseUsesTheDefaultMeanAndRoundsHalvesAwayFromZero)
{
    // Without samples the mean unit value is 4000: 5000 / 4000 = 1.25 gives 1, 6000 / 4000 = 1.5
    // gives 2, and -1.5 gives -2.
    const Database empty;
    const PredictCase cases[] = {
        {5000, 1, "Unknown", 0.002},   // 1.25
        {6000, 2, "Unknown", 0.002},   // 1.5 goes up
        {-6000, -2, "Unknown", 0.002}, // -1.5 goes down
        {0, 0, "Unknown", 0.002},
    };
    for (const PredictCase& c : cases)
        ExpectPrediction(empty, c);
}

TEST(DatabasePredict, SingleGoldSample)
{
    // The unit is 9000 / 3 = 3000. For 12010 the nearest count is 4, which makes 12000 and leaves
    // 10 / 12000. An Unknown answer divides by the same 3000 here, as Gold is the only sample.
    const Database database = Recorded({{1, 9000, 3, "Gold"}});
    const PredictCase cases[] = {
        {12000, 4, "Gold", 0.0},
        {12010, 4, "Gold", 10.0 / 12000.0},
        {3005, 1, "Gold", 5.0 / 3000.0},
        {12030, 4, "Unknown", 0.002}, // 0.0025 is above the limit
        {3006, 1, "Unknown", 0.002},  // exactly the limit does not qualify
        {2999, 1, "Gold", 1.0 / 3000.0}, // the quantity rounds up to a whole unit
        {8995, 3, "Gold", 5.0 / 9000.0}, // just under an exact multiple
        {9005, 3, "Gold", 5.0 / 9000.0}, // just over it
        {4500, 2, "Unknown", 0.002},  // half a unit over goes up: 1500 off 6000
        {1500, 1, "Unknown", 0.002},  // half a unit still makes one
        {1499, 0, "Unknown", 0.002},  // no whole unit: q = 0 is passed over, 1499 / 3000 rounds to 0
    };
    for (const PredictCase& c : cases)
        ExpectPrediction(database, c);
}

// Neither material may explain 20000, or the mean would not be used: 7 Gold make 21000, 4.8 % off,
// and 3 Iron make 18000, 11.1 % off, both far above the limit of 0.2 %.
TEST(DatabasePredict, UnknownQuantityUsesTheMeanOverSamplesNotProfiles)
{
    // Two Gold samples at 3000 and one Iron at 6000: 4000 per sample, 4500 per profile.
    const Database database = Recorded({{1, 9000, 3, "Gold"}, {2, 6000, 2, "Gold"}, {3, 6000, 1, "Iron"}});
    EXPECT_DOUBLE_EQ(MeanUnitValue(database), 4000.0);
    // Far from any whole number of units of either: 20000 / 4000 = 5, where 4500 would give 4.
    ExpectPrediction(database, {20000, 5, "Unknown", 0.002});
}

TEST(DatabasePredict, EqualErrorsGoToTheFirstProfileInIterationOrder)
{
    // Units 3000 and 6000 both leave 10 over 12000 for 12010.
    const std::pair<std::string, std::string> namePairs[] = {
        {"Gold", "Iron"}, {"Iron", "Gold"}, {"Tin", "Zinc"}, {"Copper", "Silver"}, {"A", "B"},
    };
    // Each pair gives the small unit to a different name. The order of a hash map differs between
    // standard libraries, so the pairs vary which unit comes first without the test knowing the
    // order.
    for (const auto& [small, large] : namePairs) {
        SCOPED_TRACE("unit 3000: " + small + ", unit 6000: " + large);
        const Database database = Recorded({{1, 9000, 3, small}, {2, 12000, 2, large}});
        // The expected winner is read from the map itself. The reference stays valid because the
        // database is const and isn't changed afterwards.
        const std::string& first = database.profiles.begin()->first;
        // Both units reach 12000, as 4 x 3000 or as 2 x 6000, so the quantity shows which profile
        // was chosen even though the error is the same.
        const int32_t expectedQuantity = first == small ? 4 : 2;

        const Prediction p = database.Predict(12010);
        EXPECT_EQ(p.material, first);
        EXPECT_EQ(p.quantity, expectedQuantity);
        EXPECT_DOUBLE_EQ(p.error, 10.0 / 12000.0);
    }
}

TEST(DatabasePredict, RoundedUnitsGoHalvesAwayFromZero)
{
    struct Case {
        int32_t value;
        int32_t quantity;
        int32_t unit;
    };
    // The means are 2.5, -2.5, 0.5, -0.5, 2.4 and 2.6. The first four are halves and go away from
    // zero; the last two show that other fractions go to the nearest whole number.
    const Case cases[] = {
        {5, 2, 3}, {-5, 2, -3}, {1, 2, 1}, {-1, 2, -1}, {12, 5, 2}, {13, 5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mean " + std::to_string(double(c.value) / c.quantity) + ", expected unit " +
                     std::to_string(c.unit));
        const Database database = Recorded({{1, c.value, c.quantity, "Ore"}});
        // Seven whole units are an exact fit only for the right rounded unit.
        const Prediction p = database.Predict(7 * c.unit);
        EXPECT_EQ(p.material, "Ore");
        EXPECT_EQ(p.quantity, 7);
        // GetError has to round the unit as Predict does. For 5 / 2 the unit is 3 and the error of
        // 3 is 0; measured against the unrounded 2.5 it would be 0.2.
        EXPECT_EQ(database.GetError(c.unit, 1, "Ore"), 0.0f);
    }
}

TEST(DatabaseGetError, MeasuresAgainstTheRoundedUnitByExactName)
{
    const Database database = Recorded({{1, 9000, 3, "Gold"}});
    struct Case {
        int32_t value;
        int32_t quantity;
        const char* material;
        float error;
    };
    // The error is the distance from quantity x unit, relative to that product: 6000 against 3 x
    // 3000 = 9000 is 3000 / 9000. A quantity of 0 divides by zero and gives infinity. A name
    // without a profile gives 0, so an error of 0 alone does not prove a match; case and a
    // trailing blank both count.
    const Case cases[] = {
        {12010, 4, "Gold", 10.0f / 12000.0f},
        {12000, 4, "Gold", 0.0f},
        {6000, 3, "Gold", 3000.0f / 9000.0f},
        {12010, 0, "Gold", std::numeric_limits<float>::infinity()},
        {12010, 4, "Iron", 0.0f},
        {12010, 4, "gold", 0.0f},
        {12010, 4, "Gold ", 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("GetError(") + std::to_string(c.value) + ", " + std::to_string(c.quantity) +
                     ", \"" + c.material + "\")");
        EXPECT_FLOAT_EQ(database.GetError(c.value, c.quantity, c.material), c.error);
    }
    EXPECT_NEAR(database.GetError(12010, 4, "Gold"), 0.00083333, 1e-8);
}

// ---------------------------------------------------------------------------------------------
// Recording

TEST(DatabaseAddSample, ReplacingTheOnlySampleRebuildsTheProfiles)
{
    // Gold has this one sample only, so replacing it must remove the whole Gold profile as well as
    // create the one for Iron.
    Database database = Recorded({{1, 9000, 3, "Gold"}});
    {
        StderrCapture silence;
        database.AddSample({1, 5000, 2, "Iron"});
    }
    ASSERT_EQ(database.samples.size(), 1u);
    // The id stays 1 while value, quantity and material are all replaced.
    EXPECT_EQ(test::Lookup(database.samples, 1), (Sample{1, 5000, 2, "Iron"}));
    EXPECT_EQ(database.profiles.count("Gold"), 0u) << "Gold should be gone after its only sample was replaced";
    ASSERT_EQ(database.profiles.count("Iron"), 1u);
    EXPECT_EQ(database.profiles.at("Iron").count, 1);
    // Iron's only unit is 5000 / 2 = 2500, and the overall sum must be the same: had Gold's 3000
    // not been taken out, the sum would be 5500.
    EXPECT_DOUBLE_EQ(database.profiles.at("Iron").total, 2500.0);
    EXPECT_DOUBLE_EQ(database.unitValueSum, 2500.0);
    EXPECT_TRUE(HoldsInvariants(database));
}

TEST(DatabaseAddSample, InvariantsHoldThroughAddsAndReplacements)
{
    // The steps move samples 2 and 1 from Gold to Copper, add a negative unit under an empty name,
    // and end with sample 4 written again unchanged, which must not count it twice.
    const std::vector<Sample> steps = {
        {1, 9000, 3, "Gold"},  {2, 9030, 3, "Gold"},   {3, 5000, 2, "Iron"}, {2, 7000, 7, "Copper"},
        {4, 6000, 2, "Gold"},  {1, 4000, 1, "Copper"}, {5, -100, 4, ""},     {4, 6000, 2, "Gold"},
    };
    Database database;
    StderrCapture silence;
    for (const Sample& step : steps) {
        database.AddSample(step);
        SCOPED_TRACE("after adding " + ::testing::PrintToString(step));
        // Asserted after every step, so the test stops at the first step that breaks a rule and
        // the trace names it, instead of reporting what follows from it.
        ASSERT_TRUE(HoldsInvariants(database));
        EXPECT_EQ(test::Lookup(database.samples, step.id), step);
    }
    // Eight steps, but only the ids 1 to 5: the other three replaced a sample.
    EXPECT_EQ(database.samples.size(), 5u);
    // Copper's two are samples 2 and 1, which both began as Gold.
    EXPECT_EQ(database.profiles.at("Copper").count, 2);
}

TEST(DatabaseAddSample, WritesOneDiagnosticLinePerCall)
{
    Database database;
    StderrCapture capture;

    // The id is written in hex without a prefix, value and quantity in decimal, and the material
    // last, since it may contain blanks.
    database.AddSample({0x1a, 9000, 3, "Gold Ore"});
    EXPECT_EQ(capture.Text(), "Added new sample: 1a 9000 3 Gold Ore\n");

    database.AddSample({0x2b, -50, 7, "Iron"});
    // Text() gives all that was captured since the capture began, so the expected text grows with
    // each call and also shows that earlier lines were not repeated.
    EXPECT_EQ(capture.Text(), "Added new sample: 1a 9000 3 Gold Ore\n"
                              "Added new sample: 2b -50 7 Iron\n");

    // Id 1a is held already, so the line says "Updated" and shows the new content, not the
    // replaced one.
    database.AddSample({0x1a, 5000, 2, "Tin"});
    EXPECT_EQ(capture.Text(), "Added new sample: 1a 9000 3 Gold Ore\n"
                              "Added new sample: 2b -50 7 Iron\n"
                              "Updated sample: 1a 5000 2 Tin\n");
}

TEST(DatabaseDeleteSample, RemovesTheSampleAndRebuildsAtOnce)
{
    // Two samples share Gold Ore and Iron has one, so the deletions below cover both a profile
    // that shrinks and a profile that disappears.
    Database database = Recorded({{0x1a, 9000, 3, "Gold Ore"}, {0x2b, 6000, 2, "Gold Ore"}, {0x3c, 5000, 2, "Iron"}});
    StderrCapture capture;
    EXPECT_TRUE(database.DeleteSample(0x1a));
    // The line shows the content the sample had, so it has to be taken before the sample is
    // erased.
    EXPECT_EQ(capture.Text(), "Deleted sample: 1a 9000 3 Gold Ore\n");
    EXPECT_EQ(database.samples.count(0x1a), 0u);
    EXPECT_EQ(database.profiles.at("Gold Ore").count, 1);
    EXPECT_TRUE(HoldsInvariants(database));

    EXPECT_TRUE(database.DeleteSample(0x3c));
    EXPECT_EQ(database.profiles.count("Iron"), 0u) << "a material without samples must lose its profile";
    // Only sample 2b is left, 6000 / 2 = 3000. Iron's 2500 must be gone from both the sum and the
    // number of samples behind the mean.
    EXPECT_DOUBLE_EQ(MeanUnitValue(database), 3000.0);

    EXPECT_FALSE(database.DeleteSample(0x3c)) << "a second delete of the same id must find nothing";
    EXPECT_FALSE(database.DeleteSample(0x99));
    EXPECT_EQ(capture.Text(), "Deleted sample: 1a 9000 3 Gold Ore\nDeleted sample: 3c 5000 2 Iron\n")
        << "a delete that finds nothing must write nothing";
    EXPECT_TRUE(HoldsInvariants(database));
}

TEST(DatabaseDeleteSample, DeletingAnInfiniteUnitMakesTheMeansFiniteAgain)
{
    // 9000 / 0 is infinite and makes both the total and the sum infinite. In plain doubles, taking
    // it out again would be infinity minus infinity, which is NaN, so a simple running sum could
    // not pass this test.
    Database database = Recorded({{1, 9000, 0, "Gold"}, {2, 9000, 3, "Gold"}});
    ASSERT_TRUE(std::isinf(database.unitValueSum));
    StderrCapture silence;
    ASSERT_TRUE(database.DeleteSample(1));
    EXPECT_DOUBLE_EQ(database.unitValueSum, 3000.0);
    EXPECT_DOUBLE_EQ(database.profiles.at("Gold").total, 3000.0);
    // With the total finite again the unit is 3000, and 12000 is exactly 4 of it.
    EXPECT_EQ(database.Predict(12000).material, "Gold");
}

TEST(DatabaseImport, AddsNewIdsCountsKnownAndConflictsAndSkipsUnreadableLines)
{
    const std::vector<Sample> local = {{0x1a, 9000, 3, "Gold"}, {0x2b, 5000, 2, "Iron"}};
    // Each case starts from these two samples, and an import may not alter them: a line with a
    // held id counts as known when its content is the same and as a conflict when it differs.
    struct Case {
        const char* name;
        const char* text;
        ImportResult expected;
        // An id of 0 can't be looked up afterwards, since the sample gets another one; such
        // entries are searched for by content below.
        std::vector<Sample> added; // besides the local samples; ids 0 stand for fresh ones
        // Null leaves the diagnostic lines unchecked, as for id 0, where the line would hold an id
        // that isn't known beforehand.
        const char* lines;
    };
    const Case cases[] = {
        {"new, known and conflicting ids", "3c 6000 2 Tin\n1a 9000 3 Gold\n2b 5000 2 Iron Ore\n",
         {1, 1, 1, 0, 0}, {{0x3c, 6000, 2, "Tin"}}, "Added new sample: 3c 6000 2 Tin\n"},
        {"skips unreadable lines and counts them", "\n3c 6000 2 Tin\nzz 1 1 X\n4d 7000 7 Zinc\r\n5e 1\nx\n",
         {2, 0, 0, 3, 3}, {{0x3c, 6000, 2, "Tin"}, {0x4d, 7000, 7, "Zinc"}},
         "Added new sample: 3c 6000 2 Tin\nAdded new sample: 4d 7000 7 Zinc\n"},
        {"a byte order mark is passed over", "\xEF\xBB\xBF" "3c 6000 2 Tin\n", {1, 0, 0, 0, 0}, {{0x3c, 6000, 2, "Tin"}},
         "Added new sample: 3c 6000 2 Tin\n"},
        {"an id repeated in the text is known the second time", "3c 6000 2 Tin\n3c 6000 2 Tin\n3c 1 1 Tin\n",
         {1, 1, 1, 0, 0}, {{0x3c, 6000, 2, "Tin"}}, "Added new sample: 3c 6000 2 Tin\n"},
        {"blank text", " \n\n", {0, 0, 0, 0, 0}, {}, ""},
        {"text ends inside a sample", "3c 6000", {0, 0, 0, 1, 1}, {}, ""},
        {"id 0 gets a fresh id", "0 6000 2 Tin\n", {1, 0, 0, 0, 0}, {{0, 6000, 2, "Tin"}}, nullptr},
        // Old Mac editors end lines with a carriage return alone.
        {"lines ended by carriage returns alone", "3c 6000 2 Tin\r4d 7000 7 Zinc\r5e 100 1 Lead\r6f 200 2 Gold\r",
         {4, 0, 0, 0, 0}, {{0x3c, 6000, 2, "Tin"}, {0x4d, 7000, 7, "Zinc"}, {0x5e, 100, 1, "Lead"}, {0x6f, 200, 2, "Gold"}},
         nullptr},
        {"a control character or an overlong name makes a line unreadable",
         "3c 6000 2 T\x01in\r4d 7000 7 Zinc\n5e 100 1 Lead\x1b[31m\n", {1, 0, 0, 1, 2}, {{0x4d, 7000, 7, "Zinc"}},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh database for each case, so nothing imported by one case is already known to the
        // next.
        Database database = Recorded(local);
        StderrCapture capture;
        const ImportResult result = database.Import(c.text);
        EXPECT_EQ(result.added, c.expected.added);
        EXPECT_EQ(result.known, c.expected.known);
        EXPECT_EQ(result.conflicts, c.expected.conflicts);
        EXPECT_EQ(result.stoppedAtLine, c.expected.stoppedAtLine) << "the first unreadable line";
        EXPECT_EQ(result.skipped, c.expected.skipped) << "the unreadable lines";
        // Lines that can't be read are reported through the two numbers above and do not make the
        // import a failure.
        EXPECT_FALSE(result.failed);
        if (c.lines) {
            EXPECT_EQ(capture.Text(), c.lines);
        }
        // Together with the lookups below, the size shows that nothing was stored beyond the local
        // and the expected samples.
        EXPECT_EQ(database.samples.size(), local.size() + c.added.size());
        for (const Sample& sample : local)
            EXPECT_EQ(test::Lookup(database.samples, sample.id), sample) << "a local sample must stay as it was";
        for (const Sample& sample : c.added) {
            if (sample.id != 0) {
                EXPECT_EQ(test::Lookup(database.samples, sample.id), sample);
                continue;
            }
            // Looks for the imported content under any id but 0, since the fresh id is chosen
            // while importing.
            bool found = false;
            for (const auto& [id, stored] : database.samples)
                found = found || (id != 0 && stored.value == sample.value && stored.material == sample.material);
            EXPECT_TRUE(found) << "expected the sample of id 0 under a fresh id";
            EXPECT_EQ(database.samples.count(0), 0u);
        }
        EXPECT_TRUE(HoldsInvariants(database));
    }
}

// ---------------------------------------------------------------------------------------------
// Identifiers

TEST(DatabaseGenerateID, UpperHalfIsTheCurrentSecond)
{
    const auto Now = [] {
        return uint64_t(std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count());
    };
    // The clock is read before and after the two draws, because a second may pass in between. The
    // ids must lie within that range, where a comparison with a single reading would fail now and
    // then.
    const uint64_t before = Now();
    const uint64_t first = Database::GenerateID();
    const uint64_t second = Database::GenerateID();
    const uint64_t after = Now();

    for (const uint64_t id : {first, second}) {
        EXPECT_GE(id >> 32, before) << "id 0x" << std::hex << id;
        EXPECT_LE(id >> 32, after) << "id 0x" << std::hex << id;
    }
    // The two ids are mostly drawn in the same second, so it is the lower half that has to tell
    // them apart.
    EXPECT_NE(first, second);
}

// Ids drawn within one second differ only in their random half, which can repeat. A recording
// passes over every id that is held (and 0) and never replaces an older sample.
std::vector<uint64_t> drawnIds;
// The position in `drawnIds`. Both live outside the test because the source of ids is passed as a
// plain function pointer, which can't capture anything; a test has to set both before use.
size_t nextDrawn = 0;
// Hands out the listed ids in order. When the list is used up it gives 0xfeed, which no sample
// here holds, so a search that draws too often ends with a wrong id that the checks show, instead
// of reading past the list.
uint64_t NextDrawnId()
{
    return nextDrawn < drawnIds.size() ? drawnIds[nextDrawn++] : 0xfeed;
}

TEST(DatabaseAddNewSample, TakesAnIdNoHeldSampleHas)
{
    Database database = Recorded({{0x1a, 9000, 3, "Gold"}, {0x2b, 5000, 2, "Iron"}});
    // Two held ids, 0, and a held id for the second time all come before the free one, so the
    // search has to go on after each kind of refusal.
    drawnIds = {0x1a, 0, 0x2b, 0x1a, 0x3c};
    nextDrawn = 0;
    StderrCapture capture;
    // The sample arrives with 0x2b, an id that Iron holds. That id must be ignored; used as it
    // stands, it would replace Iron.
    const uint64_t id = database.AddNewSample({0x2b, 6000, 2, "Tin"}, &NextDrawnId);
    EXPECT_EQ(id, 0x3cu) << "the first drawn id that is neither held nor 0";
    // Five ids were listed and five must have been drawn: fewer would mean one of the refused ids
    // was taken, more that 0x3c was passed over.
    EXPECT_EQ(nextDrawn, drawnIds.size()) << "every id drawn before it was passed over";
    EXPECT_EQ(test::Lookup(database.samples, 0x1a), (Sample{0x1a, 9000, 3, "Gold"})) << "an older sample was replaced";
    EXPECT_EQ(test::Lookup(database.samples, 0x2b), (Sample{0x2b, 5000, 2, "Iron"})) << "an older sample was replaced";
    EXPECT_EQ(test::Lookup(database.samples, 0x3c), (Sample{0x3c, 6000, 2, "Tin"}));
    EXPECT_EQ(capture.Text(), "Added new sample: 3c 6000 2 Tin\n");
    EXPECT_TRUE(HoldsInvariants(database));
}

// ---------------------------------------------------------------------------------------------
// Editing: a sample replaced, a material renamed or merged into another, a material erased

// The samples as sorted lines "id value quantity material".
std::vector<std::string> SortedLines(const Database& database)
{
    // Lines compare more simply than samples, and a difference shows in readable form. They sort
    // as text, which follows the ids here because all ids have two hex digits.
    std::vector<std::string> lines;
    for (const auto& [id, sample] : database.samples) {
        std::ostringstream line;
        line << sample;
        lines.push_back(line.str());
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(DatabaseEdits, ReplaceRenameMergeAndEraseKeepProfilesJournalAndLines)
{
    using Replacements = std::vector<Database::Replacement>;
    struct Case {
        const char* name;
        std::function<size_t(Database&)> act; // returns how many samples it reports changed
        size_t changed;
        std::vector<std::string> expected; // the samples after, sorted
        const char* said;                  // the diagnostic lines
    };
    // A replacement is a pair of before and after, and it applies only while the held sample still
    // equals `before`: with quantity 3 expected and 2 held, nothing happens. Where two samples
    // change, `said` is null and the lines stay unchecked.
    const Case cases[] = {
        {"an edit of value, quantity and material",
         [](Database& d) { return d.ReplaceSamples(Replacements{{{0x2b, 5000, 2, "Iron"}, {0x2b, 5200, 4, "Tin"}}}); },
         1, {"1a 9000 3 Quarz", "2b 5200 4 Tin", "3c 6000 2 Quarz", "4d 8000 2 Quartz"}, "Updated sample: 2b 5200 4 Tin\n"},
        {"an edit of a sample changed since is passed over",
         [](Database& d) { return d.ReplaceSamples(Replacements{{{0x2b, 5000, 3, "Iron"}, {0x2b, 5200, 4, "Tin"}}}); },
         0, {"1a 9000 3 Quarz", "2b 5000 2 Iron", "3c 6000 2 Quarz", "4d 8000 2 Quartz"}, ""},
        {"an edit of a sample removed since is passed over",
         [](Database& d) { return d.ReplaceSamples(Replacements{{{0x99, 5000, 2, "Iron"}, {0x99, 5200, 4, "Tin"}}}); },
         0, {"1a 9000 3 Quarz", "2b 5000 2 Iron", "3c 6000 2 Quarz", "4d 8000 2 Quartz"}, ""},
        {"an edit that changes nothing changes nothing",
         [](Database& d) { return d.ReplaceSamples(Replacements{{{0x2b, 5000, 2, "Iron"}, {0x2b, 5000, 2, "Iron"}}}); },
         0, {"1a 9000 3 Quarz", "2b 5000 2 Iron", "3c 6000 2 Quarz", "4d 8000 2 Quartz"}, ""},
        {"an edit may not move a sample to another id",
         [](Database& d) { return d.ReplaceSamples(Replacements{{{0x2b, 5000, 2, "Iron"}, {0x5e, 5000, 2, "Iron"}}}); },
         0, {"1a 9000 3 Quarz", "2b 5000 2 Iron", "3c 6000 2 Quarz", "4d 8000 2 Quartz"}, ""},
        {"a rename to a new name", [](Database& d) { return d.RenameMaterial("Iron", "Iron Ore").size(); }, 1,
         {"1a 9000 3 Quarz", "2b 5000 2 Iron Ore", "3c 6000 2 Quarz", "4d 8000 2 Quartz"},
         "Updated sample: 2b 5000 2 Iron Ore\n"},
        {"a rename onto a held name merges", [](Database& d) { return d.RenameMaterial("Quarz", "Quartz").size(); }, 2,
         {"1a 9000 3 Quartz", "2b 5000 2 Iron", "3c 6000 2 Quartz", "4d 8000 2 Quartz"}, nullptr},
        {"a rename onto itself", [](Database& d) { return d.RenameMaterial("Iron", "Iron").size(); }, 0,
         {"1a 9000 3 Quarz", "2b 5000 2 Iron", "3c 6000 2 Quarz", "4d 8000 2 Quartz"}, ""},
        {"a rename is exact about case", [](Database& d) { return d.RenameMaterial("quarz", "Quartz").size(); }, 0,
         {"1a 9000 3 Quarz", "2b 5000 2 Iron", "3c 6000 2 Quarz", "4d 8000 2 Quartz"}, ""},
        {"a material erased", [](Database& d) { return d.EraseMaterial("Quarz").size(); }, 2,
         {"2b 5000 2 Iron", "4d 8000 2 Quartz"}, nullptr},
        {"a material without samples", [](Database& d) { return d.EraseMaterial("Gold").size(); }, 0,
         {"1a 9000 3 Quarz", "2b 5000 2 Iron", "3c 6000 2 Quarz", "4d 8000 2 Quartz"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Quarz has two samples and Quartz one, so a rename of the first to the second has to
        // merge three samples into one profile.
        Database database =
            Recorded({{0x1a, 9000, 3, "Quarz"}, {0x2b, 5000, 2, "Iron"}, {0x3c, 6000, 2, "Quarz"}, {0x4d, 8000, 2, "Quartz"}});
        // As a load leaves it: the file's text kept and nothing changed since, so a checked build
        // also finds a change the journal missed.
        for (const auto& [id, sample] : database.samples)
            database.stored.samples.emplace_back(id, ContentFingerprint(sample));
        // Marks the fingerprints just listed as those of a kept text, one for each line in the
        // order of the samples.
        database.stored.textKept = true;
        // Recording the samples left notes in the journal. They have to go, or the comparison
        // below would skip those positions and prove nothing.
        database.ClearEdits();
        // Read after the preparation, so that only the change made by `act` can move the revision
        // away from it.
        const uint64_t revision = database.revision;
        StderrCapture capture;
        EXPECT_EQ(c.act(database), c.changed);
        EXPECT_EQ(SortedLines(database), c.expected);
        if (c.said) {
            EXPECT_EQ(capture.Text(), c.said);
        }
        EXPECT_EQ(database.revision != revision, c.changed > 0) << "a new revision exactly when something changed";
        EXPECT_TRUE(HoldsInvariants(database));
        // The journal names every position whose line the kept text no longer holds.
        std::vector<bool> noted(database.samples.size());
        // The journal may name positions that lie beyond the end after an erasure, so those are
        // passed over instead of being written outside `noted`.
        for (const size_t position : database.edits.positions)
            if (position < noted.size())
                noted[position] = true;
        // Compares only positions below `edits.low`; from there on the journal makes no claim that
        // a line is still in its place. The smaller of the two bounds keeps the index inside the
        // samples when some were erased.
        for (size_t position = 0; position < std::min(database.edits.low, database.samples.size()); ++position) {
            const Sample& sample = (database.samples.begin() + std::ptrdiff_t(position))->second;
            // A position the journal names, or any position when `all` is set, is already known to
            // need writing. Only a line without a note must still match the kept text.
            if (!database.edits.all && !noted[position]) {
                EXPECT_EQ(database.stored.samples[position].second, ContentFingerprint(sample))
                    << "line " << position + 1 << " changed without a note in the journal";
            }
        }
    }
}

// Undoing a rename is the reverse replacements; a sample another window changed meanwhile stays as
// that window left it.
TEST(DatabaseEdits, TheReverseOfARenameTakesBackOnlyWhatStillHoldsTheNewName)
{
    Database database = Recorded({{0x1a, 9000, 3, "Quarz"}, {0x3c, 6000, 2, "Quarz"}});
    StderrCapture quiet;
    // The rename returns the pairs it applied, which is all that is needed to take it back.
    const std::vector<Database::Replacement> renamed = database.RenameMaterial("Quarz", "Quartz");
    ASSERT_EQ(renamed.size(), 2u);
    // Stands for the other window: 3c keeps the new name but now has quantity 3, so it no longer
    // equals the `after` of the rename.
    database.AddSample({0x3c, 6000, 3, "Quartz"});
    // Swapping the two halves makes the undo an ordinary replacement, with the same check that the
    // held sample is the expected one.
    std::vector<Database::Replacement> back;
    for (const Database::Replacement& r : renamed)
        back.push_back({r.after, r.before});
    // 1a still holds what the rename wrote and goes back to Quarz. 3c was expected with quantity 2
    // and is held with 3, so it is passed over.
    EXPECT_EQ(database.ReplaceSamples(back), 1u);
    EXPECT_EQ(SortedLines(database), (std::vector<std::string>{"1a 9000 3 Quarz", "3c 6000 3 Quartz"}));
    EXPECT_TRUE(HoldsInvariants(database));
}

// ---------------------------------------------------------------------------------------------
// Revision and the rules every change keeps

// Every change gives a number no earlier state had, of this database or of another; what changes
// nothing keeps it.
TEST(DatabaseRevision, EveryChangeTakesANewNumber)
{
    // The steps run one after another on the same database, and several rely on what an earlier
    // one left, so their order can't be changed freely.
    struct Step {
        const char* name;
        std::function<void(Database&)> act;
        bool changes;
    };
    const Sample tin{0x3c, 6000, 2, "Tin"};
    // Most changes are followed by the same call once more, when there is nothing left to do. The
    // second ReplaceSamples fails for another reason: it expects quantity 3, but the step before
    // made it 4. RecalculateProfiles takes a new number even though the database is empty by then.
    const Step steps[] = {
        {"AddSample of a new id", [](Database& d) { d.AddSample({0x1a, 9000, 3, "Gold"}); }, true},
        {"AddSample replacing", [](Database& d) { d.AddSample({0x1a, 9000, 3, "Iron"}); }, true},
        {"AddNewSample", [](Database& d) { d.AddNewSample({0, 5000, 2, "Iron"}); }, true},
        {"RestoreSamples", [&](Database& d) { d.RestoreSamples(std::vector<Sample>{tin}); }, true},
        {"RestoreSamples of a held id", [&](Database& d) { d.RestoreSamples(std::vector<Sample>{tin}); }, false},
        {"DeleteSamples", [](Database& d) { d.DeleteSamples(std::vector<uint64_t>{0x3c, 0x99}); }, true},
        {"DeleteSamples of no held id", [](Database& d) { d.DeleteSamples(std::vector<uint64_t>{0x3c}); }, false},
        {"Import of a new id", [](Database& d) { d.Import("4d 7000 7 Zinc\n"); }, true},
        {"Import of known ids", [](Database& d) { d.Import("4d 7000 7 Zinc\n"); }, false},
        {"DeleteSample", [](Database& d) { d.DeleteSample(0x4d); }, true},
        {"DeleteSample of no held id", [](Database& d) { d.DeleteSample(0x4d); }, false},
        {"ReplaceSamples", [](Database& d) { d.ReplaceSamples(std::vector<Database::Replacement>{
                                                 {{0x1a, 9000, 3, "Iron"}, {0x1a, 9000, 4, "Iron"}}}); }, true},
        {"ReplaceSamples of a changed sample", [](Database& d) { d.ReplaceSamples(std::vector<Database::Replacement>{
                                                 {{0x1a, 9000, 3, "Iron"}, {0x1a, 9000, 5, "Iron"}}}); }, false},
        {"RenameMaterial", [](Database& d) { d.RenameMaterial("Iron", "Steel"); }, true},
        {"RenameMaterial of no sample", [](Database& d) { d.RenameMaterial("Iron", "Steel"); }, false},
        {"EraseMaterial", [](Database& d) { d.EraseMaterial("Steel"); }, true},
        {"EraseMaterial of no sample", [](Database& d) { d.EraseMaterial("Steel"); }, false},
        {"RecalculateProfiles", [](Database& d) { d.RecalculateProfiles(); }, true},
    };
    StderrCapture silence;
    Database database;
    Database other;
    // The first step below adds this very sample to `database`. Equal content in two databases
    // must still have different revisions, or a cache could take one for the other.
    other.AddSample({0x1a, 9000, 3, "Gold"});
    std::vector<uint64_t> seen{database.revision, other.revision};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const uint64_t before = database.revision;
        step.act(database);
        if (!step.changes) {
            EXPECT_EQ(database.revision, before) << "nothing changed, yet the revision did";
            continue;
        }
        // Compared with every number seen so far, not only the last one, so a return to an earlier
        // revision is found too.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), database.revision), 0)
            << "revision " << database.revision << " was seen before";
        seen.push_back(database.revision);
    }
}

// In checked builds a write that went around the operations stops the program at the next
// operation, naming the rule it broke.
TEST(DatabaseRules, AWriteAroundTheOperationsIsCaughtAtTheNextOne)
{
    // Without the checks the write would go unnoticed, the process would not stop and the death
    // test would fail, so the test is skipped.
    if (!Database::checksRules)
        GTEST_SKIP() << "this build does not check the rules";
    // In this style gtest starts the test program afresh for the child process instead of only
    // forking it, which also works when other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::function<void(Database&)> around; // the write that goes around the operations
        const char* broken;                    // what the message names
    };
    // In the first case Gold, Iron and Tin have profiles but Zinc was placed without one, hence 3
    // for 4. In the second the value 12000 over quantity 3 makes a unit of 4000, while the profile
    // still has the total 3000.
    const Case cases[] = {
        {"a sample placed without its profile",
         [](Database& d) { d.samples.emplace(0x5e, Sample{0x5e, 4000, 1, "Zinc"}); }, "3 profiles for 4 materials"},
        {"a sample's content changed in place", [](Database& d) { d.samples.begin()->second.value = 12000; },
         "profile \"Gold\" counts 1 with total 3000"},
        {"a sample erased without a note in the journal",
         [](Database& d) {
             d.samples.erase(d.samples.begin());
             // Brings the profiles in line with the samples again, so the rule about profiles
             // holds and only the comparison with the kept text can find the erasure.
             d.RecalculateProfiles();
         },
         "line 1 of the kept text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The block runs in a child process that has to die, and its stderr is matched against
        // `broken` as a regular expression. The database is built inside because nothing the child
        // does reaches this process.
        EXPECT_DEATH(
            {
                Database database = Recorded({{0x1a, 9000, 3, "Gold"}, {0x2b, 5000, 2, "Iron"}});
                // As a load of a file the writer made leaves it: the text kept, nothing changed since.
                for (const auto& [id, sample] : database.samples)
                    database.stored.samples.emplace_back(id, ContentFingerprint(sample));
                database.stored.textKept = true;
                database.ClearEdits();
                c.around(database);
                database.AddSample({0x3c, 6000, 2, "Tin"});
            },
            c.broken);
    }
}

// ---------------------------------------------------------------------------------------------
// Name search

// 901500 is 300.5 units of Gold at 3000: the half rounds away from zero, to 301, not to the even 300.
TEST(DatabasePredict, AHalfUnitRoundsAwayFromZero)
{
    // 301 units make 903000 and leave 0.166 %, within the limit of 0.2 %. 300 units would be
    // within it too, so Gold is named either way and only the quantity shows how the half was
    // rounded.
    const Database gold = Recorded({{1, 3000, 1, "Gold"}});
    ExpectPrediction(gold, {901500, 301, "Gold", 1500.0 / 903000.0});
}

TEST(DatabaseMatchMaterialPrefix, FindsTheFirstCaseInsensitiveMatch)
{
    const Database goldIron = Recorded({{1, 9000, 3, "Gold"}, {2, 5000, 2, "Iron"}});
    // Both names begin with "gold", so the answer depends on which the map meets first; the table
    // reads that name from the map.
    const Database goldGoldite = Recorded({{1, 9000, 3, "Goldite"}, {2, 9000, 3, "Gold"}});
    const Database accented = Recorded({{1, 9000, 3, "\xC3\x89meraude"}});
    const Database goldZinc = Recorded({{1, 9000, 3, "Gold"}, {2, 4000, 1, "Zinc"}, {3, 7000, 1, "Aluminium"}});
    const Database empty;
    // A longer name met before the exact one in iteration order is the first match, and wins.
    Database longerFirst;
    // Tries one longer name after another until the map puts it before Gold, because the order
    // depends on the hash function of the library.
    for (const char* longer : {"Goldite", "Golden", "Gold Ore", "Goldstone", "Goldfield", "Gold2", "Golds"}) {
        longerFirst = Recorded({{1, 9000, 3, "Gold"}, {2, 9000, 3, longer}});
        if (longerFirst.profiles.begin()->first != "Gold")
            break;
    }
    // If Gold came first in every pair, the case with `longerFirst` would no longer show that a
    // longer name can win, so the test fails here instead of passing for nothing.
    ASSERT_NE(longerFirst.profiles.begin()->first, "Gold") << "no pair put the longer name first";

    // Points to one of the databases above, which all live until the test ends. `expected` is a
    // string of its own because some of the names are known only when the test runs.
    struct Case {
        const Database* database;
        const char* prefix;
        std::string expected;
    };
    // An empty prefix fits every name and gives the first profile, or nothing without profiles.
    // Only ASCII letters fold: the small accented letter at the end does not find the capital one.
    // "@" and "[" are the neighbours of A and Z in ASCII, where a fold with a wrong bound would go
    // astray.
    const Case cases[] = {
        {&goldIron, "go", "Gold"},
        {&goldIron, "GO", "Gold"},
        {&goldIron, "gold", "Gold"},
        {&goldIron, "iR", "Iron"},
        {&goldIron, "x", ""},
        {&goldIron, "Golden", ""},
        {&goldIron, "", goldIron.profiles.begin()->first},
        {&empty, "", ""},
        {&empty, "go", ""},
        {&goldGoldite, "gold", goldGoldite.profiles.begin()->first},
        {&longerFirst, "gold", longerFirst.profiles.begin()->first},
        {&goldGoldite, "goldi", "Goldite"},
        {&accented, "\xC3\x89m", "\xC3\x89meraude"},
        // The ends of the alphabet fold too.
        {&goldZinc, "z", "Zinc"},
        {&goldZinc, "Z", "Zinc"},
        {&goldZinc, "zI", "Zinc"},
        {&goldZinc, "a", "Aluminium"},
        {&goldZinc, "[", ""},
        {&goldZinc, "@", ""},
        {&accented, "\xC3\xA9meraude", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("prefix \"") + c.prefix + "\"");
        EXPECT_EQ(c.database->MatchMaterialPrefix(c.prefix), c.expected);
    }
}

// ---------------------------------------------------------------------------------------------
// Text form

TEST(DatabaseTextForm, WritesAndReadsBack)
{
    struct Case {
        Sample sample;
        const char* text;
    };
    // Ids are unsigned 64-bit in lower-case hex, the other two numbers signed 32-bit, here with
    // both ends of their ranges. An empty material still leaves the blank after the quantity.
    const Case cases[] = {
        {{0x1a, 9000, 3, "Gold Ore"}, "1a 9000 3 Gold Ore"},
        {{0, 1, 1, "X"}, "0 1 1 X"},
        {{0xabcdef, -9000, -3, "Iron"}, "abcdef -9000 -3 Iron"},
        {{0x1a, 9000, 3, ""}, "1a 9000 3 "},
        {{uint64Max, int32Min, int32Max, "Edge"}, "ffffffffffffffff -2147483648 2147483647 Edge"},
        {{1, int32Max, int32Min, "Edge"}, "1 2147483647 -2147483648 Edge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.sample));
        // Starting in hex shows the value is switched back; the trailing number shows it stays decimal.
        std::ostringstream out;
        out << std::hex << c.sample << '|' << 255;
        EXPECT_EQ(out.str(), std::string(c.text) + "|255");

        std::istringstream in(c.text);
        // Filled with other values, so a field that the read leaves alone shows up in the
        // comparison.
        Sample back{99, 99, 99, "stale"};
        EXPECT_TRUE(in >> back) << "reading \"" << c.text << "\" failed";
        EXPECT_EQ(back, c.sample);
    }
}

TEST(DatabaseTextForm, ReadsRawText)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<Sample> expected;
        bool endsAtEof; // false when the read stops on text it rejects
    };
    // Line breaks count as blanks between the numbers, so a quantity may stand on the next line,
    // but after the quantity the line ends the material, even an empty one. A number outside its
    // range fails the read and is not cut down: 2147483648 is one more than a value can hold.
    const Case cases[] = {
        {"inner spaces", "1a 9000 3 Gold Ore\n", {{0x1a, 9000, 3, "Gold Ore"}}, true},
        {"leading blanks dropped", "1a 9000 3   \tGold\n", {{0x1a, 9000, 3, "Gold"}}, true},
        {"CR before the line feed ends the line", "1a 9000 3 Gold\r\n", {{0x1a, 9000, 3, "Gold"}}, true},
        {"CR inside a material ends its line", "1a 9000 3 Go\rld\n", {{0x1a, 9000, 3, "Go"}}, false},
        {"lone CRs end lines", "1a 9000 3 Gold\r1b 5000 2 Iron\r\r1c 1 1 Tin", {{0x1a, 9000, 3, "Gold"}, {0x1b, 5000, 2, "Iron"}, {0x1c, 1, 1, "Tin"}}, true},
        {"control character in a material", "1a 9000 3 Go\x01ld\n", {}, false},
        {"tab inside a material", "1a 9000 3 Gold\tOre\n", {}, false},
        {"DEL in a material", "1a 9000 3 Gold\x7f\n", {}, false},
        {"name at the limit", "1a 9000 3 " + std::string(materialLimit, 'N') + "\n",
         {{0x1a, 9000, 3, std::string(materialLimit, 'N')}}, true},
        {"name past the limit", "1a 9000 3 " + std::string(materialLimit + 1, 'N') + "\n", {}, false},
        // A save writes the material before a line feed, which would take a trailing CR away.
        {"CRs at the end of a line all end it", "1a 9000 3 Gold\r\r\n2b 1 1 Tin\r\r", {{0x1a, 9000, 3, "Gold"}, {0x2b, 1, 1, "Tin"}}, true},
        {"CR alone is no material", "1a 9000 3 \r\n", {{0x1a, 9000, 3, ""}}, true},
        {"empty material, next line its own",
         "1a 9000 3 \n1b 5000 2 Iron\n",
         {{0x1a, 9000, 3, ""}, {0x1b, 5000, 2, "Iron"}},
         true},
        {"upper-case hex", "1A 9000 3 Gold\nABCDEF 1 1 X\n", {{0x1a, 9000, 3, "Gold"}, {0xabcdef, 1, 1, "X"}}, true},
        {"0x prefix", "0x1a 9000 3 Gold\n", {{0x1a, 9000, 3, "Gold"}}, true},
        {"negative numbers", "1a -9000 -3 Gold\n", {{0x1a, -9000, -3, "Gold"}}, true},
        {"stray character after quantity", "1a 9000 3g Gold\n", {{0x1a, 9000, 3, "g Gold"}}, true},
        {"quantity from the next line", "1a 9000\n3 Gold\n", {{0x1a, 9000, 3, "Gold"}}, true},
        {"no final line feed", "1a 9000 3 Gold", {{0x1a, 9000, 3, "Gold"}}, true},
        {"ends after the quantity's space", "1a 9000 3 ", {{0x1a, 9000, 3, ""}}, true},
        {"blank lines skipped",
         "\n\n1a 9000 3 Gold\n\n \r\n\t\n1b 5000 2 Iron\n\n",
         {{0x1a, 9000, 3, "Gold"}, {0x1b, 5000, 2, "Iron"}},
         true},
        {"missing quantity, next line not a digit", "1a 9000\nGold\n", {}, false},
        {"value above 32 bits", "1a 2147483648 3 Gold\n", {}, false},
        {"value below 32 bits", "1a -2147483649 3 Gold\n", {}, false},
        {"quantity above 32 bits", "1a 9000 2147483648 Gold\n", {}, false},
        {"id above 64 bits", "10000000000000000 9000 3 Gold\n", {}, false},
        {"non-hex id", "g1 9000 3 Gold\n", {}, false},
        {"good line then a bad one", "1a 9000 3 Gold\ng1 9000 3 Gold\n", {{0x1a, 9000, 3, "Gold"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + ::testing::PrintToString(std::string(c.text)));
        std::istringstream in(c.text);
        std::vector<Sample> read;
        // One object for every read: each read must overwrite all four fields.
        Sample sample{99, 99, 99, "stale"};
        // A failed read ends the loop, and its sample is not kept. The stream's end flag then
        // tells whether the text was used up or something in it was rejected.
        while (in >> sample)
            read.push_back(sample);
        EXPECT_EQ(read, c.expected);
        EXPECT_EQ(in.eof(), c.endsAtEof) << "expected the reading to stop "
                                         << (c.endsAtEof ? "at the end of the text" : "on rejected text");
        // The id is read in hex. If the stream stayed in hex, the caller's next number would be
        // misread: 10 would become 16.
        EXPECT_EQ(in.flags() & std::ios::basefield, std::ios::dec) << "the stream was not left in decimal";
    }
}

// The stream-free reader used by the loader must agree with operator>> on every text: the same
// samples, the same success or failure, and the same position where each read ends or stops.
TEST(DatabaseTextForm, FastReaderAgreesWithTheStreamReader)
{
    // One text holds a zero byte and is built with its length, since a plain literal would end
    // there. Two others are split into two literals because a hex escape takes in all the hex
    // digits that follow it, so "9" or "b0" next to it would change the byte.
    const std::string texts[] = {
        "1a 9000 3 Gold Ore\n",
        "",
        "\n\n \t\r\n",
        "\n\n1a 9000 3 Gold\n\n \r\n\t\n1b 5000 2 Iron\n\n",
        "1a 9000\n3 Gold\n",
        "1a\n9000\n3\nGold\n",
        "1a 9000\nGold\n",
        "1a 9000 3g Gold\n",
        "1a 9000 3 \n1b 5000 2 Iron\n",
        "1a 9000 3 ",
        "1a 9000 3",
        "1a 9000 3\n",
        "1a 9000",
        "1a",
        "1a 9000 3 Gold\r\n",
        "1a 9000 3 \r\n",
        "1a 9000 3 \t\v\f Gold \t\n",
        "0x1a 9000 3 Gold\n",
        "0X1A 9000 3 Gold\n",
        "0x 9000 3 Gold\n",
        "0xg 9000 3 Gold\n",
        "00x1a 9000 3 Gold\n",
        "0 9000 3 Gold\n",
        "000 9000 3 Gold\n",
        "-1 9000 3 Gold\n",
        "+1a 9000 3 Gold\n",
        "-0x1a 9000 3 Gold\n",
        "- 9000 3 Gold\n",
        "-",
        "ABCDEF 1 1 X\n",
        "ffffffffffffffff 1 1 X\n",
        "10000000000000000 1 1 X\n",
        "-ffffffffffffffff 1 1 X\n",
        "1a 2147483647 -2147483648 Edge\n",
        "1a 2147483648 3 Gold\n",
        "1a -2147483649 3 Gold\n",
        "1a 9000 2147483648 Gold\n",
        "1a 99999999999999999999999 3 Gold\n",
        "1a +9000 +3 Gold\n",
        "1a 0009000 0x3 Gold\n",
        "1a 9000 -0 Gold\n",
        "1a 9.5 3 Gold\n",
        "1a 9000 3.5 Gold\n",
        "1a 9000 3 Gold\n1a 8000 4 Iron",
        "1a 9000 3 Gold\ng1 9000 3 Gold\n",
        "g1 9000 3 Gold\n",
        "?\n1 10 2 A\n",
        "1 10 2 A\n2 20\n\n",
        "1 10 2 A\n2 20 4",
        "1 10 2 A\n2 20 4 ",
        "1a 9000 3 \xC3\x89meraude\n",
        std::string("1a 9000 3 Nul\0Byte\n", 20),
        "  \t1a   9000\t\t3   Gold  Ore  \n",
        "1a 9000 3 Gold\r1b 5000 2 Iron\r",
        "1a 9000 3 Gold\r\r\n1b 5000 2 Iron\r\n\r",
        "1a 9000 3 \r1b 5000 2 Iron",
        "1a 9000 3 Go\x01ld\n1b 5000 2 Iron\n",
        "1a 9000 3 Gold \x0b\n",
        "1a 9000 3 \x7f\n",
        "1a 9000 3 " + std::string(materialLimit, 'N'),
        "1a 9000 3 " + std::string(materialLimit, 'N') + "\r\n",
        "1a 9000 3 " + std::string(materialLimit, 'N') + "\x01",
        "1a 9000 3 " + std::string(materialLimit + 1, 'N'),
        "1a 9000 3 " + std::string(materialLimit, 'N') + " N\n",
        // Lines as the writer makes them, and each way of missing that form by one byte.
        "1a 9000 3 " + std::string(materialLimit, 'N') + "\n",
        "1a 9000 3 " + std::string(materialLimit + 1, 'N') + "\n",
        "123456789abcdef0 999999999 -999999999 Nine digits\n",
        "123456789abcdef01 9000 3 Gold\n",
        // Sixteen digits, read eight at a time, and each byte next to the digits' ranges among them.
        "fedcba9876543210 1 1 X\nf0e1d2c3b4a59687 1 1 X\n1000000000000001 1 1 X\n",
        "123456789abcdeF0 1 1 X\n",
        "123456789abcde/0 1 1 X\n",
        "1234567:9abcdef0 1 1 X\n",
        "123456789abcde`0 1 1 X\n",
        "12345678g9abcdef 1 1 X\n",
        "1234567\xb8" "9abcdef 1 1 X\n",
        "123456789abcdef\xb0 1 1 X\n",
        "1a 1000000000 3 Gold\n1b -2147483648 -1000000000 Iron\n",
        "1a -0 -5 Gold\n1b 5 -0 \n",
        "1a  9000 3 Gold\n1a 9000  3 Gold\n1a 9000 3  Gold\n1a 9000 3\tGold\n",
        "1a 9000 3 \tGold\n1a 9000 3 \x0bGold\n1a 9000 3 \rGold\n",
        "1a 9000 3 \xff\x80\xa0\xc0\xe0 x\n1a 9000 3 Abcdefgh\r\n",
        "1a 9000 3 Gold\n0 9000 3 Gold\n-1a 9000 3 Gold\n1a -9000 -3 Gold",
        // A control byte ends the reading wherever it lies among the eight bytes looked at at once.
        "1a 9000 3 Gold Ore\x01 and more text after it\n",
        "1a 9000 3 Abcdefg\x1f and more text after it\n",
        "1a 9000 3 Abcdefghij\x7fk and more text after it\n",
        "1a 9000 3 \x7f\x7f and more text after it\n",
        "1a 9000 3 Abcdefghijklmno\x1e and more text after it\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(::testing::PrintToString(text));
        std::istringstream stream(text);
        size_t at = 0;
        for (int read = 0;; ++read) {
            SCOPED_TRACE("read " + std::to_string(read));
            // Both targets start with the same stale content, so a field that only one reader
            // fills makes the samples differ.
            Sample expected{99, 99, 99, "stale"};
            Sample actual{99, 99, 99, "stale"};
            const bool streamOk = bool(stream >> expected);
            // Read before the flags are cleared, since it decides below whether this was the last
            // read.
            const bool streamEof = stream.eof();
            // tellg gives -1 on a stream in a failed state, and reaching the end would also spoil
            // it. Clearing the flags first gives the true position, after failed reads too.
            stream.clear();
            const auto streamAt = size_t(std::streamoff(stream.tellg()));
            // Reads from offset `at` in the whole text, and `end` is an offset in the same text,
            // so it can be compared directly with the stream's position.
            const SampleRead fast = ReadSampleText(text, at, actual);
            ASSERT_EQ(fast.ok, streamOk);
            EXPECT_EQ(fast.end, streamAt) << "the reads end at different places";
            // After a failed read only the result and the position have to agree, and both were
            // compared already. The samples are not compared, since a failed read promises nothing
            // about their content.
            if (!streamOk)
                break;
            EXPECT_EQ(actual, expected);
            // A good read that met the end of the text is the last one the loader makes.
            if (streamEof) {
                EXPECT_EQ(fast.end, text.size());
                break;
            }
            // The next read begins where this one ended, as it does for the stream, so both
            // readers stay at the same place through the text.
            at = fast.end;
        }
    }
}

TEST(DatabaseTextForm, FastWriterAgreesWithTheStreamWriter)
{
    // Covers zero in all three numbers, both ends of the 32-bit range, an id with its top bit set,
    // and a material with blanks and a carriage return at its ends, which a writer must pass on
    // untrimmed.
    const Sample samples[] = {
        {0, 0, 0, ""},
        {0x1a, 9000, 3, "Gold Ore"},
        {uint64Max, int32Min, int32Max, "Edge"},
        {1, int32Max, int32Min, " leading and trailing \r"},
        {0x8000000000000000ull, -1, -10, "\xC3\x89meraude"},
    };
    for (const Sample& sample : samples) {
        std::ostringstream stream;
        stream << sample;
        // Text that is there already must stay in front, which shows that the writer appends and
        // does not start the string anew.
        std::string fast = "prefix ";
        test::AppendSampleText(fast, sample);
        EXPECT_EQ(fast, "prefix " + stream.str());
    }
}

// ---------------------------------------------------------------------------------------------
// Degenerate inputs: each must stay clear of undefined behaviour.

TEST(DatabaseDegenerate, QuantityZeroMakesInfiniteMeans)
{
    const Database database = Recorded({{1, 9000, 0, "Void"}});
    ASSERT_TRUE(std::isinf(database.profiles.at("Void").total));
    ASSERT_TRUE(std::isinf(database.unitValueSum));
    // The only profile is infinite and can't be chosen. The mean is infinite too, and 9000 divided
    // by it is 0, so the estimate is 0 units.
    ExpectPrediction(database, {9000, 0, "Unknown", 0.002});
    ExpectPrediction(database, {int32Max, 0, "Unknown", 0.002});
}

TEST(DatabaseDegenerate, ZeroRoundedUnitIsPassedOver)
{
    // Unit 0.2 rounds to 0; the database mean 0.2 still sizes the Unknown quantity.
    const Database database = Recorded({{1, 1, 5, "Dust"}});
    ExpectPrediction(database, {3000, 15000, "Unknown", 0.002});
    ExpectPrediction(database, {0, 0, "Unknown", 0.002});
    // Five units of a unit that rounds to 0 make 0, and 3000 off a product of 0 is infinitely far,
    // not a match.
    EXPECT_FLOAT_EQ(database.GetError(3000, 5, "Dust"), std::numeric_limits<float>::infinity());

    // Beside a usable profile it does not get in the way.
    const Database mixed = Recorded({{1, 1, 5, "Dust"}, {2, 9000, 3, "Gold"}});
    EXPECT_EQ(mixed.Predict(12000).material, "Gold");
}

TEST(DatabaseDegenerate, MinimumValueOverMinusOneDoesNotOverflow)
{
    // The unit is 1 / -1 = -1, the one divisor for which a quotient of two 32-bit numbers can
    // leave the 32-bit range.
    const Database database = Recorded({{1, 1, -1, "Anti"}});
    ASSERT_EQ(RoundedUnitOf(database, "Anti"), -1);
    // INT32_MIN / -1 has no 32-bit quotient, for the profile nor for the Unknown quantity.
    ExpectPrediction(database, {int32Min, 0, "Unknown", 0.002});
    // One more than the minimum just fits: -2147483647 / -1 is 2147483647, the largest quantity
    // there is, and the fit is exact.
    ExpectPrediction(database, {int32Min + 1, int32Max, "Anti", 0.0});
}

TEST(DatabaseDegenerate, GetErrorOnANonFiniteMeanIsNaN)
{
    // The means are infinity for 9000 / 0 and NaN for 0 / 0. Neither has a rounded whole-number
    // unit to measure against, and converting them to an integer would be undefined.
    const Database database = Recorded({{1, 9000, 0, "Void"}, {2, 0, 0, "Nothing"}});
    EXPECT_TRUE(std::isnan(database.GetError(9000, 3, "Void"))) << database.GetError(9000, 3, "Void");
    EXPECT_TRUE(std::isnan(database.GetError(9000, 3, "Nothing"))) << database.GetError(9000, 3, "Nothing");
}

TEST(DatabaseDegenerate, GetErrorUsesTheExactProductBeyond32Bits)
{
    const Database database = Recorded({{1, 9000, 3, "Gold"}});
    // 3000 x 1000000 = 3e9 does not fit 32 bits; a wrapped product would give a negative error.
    const float expected = float(3000000000LL - int32Max) / 3e9f;
    // The distance is 3000000000 - 2147483647 = 852516353, which over the product is about 0.284.
    EXPECT_FLOAT_EQ(database.GetError(int32Max, 1000000, "Gold"), expected);
    // The error is divided by the signed product, so a negative quantity of a positive unit gives
    // about -0.284.
    EXPECT_FLOAT_EQ(database.GetError(int32Min, -1000000, "Gold"), float(3000000000LL + int32Min) / -3e9f);
}

TEST(DatabaseDegenerate, PredictAtTheIntegerLimits)
{
    struct Case {
        const char* name;
        std::vector<Sample> samples;
        int32_t maxQuantity; // for INT32_MAX
        int32_t minQuantity; // for INT32_MIN
    };
    // Without samples 2147483647 / 4000 = 536870.9 rounds to 536871. A mean of 0 or NaN gives no
    // usable quotient, and a mean near 0 gives one of about 4.6e18, far beyond 32 bits; the
    // quantity is then 0. An infinite mean makes the quotient itself 0.
    const Case cases[] = {
        {"empty", {}, 536871, -536871},
        {"mean 0", {{1, 0, 5, "Null"}}, 0, 0},
        {"mean NaN", {{1, 0, 0, "Nothing"}}, 0, 0},
        {"mean near 0", {{1, 1, int32Max, "Trace"}}, 0, 0},
        {"mean infinite", {{1, -1, 0, "Void"}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Database database = Recorded(c.samples);
        ExpectPrediction(database, {int32Max, c.maxQuantity, "Unknown", 0.002});
        ExpectPrediction(database, {int32Min, c.minQuantity, "Unknown", 0.002});
    }
}

// ---------------------------------------------------------------------------------------------
// Exact sums: profiles follow deletions and replacements by subtraction, with a rebuild's bits.

TEST(ExactSum, RoundsTheExactSumOnceWhateverTheOrder)
{
    // The double nearest to 1/3, slightly below it. The exact sums below are sums of such rounded
    // units, not of the true fractions.
    const double third = 1.0 / 3.0;
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> units; // value, quantity
        double expected;
    };
    // In the fourth case 2^31 and -2^31 cancel and exactly the third must remain. In the fifth
    // 2^31 - 2^-31 is nearer to 2^31 than to the double below it, so the small part disappears
    // only in the final rounding.
    const Case cases[] = {
        {"nothing", {}, 0.0},
        {"whole numbers", {{9000, 3}, {6000, 2}, {-4000, 1}}, 2000.0},
        // 3 x double(1/3) is 1 - 2^-54, halfway between 1 - 2^-53 and 1: the tie goes to the even 1.
        {"a tie rounds to even", {{1, 3}, {1, 3}, {1, 3}}, 1.0},
        // Added in this order a double keeps only 2^-22 of the third beside 2^31.
        {"cancellation keeps every bit", {{int32Min, -1}, {1, 3}, {int32Min, 1}}, third},
        {"the smallest beside the largest", {{int32Min, -1}, {1, int32Min}}, 2147483648.0},
        {"negative", {{-1, 3}, {-2, 3}}, -1.0},
        {"an infinity", {{9000, 0}, {3000, 1}}, std::numeric_limits<double>::infinity()},
        {"infinities of both signs", {{9000, 0}, {-9000, 0}}, std::numeric_limits<double>::quiet_NaN()},
        {"zero over zero", {{0, 0}, {3000, 1}}, std::numeric_limits<double>::quiet_NaN()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because the permutations reorder the list in place and the table is const.
        std::vector<std::pair<int32_t, int32_t>> units = c.units;
        // next_permutation goes through all orders only when it starts from the sorted one. The
        // body runs before the first call, so the empty case is tested once as well.
        std::sort(units.begin(), units.end());
        do {
            ExactSum sum;
            for (const auto& [value, quantity] : units)
                sum.Add(value, quantity);
            // Summed in two parts and the parts added: the same exact sum.
            ExactSum head;
            // The first half of the units goes into `head` and the rest into `tail`; of three
            // units that is one and two. Over all orders many different splits are added up.
            ExactSum tail;
            for (size_t i = 0; i < units.size(); ++i)
                (i < units.size() / 2 ? head : tail).Add(units[i].first, units[i].second);
            head += tail;
            EXPECT_TRUE(head == sum) << "the sum of the two parts differs from the sum of the whole";
            // NaN is unequal to itself and has many bit patterns, so it is tested for by kind. All
            // other results must agree in every bit, which also tells 0 from -0.
            if (std::isnan(c.expected))
                EXPECT_TRUE(std::isnan(sum.Value())) << "expected NaN, got " << sum.Value();
            else
                EXPECT_EQ(std::bit_cast<uint64_t>(sum.Value()), std::bit_cast<uint64_t>(c.expected))
                    << "expected " << c.expected << ", got " << sum.Value();
        } while (std::next_permutation(units.begin(), units.end()));
    }

    // Whatever is added and taken out again leaves the sum as it was, infinities included.
    ExactSum sum;
    sum.Add(1, 3);
    // Kept to compare the whole state, not only the rounded value, which could agree while a tiny
    // remainder was left inside.
    const ExactSum justAThird = sum;
    // An infinite unit, the largest, one without a finite binary form, 0 / 0 and a tiny negative
    // one. In plain doubles the first and the fourth would leave NaN behind for good.
    const std::pair<int32_t, int32_t> passing[] = {{9000, 0}, {int32Min, -1}, {1, 7}, {0, 0}, {-5, int32Max}};
    for (const auto& [value, quantity] : passing) {
        sum.Add(value, quantity);
        sum.Subtract(value, quantity);
        EXPECT_TRUE(sum == justAThird) << value << " / " << quantity << " did not come out again";
    }
    EXPECT_EQ(sum.Value(), third);
}

// A random run of every kind of change leaves profiles and sum with the bits a database built from
// the remaining samples in another order has, and the trail names every sample that changed.
TEST(DatabaseProfiles, IncrementalChangesEqualARebuildAndTheTrailFollowsThem)
{
    StderrCapture silence;
    // The fixed seed gives the same run each time, so a failure named by its step can be repeated.
    std::mt19937 random(30);
    const std::vector<std::string> names{"Gold", "Iron", "Tin", "Void"};
    // Values run from -1000 to 18999 and quantities from 0 to 6, so negative, zero, infinite and
    // NaN units all occur. With four names the materials change often and their profiles come and
    // go.
    const auto draw = [&](uint64_t id) {
        const int32_t quantity = int32_t(random() % 7); // 0 now and then: infinite units come and go
        return Sample{id, int32_t(random() % 20000) - 1000, quantity, names[random() % names.size()]};
    };
    Database database;
    // What a cache following the trail from the start knows: each id's material.
    std::unordered_map<uint64_t, std::string> followed;
    // The revision up to which `followed` is current. Both start from the empty database.
    uint64_t seen = database.revision;
    for (int step = 0; step < 3000; ++step) {
        // 3000 steps over some 300 ids make the same ids come up again and again, so additions,
        // replacements, deletions and calls that find nothing all take place.
        const uint64_t id = 1 + random() % 300;
        switch (random() % 6) {
        case 0:
        case 1: database.AddSample(draw(id)); break;
        case 2: database.DeleteSample(id); break;
        case 3: database.DeleteSamples(std::vector<uint64_t>{id, id + 1, id + 2}); break;
        case 4: database.RestoreSamples(std::vector<Sample>{draw(id), draw(id + 7)}); break;
        default:
            // The sample as it is held serves as `before`, or the replacement would be passed
            // over. The drawn one keeps the id, since a replacement may not change it.
            if (const auto held = database.samples.find(id); held != database.samples.end())
                database.ReplaceSamples(std::vector<Database::Replacement>{{held->second, draw(id)}});
            break;
        }
        // Asked after every step, as a cache would, including steps that changed nothing. No value
        // at all would mean the changes since `seen` can no longer be told.
        const std::optional<std::span<const Database::Touch>> touched = database.TouchedSince(seen);
        ASSERT_TRUE(touched) << "the trail lost revision " << seen << " at step " << step;
        for (const Database::Touch& touch : *touched) {
            const auto known = followed.find(touch.id);
            // `before` is the material the id had, and it is empty when the id was not held. It
            // must agree with what was followed so far, or a change was left out of the trail.
            ASSERT_EQ(known != followed.end(), touch.before.has_value()) << "id " << touch.id << " at step " << step;
            if (known != followed.end()) {
                ASSERT_EQ(known->second, *touch.before) << "id " << touch.id << " at step " << step;
                // The old entry goes first and is set again only if the sample is still held, so a
                // deletion needs no handling of its own.
                followed.erase(known);
            }
            // The trail gives only the material from before; the present one comes from the
            // samples. That works because no step names an id twice, so what is held now is what
            // the touch left.
            if (const auto now = database.samples.find(touch.id); now != database.samples.end())
                followed[touch.id] = now->second.material;
        }
        // Moves on only after all touches were applied; otherwise the next step would be given
        // some of them again and the comparison with `before` would fail.
        seen = database.revision;
    }
    // Equal sizes, and every held id found with its material below, show that following the trail
    // alone leads to the true state, without deleted ids left over.
    ASSERT_EQ(followed.size(), database.samples.size());
    for (const auto& [id, sample] : database.samples)
        EXPECT_EQ(followed[id], sample.material) << "id " << id;

    std::vector<Sample> remaining;
    for (const auto& [id, sample] : database.samples)
        remaining.push_back(sample);
    // Another order of adding would change the last bits of a sum in plain doubles, so equal bits
    // show that neither order nor history has an influence.
    std::shuffle(remaining.begin(), remaining.end(), random);
    const Database rebuilt = Recorded(remaining);
    ASSERT_EQ(database.profiles.size(), rebuilt.profiles.size());
    for (const auto& [name, profile] : rebuilt.profiles) {
        const Database::Profile& held = database.profiles.at(name);
        EXPECT_EQ(held.count, profile.count) << name;
        // Compared as bits and not with a tolerance: the subtractions on the way must leave no
        // trace at all, and an infinite total must match as well.
        EXPECT_EQ(std::bit_cast<uint64_t>(held.total), std::bit_cast<uint64_t>(profile.total))
            << name << ": " << held.total << " after the changes, " << profile.total << " rebuilt";
    }
    EXPECT_EQ(std::bit_cast<uint64_t>(database.unitValueSum), std::bit_cast<uint64_t>(rebuilt.unitValueSum))
        << database.unitValueSum << " after the changes, " << rebuilt.unitValueSum << " rebuilt";
    // Revisions are not shared between databases, so this number must be refused. An empty list of
    // touches would tell a cache of the other database that it is up to date.
    EXPECT_FALSE(database.TouchedSince(rebuilt.revision)) << "another database's revision was taken as this one's";
}

} // namespace
} // namespace minaura
