// The CSV form of the samples, without a window: fields with commas, quotes, line breaks and
// blanks quoted as RFC 4180 has it, recording times in UTC from the ids, unit values read back
// exactly, and the whole text of a small database byte for byte.
#include "database/CsvExport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>

using namespace minaura;
using namespace minaura::test;

namespace {

// One material name and the exact field it must become. `name` turns into part of the gtest test
// name, so it has to be unique in the table and hold only letters, digits and underscores.
struct FieldCase {
    const char* name;
    std::string text;
    std::string field;
};
// gtest finds this by argument-dependent lookup and prints the case's name in messages instead of
// the bytes of the struct.
void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.name; }

class CsvFields : public testing::TestWithParam<FieldCase> {};

TEST_P(CsvFields, QuotedOnlyWhereAReaderWouldSplitOrTrim)
{
    const FieldCase& c = GetParam();
    EXPECT_EQ(CsvField(c.text), c.field) << "the material <" << c.text << ">";
}

// Every quote inside a quoted field is doubled, so a lone quote becomes four: the opening one, the
// doubled one and the closing one. A blank counts only at either end, and a semicolon or UTF-8
// bytes need no quoting.
INSTANTIATE_TEST_SUITE_P(Csv, CsvFields,
    testing::Values(FieldCase{"Plain", "Gold", "Gold"}, FieldCase{"Empty", "", ""},
        FieldCase{"InnerBlank", "Fool's Gold", "Fool's Gold"},
        FieldCase{"Comma", "Iron, raw", "\"Iron, raw\""},
        FieldCase{"Quote", "The \"Big\" One", "\"The \"\"Big\"\" One\""},
        FieldCase{"OnlyAQuote", "\"", "\"\"\"\""},
        FieldCase{"LineFeed", "two\nlines", "\"two\nlines\""},
        FieldCase{"CarriageReturn", "a\rb", "\"a\rb\""},
        FieldCase{"LeadingBlank", " Gold", "\" Gold\""},
        FieldCase{"TrailingBlank", "Gold ", "\"Gold \""},
        FieldCase{"Semicolon", "Zinc;Tin", "Zinc;Tin"},
        FieldCase{"Utf8", "Quarz \xc3\xa4\xe2\x80\x94 \xe7\x9f\xb3", "Quarz \xc3\xa4\xe2\x80\x94 \xe7\x9f\xb3"}),
    [](const testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// The second of recording is the upper 32 bits of the id. `now` is handed in, so the cases don't
// depend on the clock of the machine.
struct TimeCase {
    const char* name;
    uint64_t id;
    int64_t now;
    const char* recorded;
};
void PrintTo(const TimeCase& c, std::ostream* out) { *out << c.name; }

class RecordedTimes : public testing::TestWithParam<TimeCase> {};

TEST_P(RecordedTimes, FromTheIdsSecondInUtc)
{
    const TimeCase& c = GetParam();
    EXPECT_EQ(RecordedUtc(c.id, c.now), c.recorded);
}

constexpr int64_t now2025 = 1741089600; // 2025-03-04T12:00:00Z

// Both limits are tested on either side: second 1000000000 gives a time and 999999999 gives none,
// 86400 seconds ahead of `now` gives a time and 86401 gives none. The lower half, 0x1234 in the
// first case, has no influence.
INSTANTIATE_TEST_SUITE_P(Csv, RecordedTimes,
    testing::Values(TimeCase{"Recorded", uint64_t(1741089600) << 32 | 0x1234, now2025, "2025-03-04T12:00:00Z"},
        TimeCase{"EndOfALeapDay", uint64_t(1709251199) << 32, now2025, "2024-02-29T23:59:59Z"},
        TimeCase{"FirstPlausibleSecond", uint64_t(1000000000) << 32, now2025, "2001-09-09T01:46:40Z"},
        TimeCase{"HandWrittenSmallId", 7, now2025, ""},
        TimeCase{"JustBeforePlausible", uint64_t(999999999) << 32, now2025, ""},
        TimeCase{"ADayAheadOfTheClock", uint64_t(now2025 + 86400) << 32, now2025, "2025-03-05T12:00:00Z"},
        TimeCase{"MoreThanADayAhead", uint64_t(now2025 + 86401) << 32, now2025, ""}),
    [](const testing::TestParamInfo<TimeCase>& info) { return std::string(info.param.name); });

// A small database as a spreadsheet gets it: sorted by id, awkward names quoted, the unit value
// exact (it reads back as the same double) and empty where the quantity is 0.
TEST(CsvText, HeaderAndOneLinePerSampleByteForByte)
{
    Database database;
    {
        // Takes the lines AddSample writes to stderr; the block ends before the text is compared.
        StderrCapture quiet;
        // The sample ending in 2 is added before the one ending in 1, and both before the small
        // ids, so the expected order can only come from sorting.
        const uint64_t second = uint64_t(1741089600) << 32;
        database.AddSample({second | 2, 9001, 3, "Iron, raw"});
        database.AddSample({second | 1, 6000, 2, "Gold"});
        database.AddSample({0x2a, 10000, 3, "The \"Big\" One"});
        database.AddSample({0x2b, 5000, 0, "Zero"});
        database.AddSample({0x2c, -7, 2, " Blank"});
    }
    // 1741089600 is 67c6eb40 in hex, the upper half of the last two ids. The ids 2a to 2c have an
    // upper half of 0, which is no plausible time, so their recorded column stays empty.
    const std::string expected =
        "id,value,quantity,material,recorded,unit value\r\n"
        "2a,10000,3,\"The \"\"Big\"\" One\",,3333.3333333333335\r\n"
        "2b,5000,0,Zero,,\r\n"
        "2c,-7,2,\" Blank\",,-3.5\r\n"
        "67c6eb4000000001,6000,2,Gold,2025-03-04T12:00:00Z,3000\r\n"
        "67c6eb4000000002,9001,3,\"Iron, raw\",2025-03-04T12:00:00Z,3000.3333333333335\r\n";
    const std::string text = SamplesCsv(database, now2025);
    EXPECT_EQ(text, expected);
    double unit = 0.0;
    const std::string written = "3333.3333333333335";
    std::from_chars(written.data(), written.data() + written.size(), unit);
    EXPECT_EQ(unit, 10000.0 / 3.0) << "the unit value reads back as the same double";
}

TEST(CsvText, NoSamplesGiveTheHeaderAlone)
{
    EXPECT_EQ(SamplesCsv(Database{}, now2025), "id,value,quantity,material,recorded,unit value\r\n");
}

} // namespace
