// Tests of loading and saving the sample database as "data.txt" in real SDL user storage.
#include "database/Database.h"
#include "database/FileSystem.h"
#include "database/UserStorage.h"
#include "support/SampleSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <cinttypes>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace minaura {
namespace {

using test::IsolatedUserStorage;
using test::platform::FileSizeLimit;
using test::ReadFile;
using test::SdlLogCapture;
using test::StderrCapture;
using test::WriteFile;
using Samples = decltype(Database::samples);

// Each test keeps its samples in a folder of its own.
using StorageFolder = IsolatedUserStorage;

Database::Sample MakeSample(uint64_t id, int32_t value, int32_t quantity, std::string material)
{
    return Database::Sample{id, value, quantity, std::move(material)};
}

Samples MakeSamples(const std::vector<Database::Sample>& list)
{
    Samples samples;
    for (const Database::Sample& sample : list)
        samples.emplace(sample.id, sample);
    return samples;
}

// One load with everything it said: the SDL log, standard error and where it stopped.
struct Load {
    std::optional<Database> database;
    std::vector<std::string> log;
    std::string stderrText;
    LoadStop stop;
};

Load LoadFromStorage()
{
    Load load;
    load.stop = {99, 99, "stale", "stale"};
    SdlLogCapture log;
    StderrCapture err;
    load.database = Database::FromUserStorage(&load.stop);
    load.log = log.messages;
    load.stderrText = err.Text();
    return load;
}

struct Save {
    bool written = false;
    std::vector<std::string> log;
};

Save SaveToStorage(Database& database)
{
    Save save;
    SdlLogCapture log;
    save.written = database.WriteToUserStorage();
    save.log = log.messages;
    return save;
}

// The same save through a storage object of the test's own.
Save SaveToStorage(UserStorage& storage, Database& database)
{
    Save save;
    SdlLogCapture log;
    save.written = storage.Save(database);
    save.log = log.messages;
    return save;
}

Save SaveToStorage(Database&& database)
{
    return SaveToStorage(database);
}

// The names in the storage folder, sorted; the lock file that saves leave beside data.txt, which
// must stay for the lock to work, is not among them.
std::vector<std::string> FolderNames(const IsolatedUserStorage& storage)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(storage.Folder(), ignored))
        if (entry.path().filename() != "data.txt.lock")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

size_t CountTemporaryFiles(const IsolatedUserStorage& storage)
{
    const std::vector<std::string> names = FolderNames(storage);
    return size_t(std::count_if(names.begin(), names.end(), [](const std::string& name) {
        return name.starts_with("data.txt.") && name.ends_with(".tmp");
    }));
}

Database WithSamples(const std::vector<Database::Sample>& list)
{
    Database database;
    StderrCapture quiet;
    for (const Database::Sample& sample : list)
        database.AddSample(sample);
    return database;
}

// `count` varied samples, with negative numbers, inner spaces, empty and repeated materials, and
// one sample at the limits of every field.
Database ManySamples(uint32_t count)
{
    static const char* const materials[] = {"Gold Ore", "Iron", "", "Copper  Vein", "x", "Tin 2"};
    std::vector<Database::Sample> list;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t sign = i % 7 == 0 ? -1 : 1;
        list.push_back(MakeSample((uint64_t(i) << 40) | (i * 2654435761u) | 1u, sign * int32_t(3000 + i * 13),
                                  sign * int32_t(1 + i % 11), materials[i % 6]));
    }
    list.push_back(MakeSample(UINT64_MAX, INT32_MIN, INT32_MAX, "Extremes"));
    return WithSamples(list);
}

// The real files, with a clock that moves only when a save waits: waiting out a lock costs no real
// time. `whileWaiting` runs at each pause with the milliseconds waited so far.
class QuickClockFiles : public SystemFiles {
public:
    uint64_t waited = 0;
    std::function<void(uint64_t)> whileWaiting;

    uint64_t Ticks() override { return waited; }
    void Delay(uint32_t milliseconds) override
    {
        waited += milliseconds;
        if (whileWaiting)
            whileWaiting(waited);
    }
};

// The real files, noting each step of writing and publishing a file, by the file's name:
// "create x", "write x", "sync x", "close x", "rename x over y", "sync folder of y".
class RecordingFiles : public SystemFiles {
public:
    std::vector<std::string> steps;

    std::unique_ptr<NewFile> Create(const std::string& path, const std::string& permissionsOf) override
    {
        std::unique_ptr<NewFile> file = SystemFiles::Create(path, permissionsOf);
        if (file)
            steps.push_back("create " + Name(path));
        return file ? std::make_unique<Recorded>(std::move(file), Name(path), steps) : nullptr;
    }
    bool Rename(const std::string& from, const std::string& to) override
    {
        steps.push_back("rename " + Name(from) + " over " + Name(to));
        return SystemFiles::Rename(from, to);
    }
    bool SyncFolderOf(const std::string& path) override
    {
        steps.push_back("sync folder of " + Name(path));
        return SystemFiles::SyncFolderOf(path);
    }

private:
    class Recorded final : public NewFile {
    public:
        Recorded(std::unique_ptr<NewFile> file, std::string name, std::vector<std::string>& steps)
            : file(std::move(file)), name(std::move(name)), steps(steps)
        {
        }
        bool Write(std::string_view bytes) override { return Note("write", file->Write(bytes)); }
        bool Sync() override { return Note("sync", file->Sync()); }
        bool Close() override { return Note("close", file->Close()); }

    private:
        std::unique_ptr<NewFile> file;
        std::string name;
        std::vector<std::string>& steps;

        bool Note(const char* step, bool done)
        {
            steps.push_back(std::string(step) + " " + name);
            return done;
        }
    };

    static std::string Name(const std::string& path) { return std::filesystem::path(path).filename().string(); }
};

// Defined with the merge tests below.
Database LoadedInstance(UserStorage& storage = UserStorage::Default());
void Record(Database& instance, const Database::Sample& sample);
void Delete(Database& instance, uint64_t id);
::testing::AssertionResult Saved(Database& instance);
Samples FileSamples();

// A save reads data.txt to compare it with the text it kept; the system files compare as they
// read, chunk by chunk, and give the bytes only when they differ: then exactly what Read gives,
// wherever the difference lies (within the first chunk, past it, at the very end, in the length).
TEST(UserStorageFiles, ReadUnlessSameGivesTheBytesOnlyWhenTheyDiffer)
{
    IsolatedUserStorage place;
    std::filesystem::create_directories(place.Folder());
    std::string kept;
    for (int i = 0; kept.size() < 300000; ++i)
        kept += std::to_string(0x1000 + i) + " 9000 3 Gold\n";
    const auto changedAt = [&](size_t at) {
        std::string text = kept;
        text[at] = text[at] == 'G' ? 'g' : 'G';
        return text;
    };
    const struct {
        const char* name;
        std::string file;
        bool same;
    } cases[] = {
        {"the same bytes", kept, true},
        {"one byte changed in the first chunk", changedAt(10), false},
        {"one byte changed far past it", changedAt(200000), false},
        {"the last byte changed", changedAt(kept.size() - 1), false},
        {"a line longer", kept + "ffff 1 1 Tin\n", false},
        {"a byte shorter", kept.substr(0, kept.size() - 1), false},
        {"empty", "", false},
    };
    SystemFiles files;
    const std::string path = place.DataFile().string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(place.DataFile(), c.file);
        ByteBlock bytes;
        bool same = !c.same;
        ASSERT_EQ(files.ReadUnlessSame(path, kept, bytes, same), FileOps::Opened::Yes) << SDL_GetError();
        EXPECT_EQ(same, c.same);
        if (c.same)
            EXPECT_EQ(bytes.size, 0u) << "bytes given for a file that did not change";
        else
            EXPECT_TRUE(bytes.View() == c.file) << "got " << bytes.size << " bytes for a file of " << c.file.size();
    }
    std::filesystem::remove(place.DataFile());
    ByteBlock bytes;
    bool same = true;
    EXPECT_EQ(files.ReadUnlessSame(path, kept, bytes, same), FileOps::Opened::Missing);
    EXPECT_FALSE(same);
}

TEST(UserStorageFirstRun, MissingFileGivesNothingAndFirstSaveWritesOneLine)
{
    StorageFolder storage;
    Load load = LoadFromStorage();
    EXPECT_FALSE(load.database.has_value()) << "expected no database when data.txt does not exist";
    ASSERT_EQ(load.log.size(), 1u) << "expected one log line, got:\n" << testing::PrintToString(load.log);
    const std::string prefix = "Unable to get database file: ";
    EXPECT_TRUE(load.log[0].starts_with(prefix) && load.log[0].size() > prefix.size())
        << "expected \"" << prefix << "\" and SDL's error text, got \"" << load.log[0] << "\"";

    const Save save = SaveToStorage(WithSamples({MakeSample(0x1a, 9000, 3, "Gold Ore")}));
    EXPECT_TRUE(save.written);
    EXPECT_TRUE(save.log.empty()) << testing::PrintToString(save.log);
    EXPECT_EQ(ReadFile(storage.DataFile()), "1a 9000 3 Gold Ore\n");
    EXPECT_EQ(FolderNames(storage), std::vector<std::string>{"data.txt"}) << "a save must leave no temporary file";
}

TEST(UserStorageLoad, EmptyFileGivesEmptyDatabase)
{
    StorageFolder storage;
    WriteFile(storage.DataFile(), "");
    Load load = LoadFromStorage();
    ASSERT_TRUE(load.database.has_value()) << "expected an empty database from an empty data.txt";
    EXPECT_TRUE(load.database->samples.empty());
    EXPECT_TRUE(load.database->profiles.empty());
    EXPECT_EQ(load.log, std::vector<std::string>{"Database empty."}) << "SDL drops the final line feed of a message";

    const Save save = SaveToStorage(Database{});
    EXPECT_TRUE(save.written) << "an empty database must save: " << testing::PrintToString(save.log);
    EXPECT_EQ(ReadFile(storage.DataFile()), "");
}

