// The line under the rock that sums up the candidate rows, computed without a window: how many
// materials match, the rows shown or not, and the nearest miss when none does.
#include "database/Database.h"
#include "screen/CandidateRows.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace minaura;

namespace {

TEST(CandidateSummary, CountsEveryMatchNotOnlyTheRowsShown)
{
    struct Case {
        const char* name;
        std::vector<Database::Sample> samples;
        int32_t value;
        const char* expected;
    };
    // Units of 1000, 2000, 3000, 4000 and 6000 all divide 12000; 5000 and 7000 miss it by 20 % and
    // 14.3 %.
    const Case cases[] = {
        {"five match, three rows", {{1, 1000, 1, "A"}, {2, 2000, 1, "B"}, {3, 3000, 1, "C"}, {4, 4000, 1, "D"}, {5, 6000, 1, "E"}},
         12000, "5 materials match"},
        {"two match, a near miss beside them", {{1, 3000, 1, "C"}, {2, 4000, 1, "D"}, {3, 5000, 1, "F"}}, 12000,
         "2 materials match"},
        {"one matches", {{1, 3000, 1, "C"}, {2, 5000, 1, "F"}}, 12000, ""},
        {"none matches", {{1, 5000, 1, "F"}, {2, 7000, 1, "G"}}, 12000, "nearest: 2x G, 14.3 % off"},
        {"no samples", {}, 12000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Database database;
        {
            test::StderrCapture quiet;
            for (const Database::Sample& sample : c.samples)
                database.AddSample(sample);
        }
        const std::vector<Prediction> rows = database.Candidates(c.value, CandidateRows::rowCount);
        EXPECT_EQ(CandidateSummary(database, c.value, rows), c.expected);
    }
}

} // namespace
