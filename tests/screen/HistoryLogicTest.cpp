// Undo and redo over the database without a window: steps that move samples with data.txt checked
// against memory after each save, a restored sample counted again, a step that no longer changes
// anything passed over, and an import of one sample named as an import. Real user storage in a
// temporary folder; the screen drives the same calls.
#include "database/Database.h"
#include "screen/DroppedFiles.h"
#include "screen/History.h"

#include "support/SampleSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace minaura;
using namespace minaura::test;

namespace {

using Sample = Database::Sample;

std::string FileLine(const Sample& sample)
{
    std::ostringstream line;
    line << sample << '\n';
    return line.str();
}

// data.txt as the writer makes it of these samples, in their order.
std::string WrittenText(const IdMap<Sample>& samples)
{
    std::string text;
    for (const auto& [id, sample] : samples)
        text += FileLine(sample);
    return text;
}

// One running instance as the screen drives it, less the window: recordings, deletions, undo and
// redo, each saved at once.
struct Session {
    IsolatedUserStorage storage;
    Database database;
    History history;

    // Starts as the program does, from the data.txt an earlier run left.
    explicit Session(const std::vector<Sample>& earlier)
    {
        std::string text;
        for (const Sample& sample : earlier)
            text += FileLine(sample);
        WriteFile(storage.DataFile(), text);
        StderrCapture quiet;
        std::optional<Database> loaded = Database::FromUserStorage();
        if (loaded)
            database = std::move(*loaded);
    }