// Files that read to their end: every sample comes back, nothing is logged, no copy is made.
TEST(UserStorageLoad, CompleteFilesLoadEverySample)
{
    const struct {
        const char* name;
        std::string text;
        std::vector<Database::Sample> expected;
    } cases[] = {
        {"blank lines between and around samples", "\n\n1 10 2 A\n\n \t\n2 20 4 B\n\n",
         {MakeSample(1, 10, 2, "A"), MakeSample(2, 20, 4, "B")}},
        {"no final line feed", "1 10 2 A\n2 20 4 B", {MakeSample(1, 10, 2, "A"), MakeSample(2, 20, 4, "B")}},
        {"text ends after the quantity's space", "1 10 2 A\n2 20 4 ",
         {MakeSample(1, 10, 2, "A"), MakeSample(2, 20, 4, "")}},
        {"empty material, then a sample of its own", "1 10 2 \n2 20 4 B\n",
         {MakeSample(1, 10, 2, ""), MakeSample(2, 20, 4, "B")}},
        {"quantity taken from the next line", "1 9000\n3 Gold Ore\n2 20 4 B\n",
         {MakeSample(1, 9000, 3, "Gold Ore"), MakeSample(2, 20, 4, "B")}},
        {"carriage returns before line feeds end the lines", "1 10 2 Gold Ore\r\n2 20 4 \r\n3 30 6 B\r\n",
         {MakeSample(1, 10, 2, "Gold Ore"), MakeSample(2, 20, 4, ""), MakeSample(3, 30, 6, "B")}},
        {"carriage returns alone end the lines, as old Mac editors write them",
         "1 10 2 A\r2 20 4 B\r3 30 6 Gold Ore\r4 40 8 C",
         {MakeSample(1, 10, 2, "A"), MakeSample(2, 20, 4, "B"), MakeSample(3, 30, 6, "Gold Ore"), MakeSample(4, 40, 8, "C")}},
        {"every kind of line end in one file", "1 10 2 A\r2 20 4 B\n3 30 6 C\r\n\r\r\n4 40 8 D\r\r",
         {MakeSample(1, 10, 2, "A"), MakeSample(2, 20, 4, "B"), MakeSample(3, 30, 6, "C"), MakeSample(4, 40, 8, "D")}},
        {"material at the length limit", "1 10 2 " + std::string(materialLimit, 'A') + "\n",
         {MakeSample(1, 10, 2, std::string(materialLimit, 'A'))}},
        {"byte order mark at the start", "\xEF\xBB\xBF" "1 10 2 A\r\n2 20 4 B\r\n",
         {MakeSample(1, 10, 2, "A"), MakeSample(2, 20, 4, "B")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StorageFolder storage;
        WriteFile(storage.DataFile(), c.text);
        Load load = LoadFromStorage();
        ASSERT_TRUE(load.database.has_value());
        EXPECT_EQ(load.database->samples, MakeSamples(c.expected));
        EXPECT_TRUE(load.log.empty()) << "expected no log, got:\n" << testing::PrintToString(load.log);
        EXPECT_EQ(FolderNames(storage), std::vector<std::string>{"data.txt"}) << "a complete load makes no copy";
        EXPECT_EQ(load.stop.line, 0u) << "a complete load did not stop";
        EXPECT_EQ(load.stop.keptAs, "");
    }
}

// Loading finds each sample's profile by a quick look at its name first: names that differ only
// in the middle, only late, only by case or only in length still keep profiles of their own, with
// the totals that recording the same samples gives.
TEST(UserStorageLoad, MaterialsWithSimilarNamesKeepTheirOwnProfiles)
{
    const std::vector<std::string> names = {
        "Iron Ore (a) sample", "Iron Ore (b) sample", // same length, first and last eight bytes
        "gold", "Gold", "GOLD", "Iron", "Iron Ore", "",
        "Quantanium of the far moons, first", "Quantanium of the far moons, firsT",
    };
    std::vector<Database::Sample> samples;
    std::string text;
    for (uint64_t i = 0; i < 400; ++i) {
        samples.push_back(MakeSample(i + 1, int32_t(1000 + 37 * i), int32_t(1 + i % 7), names[(i * 7) % names.size()]));
        test::AppendSampleText(text, samples.back());
        text += '\n';
    }
    StorageFolder storage;
    WriteFile(storage.DataFile(), text);
    Load load = LoadFromStorage();
    ASSERT_TRUE(load.database.has_value());
    const Database expected = test::Recorded(samples);
    ASSERT_EQ(load.database->profiles.size(), names.size());
    for (const std::string& name : names) {
        SCOPED_TRACE("material \"" + name + "\"");
        const auto found = load.database->profiles.find(name);
        ASSERT_NE(found, load.database->profiles.end()) << "no profile after loading";
        const Database::Profile& want = expected.profiles.at(name);
        EXPECT_EQ(found->second.count, want.count) << "samples counted for it";
        EXPECT_EQ(found->second.total, want.total) << "its total after loading against after recording";
    }
}

TEST(UserStorageLoad, IdZeroGetsFreshIdThatTheNextSaveWrites)
{
    StorageFolder storage;
    WriteFile(storage.DataFile(), "0 9000 3 Gold\n");
    Load load = LoadFromStorage();
    ASSERT_TRUE(load.database.has_value());
    ASSERT_EQ(load.database->samples.size(), 1u);
    const Database::Sample loaded = load.database->samples.begin()->second;
    EXPECT_NE(loaded.id, 0u) << "expected a generated id in place of 0";
    EXPECT_EQ(loaded, MakeSample(loaded.id, 9000, 3, "Gold"));
    EXPECT_EQ(ReadFile(storage.DataFile()), "0 9000 3 Gold\n") << "loading must not rewrite the file";

    ASSERT_TRUE(SaveToStorage(*load.database).written);
    std::ostringstream expected;
    expected << std::hex << loaded.id << " 9000 3 Gold\n";
    EXPECT_EQ(ReadFile(storage.DataFile()), expected.str());
}

TEST(UserStorageLoad, RepeatedIdLaterLineWinsAndCountsOnce)
{
    StorageFolder storage;
    WriteFile(storage.DataFile(), "1a 9000 3 Gold\n1a 8000 4 Iron\n");
    Load load = LoadFromStorage();
    ASSERT_TRUE(load.database.has_value());
    EXPECT_EQ(load.database->samples, MakeSamples({MakeSample(0x1a, 8000, 4, "Iron")}));
    EXPECT_EQ(load.stderrText, "Added new sample: 1a 9000 3 Gold\nUpdated sample: 1a 8000 4 Iron\n");
    ASSERT_EQ(load.database->profiles.size(), 1u) << "expected only the Iron profile";
    const auto iron = load.database->profiles.find("Iron");
    ASSERT_NE(iron, load.database->profiles.end());
    EXPECT_EQ(iron->second.count, 1);
    EXPECT_EQ(iron->second.total, 2000.0);
    EXPECT_EQ(load.database->unitValueSum, 2000.0);
}

// A file whose second half repeats the first half's ids: every later line replaces and reports,
// and the profiles count each sample once.
TEST(UserStorageLoad, RepeatedIdsReplaceInOrder)
{
    constexpr int half = 40000;
    std::string text;
    std::string expectedLines;
    std::vector<Database::Sample> expected;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 1; i <= half; ++i) {
            const Database::Sample sample =
                MakeSample(uint64_t(i), 3000 * (i % 5 + 1) + pass, 1 + i % 3, pass == 0 ? "Gold" : (i % 2 ? "Iron" : "Tin"));
            std::ostringstream line;
            line << sample;
            text += line.str() + "\n";
            expectedLines += (pass == 0 ? "Added new sample: " : "Updated sample: ") + line.str() + "\n";
            if (pass == 1)
                expected.push_back(sample);
        }
    }
    StorageFolder storage;
    WriteFile(storage.DataFile(), text);
    const Load load = LoadFromStorage();
    ASSERT_TRUE(load.database.has_value());
    EXPECT_TRUE(load.database->samples == MakeSamples(expected)) << "the later lines must win";
    EXPECT_TRUE(load.stderrText == expectedLines) << "expected one line per loaded line, in file order";
    const Database rebuilt = WithSamples(expected);
    ASSERT_EQ(load.database->profiles.size(), 2u) << "Gold must be gone";
    for (const char* name : {"Iron", "Tin"}) {
        EXPECT_EQ(load.database->profiles.at(name).count, rebuilt.profiles.at(name).count) << name;
        EXPECT_DOUBLE_EQ(load.database->profiles.at(name).total, rebuilt.profiles.at(name).total) << name;
    }
    EXPECT_DOUBLE_EQ(load.database->unitValueSum, rebuilt.unitValueSum);
}

// Many lines with id 0 load in the same second; each gets an id of its own.
TEST(UserStorageLoad, ManyIdZeroLinesGetDistinctIds)
{
    constexpr int lines = 200000;
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += "0 " + std::to_string(3000 + i) + " 1 Ore\n";
    StorageFolder storage;
    WriteFile(storage.DataFile(), text);
    const Load load = LoadFromStorage();
    ASSERT_TRUE(load.database.has_value());
    EXPECT_EQ(load.database->samples.size(), size_t(lines)) << "a fresh id drawn twice replaced a sample";
    EXPECT_EQ(load.database->samples.count(0), 0u);
    EXPECT_EQ(load.database->profiles.at("Ore").count, lines);
}

// What the log says of a load that skipped lines and kept the original in `keptAs`.
std::string SkippedLog(size_t count, size_t first, const std::string& keptAs)
{
    const std::string skipped = count == 1 ? "Skipped unreadable line " + std::to_string(first) + " of database file"
                                           : "Skipped " + std::to_string(count) +
                                                 " unreadable lines of database file from line " + std::to_string(first);
    return skipped + "; original kept as " + keptAs;
}

