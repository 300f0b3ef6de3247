// Tests of loading and saving the sample database as "data.txt" in real SDL user storage.
#include "database/Database.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <filesystem>
#include <optional>
#include <random>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace minaura {
namespace {

using test::IsolatedUserStorage;
using test::ReadFile;
using test::SdlLogCapture;
using test::StderrCapture;
using test::WriteFile;
using Samples = std::unordered_map<uint64_t, Database::Sample>;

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
    load.stop = {99, "stale"};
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

Save SaveToStorage(Database&& database)
{
    return SaveToStorage(database);
}

// The names in the storage folder, sorted.
std::vector<std::string> FolderNames(const IsolatedUserStorage& storage)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(storage.Folder(), ignored))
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

// Caps the size of files this process may write, as a full disk would, and restores it.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &oldLimit);
        rlimit limit = oldLimit;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &oldLimit);
        std::signal(SIGXFSZ, oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit oldLimit{};
    void (*oldHandler)(int) = nullptr;
};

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
        {"carriage return stays in the material", "1 10 2 A\r\n", {MakeSample(1, 10, 2, "A\r")}},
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

// A file that stops reading early: the samples before the damage load, the original bytes are
// kept in a copy before any save can drop the rest, and the log says where and which copy.
TEST(UserStorageLoad, UnreadableTextIsKeptInACopy)
{
    const struct {
        const char* name;
        std::string text;
        std::vector<Database::Sample> expected;
        int line;
    } cases[] = {
        {"id that is not hexadecimal", "1 10 2 A\nzz 20 4 B\n3 30 6 C\n", {MakeSample(1, 10, 2, "A")}, 2},
        {"value beyond 32 bits", "1 10 2 A\n2 4294967296 4 B\n3 30 6 C\n", {MakeSample(1, 10, 2, "A")}, 2},
        {"missing quantity, next line not a number", "1 10 2 A\n2 20\nGold\n3 30 6 C\n",
         {MakeSample(1, 10, 2, "A")}, 3},
        {"text ends inside a sample", "1 10 2 A\n2 20", {MakeSample(1, 10, 2, "A")}, 2},
        {"last line lacks its quantity", "1 10 2 A\n2 20\n\n", {MakeSample(1, 10, 2, "A")}, 2},
        {"damage after blank lines", "\n\n1 10 2 A\n\n\n\txyz 1 1 B\n", {MakeSample(1, 10, 2, "A")}, 6},
        {"damage on the first line", "?\n1 10 2 A\n", {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StorageFolder storage;
        WriteFile(storage.DataFile(), c.text);
        Load load = LoadFromStorage();
        ASSERT_TRUE(load.database.has_value()) << "expected the samples read before the damage";
        EXPECT_EQ(load.database->samples, MakeSamples(c.expected));
        EXPECT_EQ(ReadFile(storage.Folder() / "data.txt.unread-1"), c.text) << "the copy must hold the original";
        const std::string expectedLog =
            "Stopped reading database file at line " + std::to_string(c.line) + "; original kept as data.txt.unread-1";
        EXPECT_EQ(load.log, std::vector<std::string>{expectedLog});
        EXPECT_EQ(load.stop.line, size_t(c.line));
        EXPECT_EQ(load.stop.keptAs, "data.txt.unread-1");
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
    // The rewrite that follows a load drops the unread samples from data.txt, not from the copy.
    ASSERT_TRUE(SaveToStorage(*firstLoad.database).written);
    EXPECT_EQ(ReadFile(storage.DataFile()), "1 10 2 A\n");

    WriteFile(storage.DataFile(), second);
    Load secondLoad = LoadFromStorage();
    EXPECT_EQ(secondLoad.log,
              std::vector<std::string>{"Stopped reading database file at line 4; original kept as data.txt.unread-2"});
    EXPECT_EQ(ReadFile(storage.Folder() / "data.txt.unread-1"), first) << "the first copy must not be overwritten";
    EXPECT_EQ(ReadFile(storage.Folder() / "data.txt.unread-2"), second);
}

TEST(UserStorageLoad, CopyThatCannotBeWrittenIsLoggedAndTheLoadGoesOn)
{
    StorageFolder storage;
    // Damage on the first line, so nothing goes to standard error while no file may grow.
    WriteFile(storage.DataFile(), "not a sample\n1 10 2 A\n");
    Load load;
    {
        FileSizeLimit noRoom(0);
        load = LoadFromStorage();
    }
    ASSERT_TRUE(load.database.has_value()) << "a failed copy must not fail the load";
    EXPECT_EQ(load.stop.line, 1u);
    EXPECT_EQ(load.stop.keptAs, "") << "no copy was kept";
    EXPECT_TRUE(load.database->samples.empty());
    ASSERT_EQ(load.log.size(), 1u) << testing::PrintToString(load.log);
    const std::string prefix = "Stopped reading database file at line 1; unable to keep original as data.txt.unread-1: ";
    EXPECT_TRUE(load.log[0].starts_with(prefix) && load.log[0].size() > prefix.size())
        << "expected \"" << prefix << "\" and SDL's error text, got \"" << load.log[0] << "\"";
    EXPECT_EQ(FolderNames(storage), std::vector<std::string>{"data.txt"}) << "a partial copy must be removed";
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

TEST(UserStorageSave, ManySamplesRoundTrip)
{
    StorageFolder storage;
    Database saved = ManySamples(5000);
    ASSERT_TRUE(SaveToStorage(saved).written);
    Load load = LoadFromStorage();
    ASSERT_TRUE(load.database.has_value());
    EXPECT_TRUE(load.log.empty()) << testing::PrintToString(load.log);
    EXPECT_TRUE(load.database->samples == saved.samples) << "the loaded samples differ from the saved ones";
    EXPECT_EQ(load.database->profiles.size(), saved.profiles.size());
    EXPECT_EQ(FolderNames(storage), std::vector<std::string>{"data.txt"});
}

TEST(UserStorageSave, UnopenableStorageFailsBothWays)
{
    StorageFolder storage;
    // A regular file where SDL must make the organisation's folder.
    WriteFile(storage.dir.path / "minaura", "not a folder");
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
    const struct {
        const char* name;
        rlim_t limit;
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

// Runs the saver child with the given arguments; its standard output goes to `outFd` when given.
pid_t SpawnSaver(std::vector<std::string> args, int outFd = -1)
{
    args.insert(args.begin(), STORAGE_SAVER_PATH);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    pid_t pid = -1;
    // The environment carries XDG_DATA_HOME, so the child saves into the same storage.
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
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
        const pid_t pid = SpawnSaver({"write", std::to_string(variant)});
        ASSERT_GT(pid, 0) << "cannot start " << STORAGE_SAVER_PATH;
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the saver failed to write content " << variant;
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
        int pipeFds[2];
        ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
        const pid_t pid = SpawnSaver({"loop"}, pipeFds[1]);
        close(pipeFds[1]);
        ASSERT_GT(pid, 0) << "cannot start " << STORAGE_SAVER_PATH;
        char ready = 0;
        const ssize_t got = read(pipeFds[0], &ready, 1);
        close(pipeFds[0]);
        if (got == 1)
            std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_EQ(got, 1) << "the saver ended before saving";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "expected the saver to die by the kill; a save failed instead (status " << status << ")";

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