    Sample Record(int32_t value, int32_t quantity, const char* material)
    {
        StderrCapture quiet;
        Sample sample{0, value, quantity, material};
        sample.id = database.AddNewSample(sample);
        history.Push(Change{Change::Kind::Recording, {sample}, {}});
        Save();
        return sample;
    }
    void Delete(Sample sample)
    {
        StderrCapture quiet;
        EXPECT_TRUE(database.DeleteSample(sample.id));
        history.Push(Change{Change::Kind::Deletion, {sample}, {}});
        Save();
    }
    std::optional<std::string> Undo()
    {
        StderrCapture quiet;
        std::optional<std::string> line = history.Undo(database);
        if (line)
            Save();
        return line;
    }
    std::optional<std::string> Redo()
    {
        StderrCapture quiet;
        std::optional<std::string> line = history.Redo(database);
        if (line)
            Save();
        return line;
    }
    void Save()
    {
        SdlLogCapture log;
        EXPECT_TRUE(database.WriteToUserStorage()) << log.Joined();
    }
    std::string File() const { return ReadFile(storage.DataFile()); }
};

// ---------------------------------------------------------------------------------------------
// Steps that move samples: an erase moves the last sample into the gap and a restore appends, so
// the saves after them patch lines away from the end of the kept text.

TEST(HistorySteps, MemoryAndFileAgreeAfterEveryStep)
{
    const std::vector<Sample> earlier = {{0x1a, 9000, 3, "Gold"}, {0x2b, 5000, 2, "Iron"}, {0x3c, 7000, 7, "Copper"}};
    struct Case {
        const char* name;
        std::vector<const char*> steps; // "record", "delete <n>" (0-based position of the sample), "undo", "redo"
    };
    const Case cases[] = {
        {"record, delete an earlier one, undo, undo", {"record", "delete 0", "undo", "undo"}},
        {"then redo both", {"record", "delete 0", "undo", "undo", "redo", "redo"}},
        {"delete two, undo both, redo one", {"delete 1", "delete 0", "undo", "undo", "redo"}},
        {"record two, delete the first, undo all", {"record", "record", "delete 3", "undo", "undo", "undo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session(earlier);
        ASSERT_EQ(session.database.samples.size(), earlier.size());
        int32_t value = 12000;
        for (const std::string step : c.steps) {
            SCOPED_TRACE("after " + step);
            if (step == "record") {
                session.Record(value, 4, "Tin");
                value += 1000;
            } else if (step.starts_with("delete ")) {
                const size_t position = std::stoul(step.substr(7));
                ASSERT_LT(position, session.database.samples.size());
                session.Delete((session.database.samples.begin() + std::ptrdiff_t(position))->second);
            } else if (step == "undo") {
                ASSERT_TRUE(session.Undo());
            } else {
                ASSERT_TRUE(session.Redo());
            }
            EXPECT_EQ(session.File(), WrittenText(session.database.samples))
                << "data.txt should hold the samples in memory, in their order";
        }
        // The next start loads what memory held.
        StderrCapture quiet;
        const std::optional<Database> restarted = Database::FromUserStorage();
        ASSERT_TRUE(restarted);
        EXPECT_TRUE(restarted->samples == session.database.samples) << "a fresh load differs from memory";
    }
}

// A deletion undone puts the sample back into its material's profile, as if never deleted.
TEST(HistorySteps, ARestoredSampleCountsInItsProfile)
{
    Session session({{0x1a, 9000, 3, "Gold"}, {0x2b, 6300, 2, "Gold"}, {0x3c, 5000, 2, "Iron"}});
    const Database::Profile before = session.database.profiles.at("Gold");
    session.Delete({0x1a, 9000, 3, "Gold"});
    ASSERT_EQ(session.database.profiles.at("Gold").count, 1);
    ASSERT_EQ(session.Undo(), "Restored 3x Gold (9000)");
    const Database::Profile& after = session.database.profiles.at("Gold");
    EXPECT_EQ(after.count, before.count) << "the restored sample should count in Gold's profile";
    EXPECT_DOUBLE_EQ(after.total, before.total);
    EXPECT_DOUBLE_EQ(session.database.unitValueSum, 3000.0 + 3150.0 + 2500.0);
    EXPECT_EQ(session.database.Predict(15375).quantity, 5) << "Gold's unit is again (3000 + 3150) / 2 = 3075";
}

// Another instance deleted the latest recording: undo passes over that step, which would change
// nothing, and takes back the one before it.
TEST(HistorySteps, AStepThatChangesNothingIsPassedOver)
{
    Session session({{0x1a, 9000, 3, "Gold"}});
    const Sample first = session.Record(12000, 4, "Tin");
    const Sample second = session.Record(13000, 4, "Zinc");
    // The other instance's save, as data.txt shows it: the second recording gone.
    IdMap<Sample> theirs = session.database.samples;
    theirs.erase(second.id);
    WriteFile(session.storage.DataFile(), WrittenText(theirs));
    session.Save();
    ASSERT_FALSE(session.database.samples.contains(second.id)) << "the save should take in the deletion";

    EXPECT_EQ(session.Undo(), "Undone 4x Tin (12000)") << "the undo should take back the first recording";
    EXPECT_FALSE(session.database.samples.contains(first.id));
    EXPECT_EQ(session.Undo(), std::nullopt) << "nothing is left to undo";
    EXPECT_EQ(session.Redo(), "Redone 4x Tin (12000)");
    EXPECT_EQ(session.Redo(), std::nullopt) << "the step passed over is forgotten, not redone";
    EXPECT_EQ(session.File(), WrittenText(session.database.samples));
}

// An import is named by where it came from, also when it brought a single sample.
TEST(HistorySteps, AnImportOfOneSampleIsNamedAsAnImport)
{
    Session session({{0x1a, 9000, 3, "Gold"}});
    const std::filesystem::path file = session.storage.dir.path / "friend.txt";
    WriteFile(file, "4d 7000 7 Zinc\n");
    DroppedFiles drops;
    DroppedFiles::Outcome outcome;
    {
        StderrCapture quiet;
        drops.Add(file.string(), session.database);
        outcome = drops.Finish();
    }
    EXPECT_EQ(outcome.line, "Imported 1 sample from friend.txt");
    ASSERT_EQ(outcome.change.samples.size(), 1u);
    session.history.Push(std::move(outcome.change));
    session.Save();

    EXPECT_EQ(session.Undo(), "Took back 1 sample from friend.txt");
    EXPECT_FALSE(session.database.samples.contains(0x4d));
    EXPECT_EQ(session.Redo(), "Imported 1 sample from friend.txt again");
    EXPECT_TRUE(session.database.samples.contains(0x4d));
}

} // namespace