// A damaged line hides only itself: the samples before and after it load, the original bytes are
// kept in a copy before any save can drop the damaged lines, and the log says how many lines were
// skipped, from which line, and which copy.
TEST(UserStorageLoad, UnreadableLinesAreSkippedAndKeptInACopy)
{
    const Database::Sample a = MakeSample(1, 10, 2, "A");
    const Database::Sample c3 = MakeSample(3, 30, 6, "C");
    const struct {
        const char* name;
        std::string text;
        std::vector<Database::Sample> expected;
        size_t first;
        size_t count;
    } cases[] = {
        {"id that is not hexadecimal", "1 10 2 A\nzz 20 4 B\n3 30 6 C\n", {a, c3}, 2, 1},
        {"value beyond 32 bits", "1 10 2 A\n2 4294967296 4 B\n3 30 6 C\n", {a, c3}, 2, 1},
        {"missing quantity, next line not a number: both lines go", "1 10 2 A\n2 20\nGold\n3 30 6 C\n", {a, c3}, 2, 2},
        {"text ends inside a sample", "1 10 2 A\n2 20", {a}, 2, 1},
        {"last line lacks its quantity", "1 10 2 A\n2 20\n\n", {a}, 2, 1},
        {"damage after blank lines", "\n\n1 10 2 A\n\n\n\txyz 1 1 B\n3 30 6 C", {a, c3}, 6, 1},
        {"damage on the first line", "?\n1 10 2 A\n", {a}, 1, 1},
        {"damage on every other line", "x\n1 10 2 A\ny 1\n3 30 6 C\r\n-\r\n", {a, c3}, 1, 3},
        {"damage after lines ended by carriage returns alone", "1 10 2 A\r\r?\r3 30 6 C\r", {a, c3}, 3, 1},
        {"damage after CR LF and lone CR lines", "1 10 2 A\r\n\r\n\r?\n3 30 6 C\n", {a, c3}, 4, 1},
        {"a carriage return inside a material ends its line", "1 10 2 A\rxB\n3 30 6 C\n", {a, c3}, 2, 1},
        {"control character in a material", "1 10 2 A\n2 20 4 B\x01x\n3 30 6 C\n", {a, c3}, 2, 1},
        {"escape sequence in a material", "1 10 2 A\r2 20 4 \x1b[2J\r3 30 6 C\r", {a, c3}, 2, 1},
        {"material past the length limit", "1 10 2 A\n2 20 4 " + std::string(materialLimit + 1, 'B') + "\n3 30 6 C\n",
         {a, c3}, 2, 1},
        {"huge material with blanks", "1 10 2 A\n2 20 4 " + std::string(1 << 20, ' ') + std::string(1 << 20, 'B') + "\n3 30 6 C\n",
         {a, c3}, 2, 1},
        {"a damaged line in the middle of 200", [] {
             std::string text;
             for (int i = 1; i <= 200; ++i)
                 text += i == 100 ? "1OO 1 1 X\n" : std::to_string(i) + " 10 2 A\n";
             return text;
         }(), [] {
             std::vector<Database::Sample> samples;
             for (int i = 1; i <= 200; ++i)
                 if (i != 100)
                     samples.push_back(MakeSample(std::stoull(std::to_string(i), nullptr, 16), 10, 2, "A"));
             return samples;
         }(), 100, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StorageFolder storage;
        WriteFile(storage.DataFile(), c.text);
        Load load = LoadFromStorage();
        ASSERT_TRUE(load.database.has_value()) << "expected every readable sample";
        EXPECT_EQ(load.database->samples, MakeSamples(c.expected));
        EXPECT_EQ(ReadFile(storage.Folder() / "data.txt.unread-1"), c.text) << "the copy must hold the original";
        EXPECT_EQ(load.log, std::vector<std::string>{SkippedLog(c.count, c.first, "data.txt.unread-1")});
        EXPECT_EQ(load.stop.line, c.first) << "the first skipped line";
        EXPECT_EQ(load.stop.skipped, c.count) << "how many lines were skipped";
        EXPECT_EQ(load.stop.keptAs, "data.txt.unread-1");
        EXPECT_EQ(load.stop.unreadable, "");
    }
}

TEST(UserStorageLoad, EachDamagedLoadKeepsItsOwnCopy)
{
    StorageFolder storage;
    const std::string first = "1 10 2 A\nnot a sample\n2 20 4 B\n";
    const std::string second = "1 10 2 A\n2 20 4 B\n3 30\nworse\n";
    WriteFile(storage.DataFile(), first);
    Load firstLoad = LoadFromStorage();
    ASSERT_TRUE(firstLoad.database.has_value());
    // The rewrite that follows a load drops the unreadable lines from data.txt, not from the copy.
    ASSERT_TRUE(SaveToStorage(*firstLoad.database).written);
    EXPECT_EQ(ReadFile(storage.DataFile()), "1 10 2 A\n2 20 4 B\n");

    WriteFile(storage.DataFile(), second);
    Load secondLoad = LoadFromStorage();
    EXPECT_EQ(secondLoad.log, std::vector<std::string>{SkippedLog(2, 3, "data.txt.unread-2")});
    EXPECT_EQ(ReadFile(storage.Folder() / "data.txt.unread-1"), first) << "the first copy must not be overwritten";
    EXPECT_EQ(ReadFile(storage.Folder() / "data.txt.unread-2"), second);
}

// Starting again and again with the same damage keeps one copy, whichever copy holds those bytes;
// new damage gets a copy of its own.
TEST(UserStorageLoad, SameDamageIsCopiedOnce)
{
    StorageFolder storage;
    const std::string first = "1 10 2 A\nnot a sample\n";
    const std::string second = "1 10 2 A\n2 20 4 B\nworse\n";
    const struct {
        const std::string* text;
        const char* keptAs;
        int line;
    } loads[] = {
        {&first, "data.txt.unread-1", 2}, {&first, "data.txt.unread-1", 2}, {&first, "data.txt.unread-1", 2},
        {&second, "data.txt.unread-2", 3}, {&second, "data.txt.unread-2", 3}, {&first, "data.txt.unread-1", 2},
        {&second, "data.txt.unread-2", 3}, {&first, "data.txt.unread-1", 2},
    };
    int n = 0;
    for (const auto& load : loads) {
        SCOPED_TRACE("load " + std::to_string(++n));
        WriteFile(storage.DataFile(), *load.text);
        const Load result = LoadFromStorage();
        ASSERT_TRUE(result.database.has_value());
        EXPECT_EQ(result.stop.keptAs, load.keptAs);
        EXPECT_EQ(result.stop.line, size_t(load.line));
        EXPECT_EQ(result.log, std::vector<std::string>{SkippedLog(1, size_t(load.line), load.keptAs)});
        EXPECT_EQ(ReadFile(storage.Folder() / load.keptAs), *load.text);
    }
    EXPECT_EQ(FolderNames(storage),
              (std::vector<std::string>{"data.txt", "data.txt.unread-1", "data.txt.unread-2"}));
}

// Temporary files of saves killed before their rename go at the next start once clearly old.
TEST(UserStorageLoad, OrphanedTemporaryFilesAreRemovedAtStart)
{
    using namespace std::chrono_literals;
    for (const bool withData : {true, false}) {
        SCOPED_TRACE(withData ? "with data.txt" : "without data.txt");
        StorageFolder storage;
        if (withData)
            WriteFile(storage.DataFile(), "1 10 2 A\n");
        const auto now = std::filesystem::file_time_type::clock::now();
        const struct {
            const char* name;
            std::chrono::minutes age;
            bool kept;
        } files[] = {
            {"data.txt.00112233aabbccdd.tmp", 11min, false},
            {"data.txt.ffffffffffffffff.tmp", 24h * 30, false},
            {"data.txt.0123456789abcdef.tmp", 5min, true}, // a save of another instance may be under way
            {"notes.tmp", 60min, true},
            {"data.txt.unread-1", 60min, true},
        };
        for (const auto& file : files) {
            WriteFile(storage.Folder() / file.name, "1 10 2 A\n");
            std::filesystem::last_write_time(storage.Folder() / file.name, now - file.age);
        }
        const Load load = LoadFromStorage();
        EXPECT_EQ(load.database.has_value(), withData);
        for (const auto& file : files)
            EXPECT_EQ(std::filesystem::exists(storage.Folder() / file.name), file.kept) << file.name;
    }
}

// On a full disk the copy of a damaged file cannot be kept: the load goes on, and no save writes
// over data.txt until the copy is kept.
TEST(UserStorageLoad, CopyThatCannotBeWrittenIsLoggedAndNoSaveWritesOverTheFile)
{
    if (!FileSizeLimit::available)
        GTEST_SKIP() << "needs a per-process file size limit, which only POSIX systems have";
    StorageFolder storage;
    const std::string damaged = "not a sample\n1 10 2 A\n";
    WriteFile(storage.DataFile(), damaged);
    Load load;
    {
        FileSizeLimit noRoom(0);
        load = LoadFromStorage();
    }
    ASSERT_TRUE(load.database.has_value()) << "a failed copy must not fail the load";
    EXPECT_EQ(load.stop.line, 1u);
    EXPECT_EQ(load.stop.keptAs, "") << "no copy was kept";
    EXPECT_EQ(load.database->samples, MakeSamples({MakeSample(1, 10, 2, "A")}));
    ASSERT_EQ(load.log.size(), 1u) << testing::PrintToString(load.log);
    const std::string prefix = "Skipped unreadable line 1 of database file; unable to keep original as data.txt.unread-1: ";
    EXPECT_TRUE(load.log[0].starts_with(prefix) && load.log[0].size() > prefix.size())
        << "expected \"" << prefix << "\" and SDL's error text, got \"" << load.log[0] << "\"";
    EXPECT_EQ(FolderNames(storage), std::vector<std::string>{"data.txt"}) << "a partial copy must be removed";

    // Room for the new data.txt but not for the copy as well: the save fails and says why.
    Record(*load.database, MakeSample(2, 20, 4, "B"));
    Save save;
    {
        FileSizeLimit roomForOne(damaged.size() - 1);
        save = SaveToStorage(*load.database);
    }
    EXPECT_FALSE(save.written) << "a damaged data.txt must not be written over before its copy is kept";
    ASSERT_FALSE(save.log.empty());
    EXPECT_TRUE(save.log.back().starts_with(
        "Failed to write to user storage: couldn't keep the damaged data.txt as data.txt.unread-1: "))
        << save.log.back();
    EXPECT_EQ(ReadFile(storage.DataFile()), damaged);

    // With room, the copy is kept first, then data.txt is replaced.
    save = SaveToStorage(*load.database);
    EXPECT_TRUE(save.written) << testing::PrintToString(save.log);
    EXPECT_EQ(save.log, std::vector<std::string>{SkippedLog(1, 1, "data.txt.unread-1")});
    EXPECT_EQ(ReadFile(storage.Folder() / "data.txt.unread-1"), damaged);
    EXPECT_EQ(FileSamples(), MakeSamples({MakeSample(1, 10, 2, "A"), MakeSample(2, 20, 4, "B")}));
}

TEST(UserStorageSave, EmptyMaterialSurvivesSaveAndLoad)
{
    StorageFolder storage;
    Database saved = WithSamples({MakeSample(1, 10, 2, ""), MakeSample(2, 20, 4, "B")});
    ASSERT_TRUE(SaveToStorage(saved).written);
    const std::string text = ReadFile(storage.DataFile());
    EXPECT_NE(text.find("1 10 2 \n"), std::string::npos) << "expected the line \"1 10 2 \", file:\n" << text;
    Load load = LoadFromStorage();
    ASSERT_TRUE(load.database.has_value());
    EXPECT_EQ(load.database->samples, saved.samples);
}

// 150 000 samples make a file, a sample array and a second save's text beyond the size from which
// blocks come straight from the system.
TEST(UserStorageSave, ManySamplesRoundTrip)
{
    for (const uint32_t count : {5000u, 150000u}) {
        SCOPED_TRACE(testing::Message() << count << " samples");
        StorageFolder storage;
        Database saved = ManySamples(count);
        ASSERT_TRUE(SaveToStorage(saved).written);
        Load load = LoadFromStorage();
        ASSERT_TRUE(load.database.has_value());
        EXPECT_TRUE(load.log.empty()) << testing::PrintToString(load.log);
        EXPECT_TRUE(load.database->samples == saved.samples) << "the loaded samples differ from the saved ones";
        EXPECT_EQ(load.database->profiles.size(), saved.profiles.size());
        // Saved again from the loaded copy, the file must come out byte for byte the same.
        const std::string first = ReadFile(storage.DataFile());
        ASSERT_TRUE(SaveToStorage(*load.database).written);
        EXPECT_TRUE(ReadFile(storage.DataFile()) == first) << "a second save changed data.txt";
        EXPECT_EQ(FolderNames(storage), std::vector<std::string>{"data.txt"});
    }
}

// data.txt as the writer makes it from these samples, in their order.
std::string WrittenText(const Samples& samples)
{
    std::ostringstream text;
    for (const auto& [id, sample] : samples)
        text << sample << '\n';
    return text.str();
}

// A save after a few additions, deletions and replacements patches only their lines of the text
// it kept: the file must come out byte for byte as a save that writes every line, whichever lines
// changed (the first, the last, a deleted one's that the last sample takes), from a file loaded as
// written and from one that was not (blank runs, CR LF, a repeated id), and load as the same samples.
TEST(UserStorageSave, SavesAfterFewChangesWriteWhatAWholeWriteWould)
{
    const std::string loose = "  a 3000 1   Gold\r\nb 6000 2 Iron\n\nb 6100 2 Iron\nc 9000 3 Tin\n";
    for (const std::string& start : {std::string(), WrittenText(ManySamples(300).samples), loose}) {
        SCOPED_TRACE(testing::Message() << "starting from " << start.size() << " bytes");
        StorageFolder storage;
        if (!start.empty())
            WriteFile(storage.DataFile(), start);
        Database instance = LoadedInstance();
        // Only a text exactly as written can be patched; the loose one is written whole once.
        EXPECT_EQ(instance.stored.textKept, !start.empty() && start != loose);
        std::mt19937 random(uint32_t(start.size()));
        uint64_t nextId = 1000;
        uint64_t handId = 0;
        for (int step = 0; step < 400; ++step) {
            const auto pick = [&] {
                return (instance.samples.begin() + std::ptrdiff_t(random() % instance.samples.size()))->first;
            };
            const uint32_t op = random() % 10;
            const auto value = int32_t(random() % 100000) - 1000;
            if (op < 4 || instance.samples.empty())
                Record(instance, MakeSample(nextId++, value, 1 + int32_t(random() % 9), op % 2 ? "Gold" : "Tin Ore"));
            else if (op < 6)
                Delete(instance, pick());
            else if (op < 7)
                Delete(instance, (instance.samples.end() - 1)->first);
            else if (op < 9)
                Record(instance, MakeSample(pick(), value, 2, op % 2 ? "Iron" : ""));
            else
                Record(instance, MakeSample(instance.samples.begin()->first, value, 3, "First"));
            // A hand edit in between: the next save merges and writes every line, later ones patch again.
            if (step % 150 == 149) {
                handId = 0xabc000 + uint64_t(step);
                std::ostringstream line;
                line << std::hex << handId << " 5000 2 Hand\n";
                WriteFile(storage.DataFile(), ReadFile(storage.DataFile()) + line.str());
            }
            // Several changes between some saves, one between others.
            if (random() % 3 == 0)
                continue;
            ASSERT_TRUE(Saved(instance)) << "step " << step;
            if (handId != 0) {
                EXPECT_TRUE(instance.samples.contains(handId)) << "step " << step << ": the hand-written line was not taken in";
            }
            handId = 0;
            ASSERT_EQ(ReadFile(storage.DataFile()), WrittenText(instance.samples)) << "step " << step;
        }
        ASSERT_TRUE(Saved(instance));
        EXPECT_TRUE(instance.stored.textKept) << "a save keeps the text it wrote";
        EXPECT_EQ(ReadFile(storage.DataFile()), WrittenText(instance.samples));
        EXPECT_TRUE(FileSamples() == instance.samples) << "the file loads as other samples than were saved";
    }
}

// A loaded text is kept for the next save to patch exactly when it is byte for byte what the writer
// makes of its samples: each way of reading to the same samples from other bytes is not kept.
TEST(UserStorageLoad, TextIsKeptExactlyWhenTheWriterWouldWriteIt)
{
    const struct {
        std::string text;
        bool kept;
    } cases[] = {
        {"1a 9000 3 Gold\n1b 5000 2 Iron Ore\n", true},
        {"ffffffffffffffff 0 1 X\n1 -5 -7 \n", true},
        {"1a 2147483647 -2147483648 Ten digits\n1b 1000000000 -1000000000 Y\n", true},
        {"1A 9000 3 Gold\n", false},
        {"01a 9000 3 Gold\n", false},
        {"1a 09000 3 Gold\n", false},
        {"1a 9000 03 Gold\n", false},
        {"1a -0 3 Gold\n", false},
        {"1a 9000 -0 Gold\n", false},
        {"1a 02147483647 3 Gold\n", false},
        {"1a 9000 3 Gold", false},
        {"1a 9000 3 Gold\r\n", false},
        {"1a 9000 3 Gold\n\n", false},
        {"\n1a 9000 3 Gold\n", false},
        {"1a 9000  3 Gold\n", false},
        {"1a 9000 3  Gold\n", false},
        {"1a 9000 3\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        StorageFolder storage;
        WriteFile(storage.DataFile(), c.text);
        Load load = LoadFromStorage();
        ASSERT_TRUE(load.database.has_value());
        EXPECT_EQ(load.database->stored.textKept, c.kept);
        // Either way the next save writes what a whole write would.
        ASSERT_TRUE(SaveToStorage(*load.database).written);
        EXPECT_EQ(ReadFile(storage.DataFile()), WrittenText(load.database->samples));
    }
}

// Whether every file renamed into place was written, flushed and closed before its rename, and its
// folder flushed right after it; `published` names the files renamed over, in order.
::testing::AssertionResult PublishedDurably(const std::vector<std::string>& steps, const std::vector<std::string>& published)
{
    const auto list = [&] { return "\nsteps:\n  " + testing::PrintToString(steps); };
    std::vector<std::string> renamed;
    for (size_t i = 0; i < steps.size(); ++i) {
        std::istringstream words(steps[i]);
        std::string verb, temporary, over, target;
        if (!(words >> verb >> temporary >> over >> target) || verb != "rename")
            continue;
        renamed.push_back(target);
        // The temporary's own steps before the rename, in order.
        std::vector<std::string> before;
        for (size_t j = 0; j < i; ++j)
            if (steps[j].ends_with(" " + temporary))
                before.push_back(steps[j].substr(0, steps[j].find(' ')));
        const bool ordered = before.size() >= 3 && before.front() == "create" && before[before.size() - 2] == "sync" &&
                             before.back() == "close" &&
                             std::all_of(before.begin() + 1, before.end() - 2, [](const std::string& s) { return s == "write"; });
        if (!ordered)
            return ::testing::AssertionFailure() << "expected " << temporary << " created, written, flushed and closed before "
                                                 << "its rename over " << target << ", got " << testing::PrintToString(before) << list();
        if (i + 1 == steps.size() || steps[i + 1] != "sync folder of " + target)
            return ::testing::AssertionFailure() << "expected the folder flushed right after the rename over " << target << list();
    }
    if (renamed != published)
        return ::testing::AssertionFailure() << "expected renames over " << testing::PrintToString(published) << ", got "
                                             << testing::PrintToString(renamed) << list();
    return ::testing::AssertionSuccess();
}

// Every way a file is published flushes it to the disk before its rename and its folder after:
// a save that appends to the kept text, one that patches a line of it, one that writes every line,
// one that merges, and the copies of damaged files, made by a load or by a save.
TEST(UserStorageSave, EveryPublishedFileIsFlushedBeforeItsRenameAndItsFolderAfter)
{
    const std::string written = WrittenText(ManySamples(50).samples);
    const std::string loose = "  1 10 2 A\r\n2  20 4 B\n";
    const std::string damaged = "1 10 2 A\nnot a sample\n2 20 4 B\n";
    const struct {
        const char* name;
        const std::string* start; // data.txt before the load; none when null
        void (*change)(Database&, const IsolatedUserStorage&);
        std::vector<std::string> published;
    } cases[] = {
        {"the first save, which makes the file", nullptr,
         [](Database& d, const IsolatedUserStorage&) { Record(d, MakeSample(1, 10, 2, "A")); }, {"data.txt"}},
        {"a save that appends to the kept text", &written,
         [](Database& d, const IsolatedUserStorage&) { Record(d, MakeSample(0xabc, 10, 2, "A")); }, {"data.txt"}},
        {"a save that patches a line of the kept text", &written,
         [](Database& d, const IsolatedUserStorage&) { Record(d, MakeSample(d.samples.begin()->first, 10, 2, "A")); },
         {"data.txt"}},
        {"a save that writes every line of a file not as written", &loose,
         [](Database& d, const IsolatedUserStorage&) { Record(d, MakeSample(0xabc, 10, 2, "A")); }, {"data.txt"}},
        {"a load that keeps a copy of damage, then a save", &damaged,
         [](Database& d, const IsolatedUserStorage&) { Record(d, MakeSample(0xabc, 10, 2, "A")); },
         {"data.txt.unread-1", "data.txt"}},
        {"a save that merges a hand edit", &written,
         [](Database& d, const IsolatedUserStorage& storage) {
             WriteFile(storage.DataFile(), ReadFile(storage.DataFile()) + "abd 5000 2 Hand\n");
             Record(d, MakeSample(0xabc, 10, 2, "A"));
         },
         {"data.txt"}},
        {"a save that keeps a copy of damage written since the load", &written,
         [](Database& d, const IsolatedUserStorage& storage) {
             WriteFile(storage.DataFile(), ReadFile(storage.DataFile()) + "damage\n");
             Record(d, MakeSample(0xabc, 10, 2, "A"));
         },
         {"data.txt.unread-1", "data.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StorageFolder storage;
        if (c.start)
            WriteFile(storage.DataFile(), *c.start);
        RecordingFiles files;
        UserStorage recorded(files);
        Database instance = LoadedInstance(recorded);
        c.change(instance, storage);
        const Save save = SaveToStorage(recorded, instance);
        ASSERT_TRUE(save.written) << testing::PrintToString(save.log);
        EXPECT_TRUE(PublishedDurably(files.steps, c.published));
        EXPECT_EQ(ReadFile(storage.DataFile()), WrittenText(instance.samples));
    }
}

// A file that repeats an id loads the later line, and the first save after the load, whether or
// not it adds a sample, writes that line and not the earlier one.
TEST(UserStorageSave, RepeatedIdKeepsItsLaterLineThroughTheFirstSave)
{
    const Database::Sample later = MakeSample(0x1a, 8000, 4, "Iron");
    const struct {
        const char* name;
        std::string text;
    } files[] = {
        {"the repeat is the last line", "1a 9000 3 Gold\n1a 8000 4 Iron\n"},
        {"another line between", "1a 9000 3 Gold\n2 10 2 A\n1a 8000 4 Iron\n"},
        {"lines before and after", "1 10 2 A\n1a 9000 3 Gold\n1a 8000 4 Iron\n3 30 6 C\n"},
    };
    for (const auto& file : files) {
        for (const bool record : {false, true}) {
            SCOPED_TRACE(std::string(file.name) + (record ? ", a sample recorded before the save" : ", saved as loaded"));
            StorageFolder storage;
            WriteFile(storage.DataFile(), file.text);
            Database instance = LoadedInstance();
            const auto loaded = instance.samples.find(0x1a);
            ASSERT_TRUE(loaded != instance.samples.end() && loaded->second == later) << "the later line must win";
            if (record)
                Record(instance, MakeSample(0x99, 7000, 7, "Copper"));
            ASSERT_TRUE(Saved(instance));
            EXPECT_EQ(ReadFile(storage.DataFile()), WrittenText(instance.samples)) << "loaded from:\n" << file.text;
            const Samples saved = FileSamples();
            const auto kept = saved.find(0x1a);
            ASSERT_TRUE(kept != saved.end()) << "the repeated id is gone from data.txt";
            EXPECT_EQ(kept->second, later) << "the save wrote the earlier line of the repeated id";
            EXPECT_EQ(saved, instance.samples);
        }
    }
}

TEST(UserStorageSave, UnopenableStorageFailsBothWays)
{
    StorageFolder storage;
    // A regular file where SDL must make the organisation's folder.
    WriteFile(storage.Root() / "minaura", "not a folder");
    Database database = WithSamples({MakeSample(1, 10, 2, "A")});

    const Save save = SaveToStorage(database);
    EXPECT_FALSE(save.written);
    ASSERT_EQ(save.log.size(), 1u) << testing::PrintToString(save.log);
    const std::string writePrefix = "Failed to write to user storage: ";
    EXPECT_TRUE(save.log[0].starts_with(writePrefix) && save.log[0].size() > writePrefix.size()) << save.log[0];

    Load load = LoadFromStorage();
    EXPECT_FALSE(load.database.has_value());
    ASSERT_EQ(load.log.size(), 1u) << testing::PrintToString(load.log);
    const std::string loadPrefix = "Unable to open user storage: ";
    EXPECT_TRUE(load.log[0].starts_with(loadPrefix) && load.log[0].size() > loadPrefix.size()) << load.log[0];
}

// A folder where data.txt belongs is neither an empty database nor something to save over.
TEST(UserStorageLoad, DataFileThatIsAFolderIsReportedAndKept)
{
    for (const bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "empty folder" : "folder with a file in it");
        StorageFolder storage;
        std::filesystem::create_directories(storage.DataFile());
        if (!empty)
            WriteFile(storage.DataFile() / "kept", "inside");
        const Load load = LoadFromStorage();
        EXPECT_FALSE(load.database.has_value());
        EXPECT_EQ(load.log, std::vector<std::string>{"Unable to get database file: data.txt is not a regular file"});
        EXPECT_EQ(load.stop.unreadable, "data.txt is not a regular file") << "the window must be told at start";

        const Save save = SaveToStorage(WithSamples({MakeSample(1, 10, 2, "A")}));
        EXPECT_FALSE(save.written);
        EXPECT_EQ(save.log, std::vector<std::string>{"Failed to write to user storage: data.txt is not a regular file"});
        EXPECT_TRUE(std::filesystem::is_directory(storage.DataFile()));
        if (!empty) {
            EXPECT_EQ(ReadFile(storage.DataFile() / "kept"), "inside");
        }
        EXPECT_EQ(FolderNames(storage), std::vector<std::string>{"data.txt"});
    }
}

// A data.txt that is a symbolic link to nothing is no first start: the window is told at start,
// and no save writes anything where the link points.
TEST(UserStorageLoad, BrokenLinkIsReportedAtStart)
{
    const struct {
        const char* name;
        const char* target; // under the test's root, which holds no such file
    } cases[] = {
        {"file gone from its folder", "synced/samples.txt"},
        {"folder gone too", "unmounted/share/samples.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StorageFolder storage;
        std::filesystem::create_directories(storage.Root() / "synced");
        std::filesystem::create_directories(storage.Folder());
        std::error_code error;
        std::filesystem::create_symlink(storage.Root() / c.target, storage.DataFile(), error);
        if (error || !std::filesystem::is_symlink(storage.DataFile()))
            GTEST_SKIP() << "cannot make a symbolic link here (Windows without the right to, or Wine): " << error.message();

        const Load load = LoadFromStorage();
        EXPECT_FALSE(load.database.has_value());
        const std::string expected = "data.txt is a link to a file that does not exist (";
        EXPECT_TRUE(load.stop.unreadable.starts_with(expected))
            << "expected the start notice to begin \"" << expected << "\", got \"" << load.stop.unreadable << "\"";
        ASSERT_EQ(load.log.size(), 1u) << testing::PrintToString(load.log);
        EXPECT_EQ(load.log[0], "Unable to get database file: " + load.stop.unreadable);
        EXPECT_TRUE(std::filesystem::is_symlink(storage.DataFile())) << "the link must stay";
    }
}

#ifndef _WIN32
// A data.txt that is there but cannot be read is reported at start, never blocks the load, and is
// not written over.
TEST(UserStorageLoad, DataFileThatCannotBeReadIsReportedAtStart)
{
    const struct {
        const char* name;
        void (*make)(const std::filesystem::path&);
        const char* logPrefix;
    } cases[] = {
        {"a FIFO, which would block a plain open", [](const std::filesystem::path& path) {
             std::filesystem::create_directories(path.parent_path());
             ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
         }, "Unable to get database file: data.txt is not a regular file"},
        {"no permission to read", [](const std::filesystem::path& path) {
             WriteFile(path, "1 10 2 A\n");
             std::filesystem::permissions(path, std::filesystem::perms::none);
         }, "Unable to read database file: Couldn't open "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StorageFolder storage;
        c.make(storage.DataFile());
        if (std::string(c.name) == "no permission to read" && access(storage.DataFile().c_str(), R_OK) == 0)
            continue; // run as root, who reads anything
        const Load load = LoadFromStorage();
        EXPECT_FALSE(load.database.has_value());
        ASSERT_EQ(load.log.size(), 1u) << testing::PrintToString(load.log);
        EXPECT_TRUE(load.log[0].starts_with(c.logPrefix)) << load.log[0];
        EXPECT_NE(load.stop.unreadable, "") << "the window must be told at start";
        const Save save = SaveToStorage(WithSamples({MakeSample(2, 20, 4, "B")}));
        EXPECT_FALSE(save.written) << "what cannot be read must not be written over";
    }
}

#endif


// A data.txt that is a symbolic link stays one: the file it leads to is replaced, in its own
// folder, and keeps its permissions.
TEST(UserStorageSave, SymbolicLinkStaysALinkAndPermissionsStay)
{
    StorageFolder storage;
    const std::filesystem::path synced = storage.Root() / "synced";
    WriteFile(synced / "samples.txt", "1 9000 3 Gold\n");
    std::filesystem::permissions(synced / "samples.txt", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::filesystem::perms mode = std::filesystem::status(synced / "samples.txt").permissions();
    std::filesystem::create_directories(storage.Folder());
    std::error_code error;
    std::filesystem::create_symlink(synced / "samples.txt", storage.DataFile(), error);
    if (error || !std::filesystem::is_symlink(storage.DataFile()))
        GTEST_SKIP() << "cannot make a symbolic link here (Windows without the right to, or Wine): " << error.message();

    Database instance = LoadedInstance();
    ASSERT_EQ(instance.samples.size(), 1u);
    Record(instance, MakeSample(2, 5000, 2, "Iron"));
    ASSERT_TRUE(Saved(instance));
    EXPECT_TRUE(std::filesystem::is_symlink(storage.DataFile())) << "the save replaced the link with a file";
    EXPECT_EQ(ReadFile(synced / "samples.txt"), "1 9000 3 Gold\n2 5000 2 Iron\n");
    EXPECT_EQ(std::filesystem::status(synced / "samples.txt").permissions(), mode) << "the permission bits must be kept";
    std::vector<std::string> syncedNames;
    for (const auto& entry : std::filesystem::directory_iterator(synced))
        syncedNames.push_back(entry.path().filename().string());
    EXPECT_EQ(syncedNames, std::vector<std::string>{"samples.txt"}) << "no temporary file may be left";
}

#ifdef _WIN32
// A file's access list as text (SDDL); what went wrong when it cannot be had.
std::string AccessList(const std::filesystem::path& path)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD code = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                             nullptr, nullptr, &descriptor);
    if (code != ERROR_SUCCESS)
        return "unreadable, error " + std::to_string(code);
    LPWSTR text = nullptr;
    std::string list = "not convertible to text";
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                             nullptr)) {
        list = std::filesystem::path(text).string();
        LocalFree(text);
    }
    LocalFree(descriptor);
    return list;
}

// Gives the file an access list of its own instead of the one it inherits from its folder.
bool SetOwnAccessList(const std::filesystem::path& path, const wchar_t* list)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(list, SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    const DWORD code = SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                             DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                             nullptr, dacl, nullptr);
    LocalFree(descriptor);
    return code == ERROR_SUCCESS;
}

// On Windows a file's permissions are its access list: one of its own survives a save.
TEST(UserStorageSave, AccessListIsKept)
{
    StorageFolder storage;
    WriteFile(storage.DataFile(), "1 9000 3 Gold\n");
    // Protected (not inherited): full access for everyone, which a file made in the folder lacks.
    if (!SetOwnAccessList(storage.DataFile(), L"D:P(A;;FA;;;WD)") || !AccessList(storage.DataFile()).starts_with("D:P"))
        GTEST_SKIP() << "this file system keeps no access list of a file's own; got " << AccessList(storage.DataFile());
    const std::string before = AccessList(storage.DataFile());
    Database instance = LoadedInstance();
    Record(instance, MakeSample(2, 5000, 2, "Iron"));
    ASSERT_TRUE(Saved(instance));
    EXPECT_EQ(ReadFile(storage.DataFile()), "1 9000 3 Gold\n2 5000 2 Iron\n");
    EXPECT_EQ(AccessList(storage.DataFile()), before) << "the save must keep the file's own access list";
}
#endif

// The file's permission bits survive a save.
TEST(UserStorageSave, PermissionBitsAreKept)
{
    StorageFolder storage;
    WriteFile(storage.DataFile(), "1 9000 3 Gold\n");
    const auto mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    std::filesystem::permissions(storage.DataFile(), mode);
    const auto before = std::filesystem::status(storage.DataFile()).permissions();
    Database instance = LoadedInstance();
    Record(instance, MakeSample(2, 5000, 2, "Iron"));
    ASSERT_TRUE(Saved(instance));
    EXPECT_EQ(std::filesystem::status(storage.DataFile()).permissions(), before);
}

// A save waits its turn while another holds the lock, and gives up after a bounded time with a
// reason; the samples stay in memory and the next save writes them. The lock is the real one; the
// save's clock moves only as it waits, so ten seconds of waiting take none.
TEST(UserStorageSave, SaveWaitsItsTurnAndGivesUpWithAReason)
{
    StorageFolder storage;
    WriteFile(storage.DataFile(), "1 9000 3 Gold\n");
    Database instance = LoadedInstance();
    Record(instance, MakeSample(2, 5000, 2, "Iron"));
    const std::string lockPath = (storage.Folder() / "data.txt.lock").string();
    QuickClockFiles files;
    UserStorage quick(files);
    {
        // Held for 300 ms of the save's clock by another handle, as another instance would: the
        // save waits for it, and no longer.
        FileLock other;
        ASSERT_EQ(other.TryTake(lockPath), FileLock::Result::Taken) << SDL_GetError();
        files.whileWaiting = [&](uint64_t waited) {
            if (waited == 300)
                other.Release();
        };
        const Save save = SaveToStorage(quick, instance);
        files.whileWaiting = nullptr;
        EXPECT_TRUE(save.written) << testing::PrintToString(save.log);
        EXPECT_EQ(files.waited, 300u) << "expected the save to wait exactly until the lock was let go (ms)";
    }
    Record(instance, MakeSample(3, 7000, 7, "Copper"));
    {
        FileLock other;
        ASSERT_EQ(other.TryTake(lockPath), FileLock::Result::Taken) << SDL_GetError();
        const uint64_t before = files.waited;
        const Save save = SaveToStorage(quick, instance);
        EXPECT_FALSE(save.written);
        EXPECT_EQ(files.waited - before, 10000u) << "expected the save to give up after 10 s of waiting (ms)";
        EXPECT_EQ(save.log, std::vector<std::string>{
                                "Failed to write to user storage: another instance kept data.txt locked for 10 seconds"});
        EXPECT_EQ(instance.samples.size(), 3u) << "the samples stay in memory";
        EXPECT_EQ(ReadFile(storage.DataFile()), "1 9000 3 Gold\n2 5000 2 Iron\n");
    }
    ASSERT_TRUE(Saved(instance));
    EXPECT_EQ(FileSamples(), instance.samples);
}

// The real files, but the lock answers as a file system would that has none, or refuses it for
// another reason: the flock errors EOPNOTSUPP and ENOLCK, or an open that failed.
class LockRefusingFiles : public SystemFiles {
public:
    explicit LockRefusingFiles(LockResult answer) : answer(answer) {}
    LockResult TryLock(const std::string& path) override
    {
        SDL_SetError("Couldn't lock %s: Operation not supported", std::filesystem::path(path).filename().string().c_str());
        return answer;
    }

private:
    LockResult answer;
};

// Where the file system offers no locks, saves go ahead without taking turns, as before there were
// any, and say so once per run; a lock refused for another reason still stops the save.
TEST(UserStorageSave, SavesWorkWhereLocksDoNot)
{
    const struct {
        const char* name;
        FileOps::LockResult answer;
        bool saved;
    } cases[] = {
        {"no locks on this file system", FileOps::LockResult::Unsupported, true},
        {"the lock file cannot be locked", FileOps::LockResult::Failed, false},
    };
    const std::string notice = "This file system cannot lock data.txt.lock, so saves do not take turns: two Minaura "
                               "windows saving at the same moment may lose a sample.";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StorageFolder storage;
        // Damage, so the load too needs its turn, for the unread copy.
        WriteFile(storage.DataFile(), "1 9000 3 Gold\n?\n");
        LockRefusingFiles files(c.answer);
        UserStorage refused(files);
        std::optional<Database> loaded;
        std::vector<std::string> loadLog;
        {
            SdlLogCapture log;
            loaded = refused.Load();
            loadLog = log.messages;
        }
        ASSERT_TRUE(loaded.has_value());
        Database instance = std::move(*loaded);
        Record(instance, MakeSample(2, 5000, 2, "Iron"));
        const Save first = SaveToStorage(refused, instance);
        Record(instance, MakeSample(3, 7000, 7, "Copper"));
        const Save second = SaveToStorage(refused, instance);
        EXPECT_EQ(first.written && second.written, c.saved) << "first: " << testing::PrintToString(first.log)
                                                             << "\nsecond: " << testing::PrintToString(second.log);
        EXPECT_EQ(refused.SavesUnlocked(), c.saved);
        if (c.saved) {
            EXPECT_EQ(ReadFile(storage.DataFile()), "1 9000 3 Gold\n2 5000 2 Iron\n3 7000 7 Copper\n");
            EXPECT_EQ(ReadFile(storage.Folder() / "data.txt.unread-1"), "1 9000 3 Gold\n?\n")
                << "the damaged file is kept before the first save";
            EXPECT_EQ(loadLog, (std::vector<std::string>{
                                   "Saving without taking turns: Couldn't lock data.txt.lock: Operation not supported",
                                   SkippedLog(1, 2, "data.txt.unread-1")}));
            // The first save keeps the damaged file before it writes over it, reusing the load's copy.
            EXPECT_EQ(first.log, std::vector<std::string>{SkippedLog(1, 2, "data.txt.unread-1")})
                << "expected the notice in the load's log alone";
            EXPECT_TRUE(second.log.empty()) << "expected the notice in the load's log alone, got "
                                            << testing::PrintToString(second.log);
            EXPECT_EQ(refused.TakeNotice(), notice) << "the window learns it";
            EXPECT_EQ(refused.TakeNotice(), "") << "once";
        } else {
            EXPECT_EQ(ReadFile(storage.DataFile()), "1 9000 3 Gold\n?\n") << "nothing saved over the file";
            EXPECT_EQ(refused.TakeNotice(), "");
        }
    }
}

