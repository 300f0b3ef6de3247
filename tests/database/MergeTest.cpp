// Table tests of the three-way merge a save runs: the base (data.txt as this instance last loaded
// or saved it), the file now, and this instance's samples.
#include "database/Merge.h"
#include "support/SampleSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace minaura {
namespace {

using Sample = Database::Sample;
using test::Instance;
using test::Loaded;

// The samples as sorted lines "id value quantity material"; an id that no text of the case names
// (one given to a line with id 0) shows as "new".
std::vector<std::string> Lines(const IdMap<Sample>& samples, uint64_t largestNamedId)
{
    std::vector<std::string> lines;
    for (const auto& [id, sample] : samples) {
        std::ostringstream line;
        if (id > largestNamedId)
            line << "new";
        else
            line << std::hex << id << std::dec;
        line << ' ' << sample.value << ' ' << sample.quantity << ' ' << sample.material;
        lines.push_back(line.str());
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

struct Case {
    const char* name;
    const char* base;                       // data.txt when this instance loaded it
    std::function<void(IdMap<Sample>&)> here; // what this instance did since
    const char* now;                        // data.txt now
    std::vector<std::string> expected;      // the merged samples, sorted
    MergeChanges changes;
};

void Delete(IdMap<Sample>& samples, uint64_t id)
{
    samples.erase(samples.find(id));
}

TEST(Merge, ThreeWayTable)
{
    const auto nothing = [](IdMap<Sample>&) {};
    const char* goldIron = "1 9000 3 Gold\n2 5000 2 Iron\n";
    const Case cases[] = {
        {"nothing changed anywhere", goldIron, nothing, goldIron, {"1 9000 3 Gold", "2 5000 2 Iron"}, {}},
        {"added there", goldIron, nothing, "1 9000 3 Gold\n2 5000 2 Iron\n3 7000 7 Copper\n",
         {"1 9000 3 Gold", "2 5000 2 Iron", "3 7000 7 Copper"}, {1, 0, 0}},
        {"an edit elsewhere changes only a quantity", goldIron, nothing, "1 9000 4 Gold\n2 5000 2 Iron\n",
         {"1 9000 4 Gold", "2 5000 2 Iron"}, {0, 1, 0}},
        {"the same sample changed here and there: this instance's stays", goldIron,
         [](IdMap<Sample>& s) { s[1].quantity = 5; }, "1 9000 4 Gold\n2 5000 2 Iron\n",
         {"1 9000 5 Gold", "2 5000 2 Iron"}, {}},
        {"removed there, untouched here", goldIron, nothing, "2 5000 2 Iron\n", {"2 5000 2 Iron"}, {0, 0, 1}},
        {"removed there, changed here: stays", goldIron, [](IdMap<Sample>& s) { s[1].material = "Gold Ore"; },
         "2 5000 2 Iron\n", {"1 9000 3 Gold Ore", "2 5000 2 Iron"}, {}},
        {"deleted here, unchanged there: stays deleted", goldIron, [](IdMap<Sample>& s) { Delete(s, 1); }, goldIron,
         {"2 5000 2 Iron"}, {}},
        {"deleted here, replaced there: stays deleted", goldIron, [](IdMap<Sample>& s) { Delete(s, 1); },
         "1 9100 3 Gold\n2 5000 2 Iron\n", {"2 5000 2 Iron"}, {}},
        {"added here and there", goldIron, [](IdMap<Sample>& s) { s[4] = Sample{4, 4000, 1, "Zinc"}; },
         "1 9000 3 Gold\n2 5000 2 Iron\n3 7000 7 Copper\n",
         {"1 9000 3 Gold", "2 5000 2 Iron", "3 7000 7 Copper", "4 4000 1 Zinc"}, {1, 0, 0}},
        {"the same id added here and there: this instance's stays", goldIron,
         [](IdMap<Sample>& s) { s[3] = Sample{3, 4000, 1, "Zinc"}; }, "1 9000 3 Gold\n2 5000 2 Iron\n3 7000 7 Copper\n",
         {"1 9000 3 Gold", "2 5000 2 Iron", "3 4000 1 Zinc"}, {}},
        {"lines skipped there: nothing is taken as removed", goldIron, nothing, "1 9000 3 Gold\nnot a sample\n",
         {"1 9000 3 Gold", "2 5000 2 Iron"}, {}},
        {"a later line wins for its id", goldIron, nothing, "1 9000 3 Gold\n2 5000 2 Iron\n1 9300 3 Gold\n",
         {"1 9300 3 Gold", "2 5000 2 Iron"}, {0, 1, 0}},
        {"a line with id 0, still there", "1 9000 3 Gold\n0 5000 2 Iron\n", nothing, "1 9000 3 Gold\n0 5000 2 Iron\n",
         {"1 9000 3 Gold", "new 5000 2 Iron"}, {}},
        {"a line with id 0, numbered there by another instance", "1 9000 3 Gold\n0 5000 2 Iron\n", nothing,
         "1 9000 3 Gold\n7 5000 2 Iron\n", {"1 9000 3 Gold", "7 5000 2 Iron"}, {1, 1, 0}},
        {"a line with id 0 numbered there, but changed here: both stay", "0 5000 2 Iron\n",
         [](IdMap<Sample>& s) { s.begin()->second.quantity = 3; }, "7 5000 2 Iron\n",
         {"7 5000 2 Iron", "new 5000 3 Iron"}, {1, 0, 0}},
        {"two equal lines with id 0, one numbered there", "0 5000 2 Iron\n0 5000 2 Iron\n", nothing,
         "7 5000 2 Iron\n0 5000 2 Iron\n", {"7 5000 2 Iron", "new 5000 2 Iron"}, {1, 1, 0}},
        {"a new line with id 0 there", "0 5000 2 Iron\n", nothing, "0 5000 2 Iron\n0 6000 3 Tin\n",
         {"new 5000 2 Iron", "new 6000 3 Tin"}, {1, 0, 0}},
        {"a line with id 0 removed there", "1 9000 3 Gold\n0 5000 2 Iron\n", nothing, "1 9000 3 Gold\n",
         {"1 9000 3 Gold"}, {0, 0, 1}},
        // Edits from the sample list against another window's changes: the later save wins.
        {"edited here (value and quantity), deleted there: the edit stays", goldIron,
         [](IdMap<Sample>& s) { s[1] = Sample{1, 9600, 4, "Gold"}; }, "2 5000 2 Iron\n",
         {"1 9600 4 Gold", "2 5000 2 Iron"}, {}},
        {"deleted here, edited there: stays deleted", goldIron, [](IdMap<Sample>& s) { Delete(s, 2); },
         "1 9000 3 Gold\n2 5000 2 Iron Ore\n", {"1 9000 3 Gold"}, {}},
        {"edited here and there: this instance's edit stays whole", goldIron,
         [](IdMap<Sample>& s) { s[1].quantity = 4; }, "1 9000 3 Gold Ore\n2 5000 2 Iron\n",
         {"1 9000 4 Gold", "2 5000 2 Iron"}, {}},
        {"edited alike here and there", goldIron, [](IdMap<Sample>& s) { s[1].quantity = 4; },
         "1 9000 4 Gold\n2 5000 2 Iron\n", {"1 9000 4 Gold", "2 5000 2 Iron"}, {}},
        {"edited here and undone, edited there: that edit comes in", goldIron,
         [](IdMap<Sample>& s) {
             s[1].quantity = 4;
             s[1].quantity = 3;
         },
         "1 9000 3 Gold Ore\n2 5000 2 Iron\n", {"1 9000 3 Gold Ore", "2 5000 2 Iron"}, {0, 1, 0}},
        {"material renamed here, another of the old name recorded there: it comes in under the old name",
         "1 9000 3 Quarz\n2 6000 2 Quarz\n",
         [](IdMap<Sample>& s) {
             s[1].material = "Quartz";
             s[2].material = "Quartz";
         },
         "1 9000 3 Quarz\n2 6000 2 Quarz\n3 3000 1 Quarz\n", {"1 9000 3 Quartz", "2 6000 2 Quartz", "3 3000 1 Quarz"},
         {1, 0, 0}},
        {"material erased here, one of its samples edited there: all stay erased",
         "1 9000 3 Quarz\n2 6000 2 Quarz\n",
         [](IdMap<Sample>& s) {
             Delete(s, 1);
             Delete(s, 2);
         },
         "1 9000 3 Quartz\n2 6000 2 Quarz\n", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instance instance = Loaded(c.base);
        c.here(instance.database.samples);
        instance.database.RecalculateProfiles();
        Database::StoredFile now;
        FileSamples file = ReadFileSamples(c.now, now);
        const MergeChanges changes = MergeFile(instance.base, file, instance.database);
        EXPECT_EQ(Lines(instance.database.samples, 0xff), c.expected);
        EXPECT_EQ(changes.added, c.changes.added) << "samples added there";
        EXPECT_EQ(changes.replaced, c.changes.replaced) << "samples replaced there";
        EXPECT_EQ(changes.removed, c.changes.removed) << "samples removed there";
        // The profiles follow the merged samples.
        std::map<std::string, int32_t> counts;
        for (const auto& [id, sample] : instance.database.samples)
            ++counts[sample.material];
        EXPECT_EQ(instance.database.profiles.size(), counts.size());
        for (const auto& [material, count] : counts)
            EXPECT_EQ(instance.database.profiles[material].count, count) << material;
        // Every id-0 line of the file now goes by an id this instance has.
        for (const auto& [sample, fingerprint] : file.unnumbered)
            EXPECT_TRUE(instance.database.samples.contains(sample.id)) << "an id-0 line without its id here";
    }
}

// A hand-written line with id 0, loaded by two instances that each give it an id of their own:
// whichever saves second takes the first one's numbering, so the line stays one sample.
TEST(Merge, LineWithIdZeroLoadedByTwoInstancesStaysOneSample)
{
    const std::string text = "1 9000 3 Gold\n0 5000 2 Iron\n";
    Instance a = Loaded(text);
    Instance b = Loaded(text);
    a.database.samples[2] = Sample{2, 4000, 1, "Zinc"};
    // a saves first: nothing changed on disk, and its numbering is written.
    std::string written;
    for (const auto& [id, sample] : a.database.samples) {
        std::ostringstream line;
        line << sample << '\n';
        written += line.str();
    }
    b.database.samples[3] = Sample{3, 6000, 2, "Tin"};
    // Placed around the operations, as the table above does: the profiles follow them once.
    b.database.RecalculateProfiles();
    Database::StoredFile now;
    FileSamples file = ReadFileSamples(written, now);
    MergeFile(b.base, file, b.database);
    // a's Iron line, under the id a gave it.
    std::string ironOfA;
    for (const std::string& line : Lines(a.database.samples, UINT64_MAX))
        if (line.ends_with(" Iron"))
            ironOfA = line;
    std::vector<std::string> expected{"1 9000 3 Gold", "2 4000 1 Zinc", "3 6000 2 Tin", ironOfA};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Lines(b.database.samples, UINT64_MAX), expected);
    size_t irons = 0;
    for (const auto& [id, sample] : b.database.samples)
        irons += sample.material == "Iron" ? 1 : 0;
    EXPECT_EQ(irons, 1u) << "the Iron line must stay one sample";
}

} // namespace
} // namespace minaura
