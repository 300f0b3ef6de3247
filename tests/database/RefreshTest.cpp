// Taking in what others wrote to data.txt while this instance runs: the file is read only when its
// size or modification time changed, and what it read is merged by the rules a save merges by.
#include "database/Database.h"
#include "database/FileSystem.h"
#include "database/UserStorage.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

using namespace minaura;
using namespace minaura::test;

namespace {

// The real files, counting the reads of whole files.
class CountingFiles : public SystemFiles {
public:
    int reads = 0;
    Opened Read(const std::string& path, ByteBlock& bytes) override
    {
        ++reads;
        return SystemFiles::Read(path, bytes);
    }
    // Reading to compare reads the file too.
    Opened ReadUnlessSame(const std::string& path, std::string_view expected, ByteBlock& bytes, bool& same) override
    {
        ++reads;
        return SystemFiles::ReadUnlessSame(path, expected, bytes, same);
    }
};

// Moves the file's modification time on, as a later write would.
void Touch(const std::filesystem::path& path)
{
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
}

struct RefreshCase {
    const char* name;
    std::function<void(const std::filesystem::path& file)> change;
    int reads;        // whole-file reads the refresh makes
    size_t added;
    size_t replaced;
    size_t removed;
    size_t samples;   // held afterwards
};
void PrintTo(const RefreshCase& c, std::ostream* out) { *out << c.name; }

class Refresh : public testing::TestWithParam<RefreshCase> {};

TEST_P(Refresh, ReadsOnlyAChangedFileAndMergesIt)
{
    const RefreshCase& c = GetParam();
    IsolatedUserStorage place;
    std::filesystem::create_directories(place.Folder());
    WriteFile(place.DataFile(), "1a 9000 3 Gold\n2b 6000 2 Iron\n");
    CountingFiles files;
    UserStorage storage(files);
    SdlLogCapture log;
    StderrCapture quiet;
    std::optional<Database> database = storage.Load();
    ASSERT_TRUE(database.has_value());
    c.change(place.DataFile());
    files.reads = 0;

    const UserStorage::Refreshed refreshed = storage.Refresh(*database);
    EXPECT_FALSE(refreshed.failed) << SDL_GetError();
    EXPECT_EQ(files.reads, c.reads) << "whole-file reads";
    EXPECT_EQ(refreshed.changes.added, c.added);
    EXPECT_EQ(refreshed.changes.replaced, c.replaced);
    EXPECT_EQ(refreshed.changes.removed, c.removed);
    EXPECT_EQ(database->samples.size(), c.samples);

    files.reads = 0;
    storage.Refresh(*database);
    EXPECT_EQ(files.reads, 0) << "a second look at the same file reads nothing";
}

INSTANTIATE_TEST_SUITE_P(Storage, Refresh,
    testing::Values(
        RefreshCase{"Untouched", [](const std::filesystem::path&) {}, 0, 0, 0, 0, 2},
        RefreshCase{"LineAppended",
            [](const std::filesystem::path& f) { WriteFile(f, ReadFile(f) + "3c 7000 2 Zinc\n"); }, 1, 1, 0, 0, 3},
        RefreshCase{"SameBytesNewTime", [](const std::filesystem::path& f) { Touch(f); }, 1, 0, 0, 0, 2},
        RefreshCase{"SameSizeOtherContent",
            [](const std::filesystem::path& f) {
                WriteFile(f, "1a 9000 3 Gold\n2b 6000 2 Lead\n");
                Touch(f);
            },
            1, 0, 1, 0, 2},
        RefreshCase{"LineRemoved",
            [](const std::filesystem::path& f) {
                WriteFile(f, "1a 9000 3 Gold\n");
                Touch(f);
            },
            1, 0, 0, 1, 1}),
    [](const testing::TestParamInfo<RefreshCase>& info) { return std::string(info.param.name); });

} // namespace