TEST(UserStorageSave, RenameOntoAFolderFailsAndCleansUp)
{
    StorageFolder storage;
    WriteFile(storage.DataFile() / "kept", "inside");
    const Save save = SaveToStorage(WithSamples({MakeSample(1, 10, 2, "A")}));
    EXPECT_FALSE(save.written);
    ASSERT_EQ(save.log.size(), 1u) << testing::PrintToString(save.log);
    EXPECT_TRUE(save.log[0].starts_with("Failed to write to user storage: ")) << save.log[0];
    EXPECT_EQ(ReadFile(storage.DataFile() / "kept"), "inside");
    EXPECT_EQ(FolderNames(storage), std::vector<std::string>{"data.txt"}) << "the temporary file must be removed";
}

// A write that runs out of space, at its start or in its last bytes (which SDL flushes only when
// it closes the file), leaves the previous file whole and no temporary file behind.
TEST(UserStorageSave, WriteOutOfSpaceKeepsPreviousFile)
{
    Database database = ManySamples(3000);
    std::ostringstream full;
    for (const auto& [id, sample] : database.samples)
        full << sample << '\n';
    const size_t fullSize = full.str().size();
    if (!FileSizeLimit::available)
        GTEST_SKIP() << "needs a per-process file size limit, which only POSIX systems have";
    const struct {
        const char* name;
        uint64_t limit;
    } cases[] = {{"no room at all", 0}, {"short by the last bytes", fullSize - 10}};
    const std::string previous = "1 10 2 Previous\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StorageFolder storage;
        WriteFile(storage.DataFile(), previous);
        Save save;
        {
            FileSizeLimit limit(c.limit);
            save = SaveToStorage(database);
        }
        EXPECT_FALSE(save.written) << "expected false when only " << c.limit << " of " << fullSize << " bytes fit";
        ASSERT_EQ(save.log.size(), 1u) << testing::PrintToString(save.log);
        EXPECT_TRUE(save.log[0].starts_with("Failed to write to user storage: ")) << save.log[0];
        EXPECT_EQ(ReadFile(storage.DataFile()), previous);
        EXPECT_EQ(FolderNames(storage), std::vector<std::string>{"data.txt"});
    }
}

// A save after one sample was edited or deleted rewrites that line inside the kept text and moves
// the rest; whether the line grew or shrank, and after a save that could not write (which puts the
// kept text back), data.txt is exactly the writer's text of the samples.
TEST(UserStorageSave, OneChangedLineIsRewrittenInPlaceAndTakenBackOnFailure)
{
    const struct {
        const char* name;
        std::function<void(Database&)> change;
    } cases[] = {
        {"an edit to a longer line", [](Database& d) { d.AddSample(MakeSample(d.samples.begin()[5].first, 123456789, 1234, "Much Longer Name")); }},
        {"an edit to a shorter line", [](Database& d) { d.AddSample(MakeSample(d.samples.begin()[5].first, 1, 1, "")); }},
        {"the first sample deleted", [](Database& d) { d.DeleteSample(d.samples.begin()->first); }},
        {"a middle sample deleted", [](Database& d) { d.DeleteSample(d.samples.begin()[1500].first); }},
        {"the last line, longer, into the place of a short one",
         [](Database& d) {
             d.AddSample(MakeSample(d.samples.begin()[d.samples.size() - 1].first, -2000000000, -2000000000, "A long name at the end"));
             ASSERT_TRUE(SaveToStorage(d).written);
             d.DeleteSample(d.samples.begin()[7].first);
         }},
    };
    const auto writerText = [](const Database& database) {
        std::ostringstream text;
        for (const auto& [id, sample] : database.samples)
            text << sample << '\n';
        return text.str();
    };
    for (const auto& c : cases) {
        for (const bool failFirst : {false, true}) {
            if (failFirst && !FileSizeLimit::available)
                continue;
            SCOPED_TRACE(std::string(c.name) + (failFirst ? ", after a save that could not write" : ""));
            StorageFolder storage;
            const Database made = ManySamples(3000);
            WriteFile(storage.DataFile(), writerText(made));
            Load load = LoadFromStorage();
            ASSERT_TRUE(load.database && load.database->stored.textKept) << "the writer's text is kept";
            Database& database = *load.database;
            StderrCapture quiet;
            c.change(database);
            if (failFirst) {
                const std::string before = ReadFile(storage.DataFile());
                FileSizeLimit limit(0);
                ASSERT_FALSE(SaveToStorage(database).written);
                EXPECT_TRUE(ReadFile(storage.DataFile()) == before) << "the failed save changed data.txt";
                // Else the next save would take data.txt for changed by another instance, and merge.
                EXPECT_TRUE(database.stored.text.View() == before) << "the kept text is not data.txt again";
            }
            const Save save = SaveToStorage(database);
            ASSERT_TRUE(save.written) << testing::PrintToString(save.log);
            EXPECT_TRUE(ReadFile(storage.DataFile()) == writerText(database)) << "data.txt is not the samples' text";
            EXPECT_TRUE(database.stored.text.View() == writerText(database)) << "the kept text is not the samples' text";
        }
    }
}

TEST(ImportFile, ReadsTextAndRefusesWhatIsNot)
{
    test::TempDir dir;
    WriteFile(dir.path / "friend.txt", "1a 9000 3 Gold\n");
    WriteFile(dir.path / "empty.txt", "");
    WriteFile(dir.path / "picture.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    std::filesystem::create_directories(dir.path / "folder.txt");
    {
        std::ofstream huge(dir.path / "huge.txt", std::ios::binary);
    }
    // Sparse: the size counts, not the disk it would take.
    std::filesystem::resize_file(dir.path / "huge.txt", 100ull * 1024 * 1024);

    const struct {
        const char* file;
        bool ok;
        std::string text; // the bytes when read, the start of the message when not
    } cases[] = {
        {"friend.txt", true, "1a 9000 3 Gold\n"},
        {"empty.txt", true, ""},
        {"picture.png", false, "picture.png is not a text file"},
        {"folder.txt", false, "folder.txt is a folder"},
        {"huge.txt", false, "huge.txt is too large (100 MB"},
        {"missing.txt", false, "Couldn't read missing.txt: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string text = "stale";
        std::string error = "stale";
        const bool ok = ReadImportFile((dir.path / c.file).string(), text, error);
        EXPECT_EQ(ok, c.ok) << "message: " << error;
        if (c.ok) {
            EXPECT_EQ(text, c.text);
            EXPECT_EQ(error, "");
        } else {
            EXPECT_TRUE(error.starts_with(c.text)) << "expected a message starting \"" << c.text << "\", got \""
                                                   << error << "\"";
        }
    }
}

// One instance loaded from the storage, its diagnostic lines kept out of the test output.
Database LoadedInstance(UserStorage& storage)
{
    StderrCapture quiet;
    SdlLogCapture log;
    std::optional<Database> loaded = storage.Load();
    return loaded ? std::move(*loaded) : Database{};
}

void Record(Database& instance, const Database::Sample& sample)
{
    StderrCapture quiet;
    instance.AddSample(sample);
}

void Delete(Database& instance, uint64_t id)
{
    StderrCapture quiet;
    instance.DeleteSample(id);
}

::testing::AssertionResult Saved(Database& instance)
{
    const Save save = SaveToStorage(instance);
    if (save.written)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "save failed: " << testing::PrintToString(save.log);
}

// The samples data.txt holds, read the way a new instance would.
Samples FileSamples()
{
    return LoadedInstance().samples;
}

// Two instances that loaded the same file, one saving after the other: each save takes in what
// the other saved, and each instance's own changes win for their ids.
TEST(UserStorageMerge, TwoInstancesKeepEachOthersChanges)
{
    const Database::Sample gold = MakeSample(0x1, 9000, 3, "Gold");
    const Database::Sample iron = MakeSample(0x2, 5000, 2, "Iron");
    const Database::Sample tinA = MakeSample(0xa, 6000, 2, "Tin");
    const Database::Sample tinB = MakeSample(0xb, 6100, 2, "Tin");
    const struct {
        const char* name;
        void (*first)(Database&);  // runs on the instance that saves first, then it saves
        void (*second)(Database&); // runs on the other instance, then it saves
        std::vector<Database::Sample> expected;
    } cases[] = {
        {"both add", [](Database& d) { Record(d, MakeSample(0xa, 6000, 2, "Tin")); },
         [](Database& d) { Record(d, MakeSample(0xb, 6100, 2, "Tin")); }, {gold, iron, tinA, tinB}},
        {"a delete there is taken in here", [](Database& d) { Delete(d, 0x1); },
         [](Database& d) { Record(d, MakeSample(0xb, 6100, 2, "Tin")); }, {iron, tinB}},
        {"a delete here does not come back from there", [](Database& d) { Record(d, MakeSample(0xa, 6000, 2, "Tin")); },
         [](Database& d) { Delete(d, 0x1); }, {iron, tinA}},
        {"a replacement there is taken in here", [](Database& d) { Record(d, MakeSample(0x1, 9300, 3, "Gold")); },
         [](Database& d) { Record(d, MakeSample(0xb, 6100, 2, "Tin")); },
         {MakeSample(0x1, 9300, 3, "Gold"), iron, tinB}},
        {"the later replacement wins", [](Database& d) { Record(d, MakeSample(0x1, 9300, 3, "Gold")); },
         [](Database& d) { Record(d, MakeSample(0x1, 9600, 3, "Gold")); }, {MakeSample(0x1, 9600, 3, "Gold"), iron}},
        {"a replacement here outlives a delete there", [](Database& d) { Delete(d, 0x1); },
         [](Database& d) { Record(d, MakeSample(0x1, 9600, 3, "Gold")); }, {MakeSample(0x1, 9600, 3, "Gold"), iron}},
        {"a delete here outlives a replacement there", [](Database& d) { Record(d, MakeSample(0x1, 9300, 3, "Gold")); },
         [](Database& d) { Delete(d, 0x1); }, {iron}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StorageFolder storage;
        WriteFile(storage.DataFile(), "1 9000 3 Gold\n2 5000 2 Iron\n");
        Database one = LoadedInstance();
        Database two = LoadedInstance();
        c.first(one);
        ASSERT_TRUE(Saved(one));
        c.second(two);
        ASSERT_TRUE(Saved(two));
        const Samples expected = MakeSamples(c.expected);
        EXPECT_EQ(FileSamples(), expected) << "data.txt after both saves";
        EXPECT_EQ(two.samples, expected) << "the instance that saved last";
        EXPECT_EQ(two.profiles.size(), WithSamples(c.expected).profiles.size());
        // The first instance catches up at its next save, and changes nothing by it.
        ASSERT_TRUE(Saved(one));
        EXPECT_EQ(one.samples, expected) << "the instance that saved first, after saving again";
        EXPECT_EQ(FileSamples(), expected);
    }
}

TEST(UserStorageMerge, HandEditsWhileRunningAreKept)
{
    StorageFolder storage;
    // A line with id 0 is loaded under a fresh id; the same line must not come in twice.
    WriteFile(storage.DataFile(), "1 9000 3 Gold\n0 5000 2 Iron\n");
    Database instance = LoadedInstance();
    ASSERT_EQ(instance.samples.size(), 2u);
    WriteFile(storage.DataFile(), "1 9000 3 Gold\n0 5000 2 Iron\n0 7000 7 Copper\n2 6000 2 Tin\n");
    Record(instance, MakeSample(3, 4000, 1, "Zinc"));
    ASSERT_TRUE(Saved(instance));

    const Samples file = FileSamples();
    EXPECT_EQ(file, instance.samples) << "the file must hold what the instance holds";
    std::vector<std::string> materials;
    for (const auto& [id, sample] : file) {
        EXPECT_NE(id, 0u) << "ids 0 must have been replaced by fresh ones";
        materials.push_back(sample.material);
    }
    std::sort(materials.begin(), materials.end());
    EXPECT_EQ(materials, (std::vector<std::string>{"Copper", "Gold", "Iron", "Tin", "Zinc"}));
}

// A hand-written line with id 0, loaded by two running instances that each record and save:
// whichever saves second takes the first one's id for it, so it stays one sample.
TEST(UserStorageMerge, LineWithIdZeroLoadedByTwoInstancesStaysOneSample)
{
    StorageFolder storage;
    WriteFile(storage.DataFile(), "1 9000 3 Gold\n0 5000 2 Iron\n");
    Database one = LoadedInstance();
    Database two = LoadedInstance();
    Record(one, MakeSample(2, 4000, 1, "Zinc"));
    ASSERT_TRUE(Saved(one));
    Record(two, MakeSample(3, 6000, 2, "Tin"));
    ASSERT_TRUE(Saved(two));
    ASSERT_TRUE(Saved(one));
    for (const Samples& samples : {FileSamples(), one.samples, two.samples}) {
        EXPECT_EQ(samples.size(), 4u) << "Gold, Iron, Zinc and Tin, each once";
        EXPECT_EQ(std::count_if(samples.begin(), samples.end(), [](const auto& entry) { return entry.second.material == "Iron"; }), 1);
    }
}

// Someone leaves data.txt damaged while an instance runs. Its next save keeps the damaged bytes in
// a copy, takes in what could be read, and drops none of its own samples: the unread part may
// still hold them, so their absence from the readable part is no removal.
TEST(UserStorageMerge, DamageWrittenWhileRunningIsKeptAndRemovesNothing)
{
    StorageFolder storage;
    WriteFile(storage.DataFile(), "1 9000 3 Gold\n2 5000 2 Iron\n3 7000 7 Copper\n");
    Database instance = LoadedInstance();
    const std::string damaged = "1 9000 3 Gold\n4 6000 2 Tin\nnot a sample\n3 7000 7 Copper\n";
    WriteFile(storage.DataFile(), damaged);
    Record(instance, MakeSample(5, 4000, 1, "Zinc"));
    const Save save = SaveToStorage(instance);
    ASSERT_TRUE(save.written) << testing::PrintToString(save.log);

    EXPECT_EQ(save.log, std::vector<std::string>{SkippedLog(1, 3, "data.txt.unread-1")});
    EXPECT_TRUE(ReadFile(storage.Folder() / "data.txt.unread-1") == damaged) << "the copy must hold the damaged bytes";
    const Samples expected = MakeSamples({MakeSample(1, 9000, 3, "Gold"), MakeSample(2, 5000, 2, "Iron"),
        MakeSample(3, 7000, 7, "Copper"), MakeSample(4, 6000, 2, "Tin"), MakeSample(5, 4000, 1, "Zinc")});
    EXPECT_EQ(instance.samples, expected) << "Iron and Copper stand past the damage, so they stay";
    EXPECT_EQ(FileSamples(), expected);
}

// A running instance, driven by one-line commands on its standard input.
class Instance {
public:
    Instance()
    {
        const std::string path = std::string(SDL_GetBasePath()) + STORAGE_INSTANCE_NAME;
        const char* args[] = {path.c_str(), nullptr};
        const SDL_PropertiesID props = SDL_CreateProperties();
        SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_ARGS_POINTER, args);
        SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDIN_NUMBER, SDL_PROCESS_STDIO_APP);
        SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDOUT_NUMBER, SDL_PROCESS_STDIO_APP);
        SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDERR_NUMBER, SDL_PROCESS_STDIO_NULL);
        process = SDL_CreateProcessWithProperties(props);
        SDL_DestroyProperties(props);
    }
    ~Instance()
    {
        if (process)
            SDL_DestroyProcess(process);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool Started() const { return process != nullptr; }
    int64_t Pid() const { return SDL_GetNumberProperty(SDL_GetProcessProperties(process), SDL_PROP_PROCESS_PID_NUMBER, 0); }

    std::string ReadLine()
    {
        // The pipe does not block: an empty read with NOT_READY means the answer is on its way.
        // A child that never answers ends the wait after a minute, with what came so far.
        SDL_IOStream* output = SDL_GetProcessOutput(process);
        const Uint64 deadline = SDL_GetTicks() + 60000;
        std::string line;
        while (SDL_GetTicks() < deadline) {
            char c = 0;
            if (SDL_ReadIO(output, &c, 1) == 1) {
                if (c == '\n')
                    return line;
                // The child's standard output is in text mode, which on Windows ends lines in CR LF.
                if (c != '\r')
                    line.push_back(c);
            } else if (SDL_GetIOStatus(output) == SDL_IO_STATUS_NOT_READY) {
                SDL_Delay(1);
            } else {
                return line;
            }
        }
        return line;
    }
    bool Send(const std::string& command)
    {
        const std::string line = command + "\n";
        return SDL_WriteIO(SDL_GetProcessInput(process), line.data(), line.size()) == line.size();
    }
    std::string Ask(const std::string& command)
    {
        if (!Send(command))
            return "cannot write: " + std::string(SDL_GetError());
        return ReadLine();
    }
    // Ends its input and waits for it; its exit code.
    int Finish()
    {
        SDL_CloseIO(SDL_GetProcessInput(process));
        int code = -1;
        SDL_WaitProcess(process, true, &code);
        return code;
    }

private:
    SDL_Process* process = nullptr;
};

// Temporary files that no live instance can be writing go at the next start, whatever their age,
// beside data.txt and beside the file it links to: all of them while the start holds the lock,
// those whose writer has ended while another instance holds it. The writers are real processes,
// one running and one ended.
TEST(UserStorageLoad, LeftoverTemporariesOfEndedWritersAreRemovedAtStart)
{
    for (const bool linked : {false, true}) {
        for (const bool busy : {false, true}) {
            SCOPED_TRACE(std::string(linked ? "data.txt links to another folder" : "data.txt in the storage folder") +
                         (busy ? ", another instance holds the lock" : ", the lock is free"));
            StorageFolder storage;
            const std::filesystem::path synced = storage.Root() / "synced";
            WriteFile(synced / "samples.txt", "1 10 2 A\n");
            std::filesystem::create_directories(storage.Folder());
            if (linked) {
                std::error_code error;
                std::filesystem::create_symlink(synced / "samples.txt", storage.DataFile(), error);
                if (error || !std::filesystem::is_symlink(storage.DataFile()))
                    GTEST_SKIP() << "cannot make a symbolic link here (Windows without the right to, or Wine): "
                                 << error.message();
            } else {
                WriteFile(storage.DataFile(), "1 10 2 A\n");
            }
            // Both load the samples before any temporary is there.
            Instance running, ended;
            ASSERT_TRUE(running.Started() && ended.Started()) << "cannot start " << STORAGE_INSTANCE_NAME << ": " << SDL_GetError();
            ASSERT_EQ(running.ReadLine(), "ready");
            ASSERT_EQ(ended.ReadLine(), "ready");
            const std::string endedPid = std::to_string(ended.Pid());
            const std::string runningPid = std::to_string(running.Pid());
            ASSERT_EQ(ended.Finish(), 0);

            const std::filesystem::path beside = linked ? synced : storage.Folder();
            const std::string base = linked ? "samples.txt" : "data.txt";
            const struct {
                std::filesystem::path path;
                bool keptWhileBusy; // with the lock free, only names without a writer's id stay
                bool keptWhileFree;
            } files[] = {
                {beside / (base + "." + endedPid + "-00112233aabbccdd.tmp"), false, false},
                {storage.Folder() / ("data.txt.unread-1." + endedPid + "-0123456789abcdef.tmp"), false, false},
                {beside / (base + "." + runningPid + "-0123456789abcdef.tmp"), true, false},
                {storage.Folder() / "data.txt.0123456789abcdef.tmp", true, true}, // fresh, of an earlier version
            };
            for (const auto& file : files)
                WriteFile(file.path, std::string(4096, 'x'));
            {
                FileLock other;
                if (busy) {
                    ASSERT_EQ(other.TryTake((storage.Folder() / "data.txt.lock").string()), FileLock::Result::Taken)
                        << SDL_GetError();
                }
                const Load load = LoadFromStorage();
                ASSERT_TRUE(load.database.has_value());
                EXPECT_EQ(load.database->samples.size(), 1u);
            }
            for (const auto& file : files)
                EXPECT_EQ(std::filesystem::exists(file.path), busy ? file.keptWhileBusy : file.keptWhileFree)
                    << file.path.filename().string() << " is " << (std::filesystem::exists(file.path) ? "still there" : "gone");
            EXPECT_EQ(running.Finish(), 0);
        }
    }
}

// Two real processes, each a running instance, record in turn into the same storage; one of them
// deletes a sample of the other on the way.
TEST(UserStorageMerge, TwoRunningInstancesRecordingInTurnLoseNothing)
{
    StorageFolder storage;
    WriteFile(storage.DataFile(), "1 9000 3 Gold\n");

    Instance a;
    Instance b;
    ASSERT_TRUE(a.Started() && b.Started()) << "cannot start " << STORAGE_INSTANCE_NAME << ": " << SDL_GetError();
    ASSERT_EQ(a.ReadLine(), "ready");
    ASSERT_EQ(b.ReadLine(), "ready");

    std::vector<Database::Sample> expected{MakeSample(1, 9000, 3, "Gold")};
    uint64_t deleted = 0;
    for (int i = 0; i < 20; ++i) {
        for (Instance* instance : {&a, &b}) {
            const int32_t value = (instance == &a ? 10000 : 20000) + i;
            const std::string material = instance == &a ? "Iron" : "Copper Ore";
            const std::string answer = instance->Ask("add " + std::to_string(value) + " 2 " + material);
            uint64_t id = 0;
            ASSERT_TRUE(std::sscanf(answer.c_str(), "%" SCNx64, &id) == 1 && id != 0)
                << "expected the new id, got \"" << answer << "\"";
            expected.push_back(MakeSample(id, value, 2, material));
        }
        // Halfway, a deletes one of b's samples; b's later saves must not bring it back.
        if (i == 10) {
            deleted = expected[2 * 3 + 2].id;
            ASSERT_EQ(expected[2 * 3 + 2].material, "Copper Ore");
            std::ostringstream command;
            command << "delete " << std::hex << deleted;
            ASSERT_EQ(a.Ask(command.str()), "deleted");
        }
    }
    expected.erase(std::remove_if(expected.begin(), expected.end(),
                                  [&](const Database::Sample& s) { return s.id == deleted; }),
                   expected.end());
    ASSERT_EQ(expected.size(), 40u);

    EXPECT_EQ(FileSamples(), MakeSamples(expected)) << "data.txt must hold every sample of both but the deleted one";
    EXPECT_EQ(b.Ask("count"), "40") << "the instance that saved last holds everything";
    EXPECT_EQ(a.Ask("count"), "39") << "the other has not seen b's last sample yet";
    EXPECT_EQ(a.Finish(), 0);
    EXPECT_EQ(b.Finish(), 0);
}

// Three real processes, each a running instance, record and save as fast as they can, all at the
// same time: the saves take turns, and not one sample is lost.
TEST(UserStorageMerge, ThreeInstancesSavingAtOnceLoseNothing)
{
    StorageFolder storage;
    WriteFile(storage.DataFile(), "1 9000 3 Gold\n");
    constexpr int saves = 100;
    Instance instances[3];
    for (Instance& instance : instances) {
        ASSERT_TRUE(instance.Started()) << "cannot start " << STORAGE_INSTANCE_NAME << ": " << SDL_GetError();
        ASSERT_EQ(instance.ReadLine(), "ready");
    }
    // All three commands go out before any answer is read, so the bursts overlap.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(instances[i].Send("burst " + std::to_string(saves) + " Ore " + std::to_string(i)));
    for (Instance& instance : instances) {
        const std::string answer = instance.ReadLine();
        int failed = -1;
        EXPECT_TRUE(std::sscanf(answer.c_str(), "%d", &failed) == 1 && failed == 0)
            << "expected every save to succeed, got \"" << answer << "\"";
    }
    const Samples file = FileSamples();
    size_t perMaterial[3] = {};
    for (const auto& [id, sample] : file)
        for (int i = 0; i < 3; ++i)
            perMaterial[i] += sample.material == "Ore " + std::to_string(i) ? 1 : 0;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(perMaterial[i], size_t(saves)) << "samples of instance " << i << " in data.txt";
    EXPECT_EQ(file.size(), size_t(3 * saves + 1)) << "data.txt must hold every sample of all three";
    for (Instance& instance : instances)
        EXPECT_EQ(instance.Finish(), 0);
}

// Starts the saver child with the given arguments; with `piped`, its standard output comes to
// this process. It inherits SDL's environment and so saves into the same user storage.
SDL_Process* StartSaver(const std::vector<std::string>& args, bool piped = false)
{
    const std::string path = std::string(SDL_GetBasePath()) + STORAGE_SAVER_NAME;
    std::vector<const char*> argv{path.c_str()};
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    const SDL_PropertiesID props = SDL_CreateProperties();
    SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_ARGS_POINTER, argv.data());
    if (piped)
        SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDOUT_NUMBER, SDL_PROCESS_STDIO_APP);
    SDL_Process* process = SDL_CreateProcessWithProperties(props);
    SDL_DestroyProperties(props);
    return process;
}

// Waits for the one byte the saver writes when it starts saving; false if it never comes.
bool WaitForReady(SDL_Process* process)
{
    SDL_IOStream* output = SDL_GetProcessOutput(process);
    const Uint64 deadline = SDL_GetTicks() + 60000;
    char ready = 0;
    while (SDL_GetTicks() < deadline) {
        if (SDL_ReadIO(output, &ready, 1) == 1)
            return true;
        // The pipe does not block: "not ready" means wait, anything else means it ended.
        if (SDL_GetIOStatus(output) != SDL_IO_STATUS_NOT_READY)
            return false;
        SDL_Delay(1);
    }
    return false;
}

bool ReadsToTheEnd(const std::string& text, size_t expectedSamples)
{
    std::istringstream stream(text);
    Database::Sample sample;
    size_t count = 0;
    while (stream >> sample)
        ++count;
    return stream.eof() && count == expectedSamples &&
           size_t(std::count(text.begin(), text.end(), '\n')) == expectedSamples;
}

// A save killed at any moment leaves data.txt either the old or the new content, whole.
TEST(UserStorageSave, SaveKilledHalfWayLeavesOldOrNewFile)
{
    StorageFolder storage;
    std::string contents[2];
    for (int variant = 0; variant < 2; ++variant) {
        SDL_Process* process = StartSaver({"write", std::to_string(variant)});
        ASSERT_NE(process, nullptr) << "cannot start " << STORAGE_SAVER_NAME << ": " << SDL_GetError();
        int exitCode = -1;
        SDL_WaitProcess(process, true, &exitCode);
        SDL_DestroyProcess(process);
        ASSERT_EQ(exitCode, 0) << "the saver failed to write content " << variant;
        contents[variant] = ReadFile(storage.DataFile());
        ASSERT_TRUE(ReadsToTheEnd(contents[variant], 20000)) << "content " << variant << " does not read whole";
    }
    ASSERT_NE(contents[0], contents[1]);

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // One save takes a few tens of milliseconds under the sanitizers; the kills spread over two.
    std::uniform_int_distribution<int> delayMicroseconds(0, 60000);
    constexpr int kills = 30;
    for (int kill = 0; kill < kills; ++kill) {
        SDL_Process* process = StartSaver({"loop"}, true);
        ASSERT_NE(process, nullptr) << "cannot start " << STORAGE_SAVER_NAME << ": " << SDL_GetError();
        const bool ready = WaitForReady(process);
        if (ready)
            std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(rng)));
        // Still running here means that the kill, and not a failed save, is what ends it.
        int exitCode = 0;
        const bool endedBeforeKill = SDL_WaitProcess(process, false, &exitCode);
        SDL_KillProcess(process, true);
        SDL_WaitProcess(process, true, nullptr);
        SDL_DestroyProcess(process);
        ASSERT_TRUE(ready) << "the saver ended before saving";
        ASSERT_FALSE(endedBeforeKill) << "expected the saver to die by the kill; a save failed instead (exit code "
                                      << exitCode << ")";

        const std::string text = ReadFile(storage.DataFile());
        ASSERT_TRUE(text == contents[0] || text == contents[1])
            << "after kill " << kill << " data.txt holds " << text.size() << " bytes, neither content ("
            << contents[0].size() << " or " << contents[1].size() << " bytes)";
    }
    // A kill between writing the temporary file and renaming it leaves that file behind.
    EXPECT_LE(CountTemporaryFiles(storage), size_t(kills));
}

} // namespace
} // namespace minaura
