// `make bench`: runs Minaura's workers and their floors as child processes, interleaved over
// several rounds against real user storage in a temporary folder, and prints one table of
// medians, minima and ratios. Usage: minaura_bench [rounds] [only]; with `only` (for instance
// "launch"), just the series whose names contain it run, with the floors of their rows, and the
// rows they fill are printed.
#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace minaura::bench {

namespace {

namespace fs = std::filesystem;

struct Measure {
    double cpu = 0.0;
    double peakMiB = 0.0;
};

[[noreturn]] void Die(const std::string& what)
{
    std::fprintf(stderr, "minaura_bench: %s\n", what.c_str());
    std::exit(1);
}

// Runs one worker with its standard error discarded (the diagnostic lines still cost their
// writes) and reads its Report line.
Measure RunWorker(const std::vector<std::string>& args)
{
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const SDL_PropertiesID props = SDL_CreateProperties();
    SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_ARGS_POINTER, argv.data());
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDIN_NUMBER, SDL_PROCESS_STDIO_NULL);
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDOUT_NUMBER, SDL_PROCESS_STDIO_APP);
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDERR_NUMBER, SDL_PROCESS_STDIO_NULL);
    SDL_Process* process = SDL_CreateProcessWithProperties(props);
    SDL_DestroyProperties(props);
    if (!process)
        Die("cannot start " + args[0] + ": " + SDL_GetError());
    size_t size = 0;
    int exitCode = -1;
    char* output = static_cast<char*>(SDL_ReadProcess(process, &size, &exitCode));
    SDL_DestroyProcess(process);
    const std::string text = output ? std::string(output, size) : std::string();
    SDL_free(output);
    Measure m;
    long peakKiB = 0;
    if (exitCode != 0 || std::sscanf(text.c_str(), "cpu %lf peak %ld", &m.cpu, &peakKiB) != 2) {
        std::string command;
        for (const std::string& a : args)
            command += " " + a;
        Die("worker failed:" + command + ": " + text);
    }
    m.peakMiB = double(peakKiB) / 1024.0;
    return m;
}

// Points SDL's user storage, here and in every worker started after, at `folder`.
void UseStorage(const fs::path& folder)
{
    SDL_SetEnvironmentVariable(SDL_GetEnvironment(), "XDG_DATA_HOME", folder.string().c_str(), true);
}

void WriteDataFile(const fs::path& folder, const std::string& text)
{
    UseStorage(folder);
    SDL_Storage* storage = SDL_OpenUserStorage("minaura", "database", 0);
    if (!storage)
        Die(std::string("cannot open user storage: ") + SDL_GetError());
    while (!SDL_StorageReady(storage))
        SDL_Delay(1);
    const bool written = SDL_WriteStorageFile(storage, "data.txt", text.data(), text.size());
    SDL_CloseStorage(storage);
    if (!written)
        Die(std::string("cannot write data.txt: ") + SDL_GetError());
}

struct Material {
    const char* name;
    int unit;
};
constexpr Material materials[] = {{"Gold", 3000}, {"Iron", 2140}, {"Quantanium", 6820}, {"Laranite", 5350},
    {"Agricium", 4470}, {"Titanium", 3410}, {"Copper", 2190}, {"Tungsten", 3880}, {"Beryl", 4130},
    {"Hephaestanite", 5590}, {"Bexalite", 6060}, {"Taranite", 6290}, {"Borase", 4910}, {"Quartz", 2670},
    {"Corundum", 2900}, {"Aluminium", 2380}, {"Diamond", 4720}, {"Stileron", 7010}, {"Riccite", 6650},
    {"Iron Ore", 2090}};

struct Line {
    uint64_t id;
    int value;
    int quantity;
    const char* material;
};

// Samples as the program writes them: ids made like GenerateID's (seconds in the upper half),
// values a material's unit times a quantity, off by a little.
std::vector<Line> MakeLines(size_t count, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<Line> lines;
    lines.reserve(count);
    uint64_t seconds = 1765000000;
    for (size_t i = 0; i < count; ++i) {
        if (rng() % 8 == 0)
            ++seconds;
        const Material& m = materials[rng() % std::size(materials)];
        const int quantity = 1 + int(rng() % 60);
        const int value = m.unit * quantity + int(rng() % 7) - 3;
        lines.push_back({(seconds << 32) | rng(), value, quantity, m.name});
    }
    return lines;
}

std::string Text(const std::vector<Line>& lines)
{
    std::string text;
    text.reserve(lines.size() * 40);
    char buffer[96];
    for (const Line& l : lines) {
        const int n = SDL_snprintf(buffer, sizeof buffer, "%" SDL_PRIx64 " %d %d %s\n", l.id, l.value, l.quantity,
                                   l.material);
        text.append(buffer, size_t(n));
    }
    return text;
}

// `count` materials with three samples each, units 2000 apart by 37, for the result view's
// candidate rows.
std::string ProfilesText(int count)
{
    std::string text;
    char buffer[96];
    for (int m = 0; m < count; ++m)
        for (int s = 0; s < 3; ++s) {
            const int unit = 2000 + 37 * m;
            const int n = SDL_snprintf(buffer, sizeof buffer, "%" SDL_PRIx64 " %d %d Material %d\n",
                (uint64_t(1765000000 + m) << 32) | uint64_t(s), unit * (s + 1), s + 1, m);
            text.append(buffer, size_t(n));
        }
    return text;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

std::string Verdict(double ratio, double goal)
{
    if (goal <= 0.0)
        return "(no goal)";
    char buffer[32];
    SDL_snprintf(buffer, sizeof buffer, "%s %.1f", ratio <= goal ? "ok, ≤" : "OVER ", goal);
    return buffer;
}

struct Row {
    std::string work;
    std::string minaura;  // series names
    std::vector<std::string> floor;  // summed per round
    double goal;  // 0 for rows that only inform
    bool memory;
};

std::string Figure(double x, bool memory)
{
    char buffer[32];
    if (memory)
        SDL_snprintf(buffer, sizeof buffer, "%.1f MiB", x);
    else if (x >= 1.0)
        SDL_snprintf(buffer, sizeof buffer, "%.3f s", x);
    else
        SDL_snprintf(buffer, sizeof buffer, "%.3g ms", x * 1000.0);
    return buffer;
}

// The second table: the load and save with a library's part against the hand-written one; XXH3 is
// the database's own hash now, IdMap its own map.
void PrintLibraryTable(std::map<std::string, std::vector<Measure>>& series, int rounds)
{
    struct LibraryRow {
        std::string work;
        std::string variant;
        std::string own;
        bool memory;
    };
    const std::vector<LibraryRow> rows = {
        {"load 1M, tsl::ordered_map for IdMap", "library load 1M tsl", "library load 1M own", false},
        {"peak memory, load 1M, tsl::ordered_map for IdMap", "library load 1M tsl", "library load 1M own", true},
        {"record 1 sample, 100k, tsl::ordered_map for IdMap", "library record 100k tsl", "library record 100k own",
         false},
        {"record 1 sample, 1M, tsl::ordered_map for IdMap", "library record 1M tsl", "library record 1M own", false},
        {"peak memory, record 1M, tsl::ordered_map for IdMap", "library record 1M tsl", "library record 1M own", true},
        {"load 1M, XXH3 for the file hash and fingerprints", "library load 1M xxh3", "library load 1M own", false},
        {"peak memory, load 1M, XXH3", "library load 1M xxh3", "library load 1M own", true},
        {"record 1 sample, 100k, XXH3", "library record 100k xxh3", "library record 100k own", false},
        {"record 1 sample, 1M, XXH3", "library record 1M xxh3", "library record 1M own", false},
    };
    bool header = false;
    for (const LibraryRow& row : rows) {
        const std::vector<Measure>& variant = series[row.variant];
        const std::vector<Measure>& own = series[row.own];
        if (variant.size() != size_t(rounds) || own.size() != size_t(rounds))
            continue;
        if (!header) {
            std::printf("\nLibrary or hand-written: the database's load and save with one part from a library "
                        "or written by hand; ratio = library / hand-written\n\n");
            std::printf("| work | library median | min | hand-written median | min | ratio median | ratio min |\n");
            std::printf("|---|---|---|---|---|---|---|\n");
            header = true;
        }
        std::vector<double> a, b;
        for (int round = 0; round < rounds; ++round) {
            a.push_back(row.memory ? variant[size_t(round)].peakMiB : variant[size_t(round)].cpu);
            b.push_back(row.memory ? own[size_t(round)].peakMiB : own[size_t(round)].cpu);
        }
        std::printf("| %s | %s | %s | %s | %s | %.3f | %.3f |\n", row.work.c_str(), Figure(Median(a), row.memory).c_str(),
                    Figure(Min(a), row.memory).c_str(), Figure(Median(b), row.memory).c_str(),
                    Figure(Min(b), row.memory).c_str(), Median(a) / Median(b), Min(a) / Min(b));
    }
}

int Run(int rounds, const std::string& only)
{
    const char* base = SDL_GetBasePath();
    if (!base)
        Die(std::string("no base path: ") + SDL_GetError());
    // The workers sit beside this program, and so do rocks.png and the font they read.
    fs::current_path(base);
    const std::string minaura = (fs::path(base) / "bench_minaura").string();
    const std::string floor = (fs::path(base) / "bench_floor").string();

    std::random_device device;
    const fs::path temp = fs::temp_directory_path() / ("minaura-bench-" + std::to_string(device()));
    fs::create_directories(temp);

    std::fprintf(stderr, "minaura_bench: writing the sample files\n");
    const std::string text1M = Text(MakeLines(1000000, 1));
    const std::string text100k = Text(MakeLines(100000, 2));
    std::vector<Line> repeated = MakeLines(40000, 3);
    {
        std::vector<Line> again = MakeLines(40000, 4);
        for (size_t i = 0; i < again.size(); ++i)
            again[i].id = repeated[i].id;
        repeated.insert(repeated.end(), again.begin(), again.end());
    }
    const std::string textRepeated = Text(repeated);
    const fs::path load1M = temp / "load-1m", load100k = temp / "load-100k", loadRepeated = temp / "load-repeated",
                   record1M = temp / "record-1m", record100k = temp / "record-100k", window = temp / "window",
                   window10k = temp / "window-10k", window50 = temp / "window-50-profiles";
    WriteDataFile(load1M, text1M);
    WriteDataFile(load100k, text100k);
    WriteDataFile(loadRepeated, textRepeated);
    fs::create_directories(window);
    WriteDataFile(window10k, Text(MakeLines(10000, 5)));
    WriteDataFile(window50, ProfilesText(50));

    SDL_SetEnvironmentVariable(SDL_GetEnvironment(), "SDL_VIDEO_DRIVER", "offscreen", true);
    SDL_SetEnvironmentVariable(SDL_GetEnvironment(), "SDL_RENDER_DRIVER", "software", true);
    // The offscreen driver would otherwise set up GL for its framebuffer.
    SDL_SetEnvironmentVariable(SDL_GetEnvironment(), "SDL_FRAMEBUFFER_ACCELERATION", "0", true);

    const std::vector<Row> rows = {
        {"load 1M samples (" + std::to_string(text1M.size() >> 20) + " MiB)", "load 1M", {"floor load 1M"}, 2.0, false},
        {"peak memory, load 1M", "load 1M", {"floor load 1M"}, 1.5, true},
        {"load 100k samples", "load 100k", {"floor load 100k"}, 2.0, false},
        {"load 40k + 40k repeated ids", "load repeated", {"floor load repeated"}, 2.0, false},
        {"record 1 sample, 100k in file (vs read + write floor)", "record 100k", {"floor read 100k", "floor write 100k"},
         2.0, false},
        {"  same, vs write floor alone", "record 100k", {"floor write 100k"}, 0.0, false},
        {"record 1 sample, 1M in file (vs read + write floor)", "record 1M", {"floor read 1M", "floor write 1M"}, 2.0,
         false},
        {"  same, vs write floor alone", "record 1M", {"floor write 1M"}, 0.0, false},
        {"launch to first frame", "launch", {"floor launch"}, 1.3, false},
        {"CPU per frame, statistics view", "frames stats", {"floor frames"}, 1.2, false},
        {"CPU per frame, result view", "frames result", {"floor frames"}, 1.2, false},
        {"CPU per frame, statistics view, 10k samples, one material open", "frames stats 10k", {"floor frames"}, 1.2,
         false},
        {"  same, vs the statistics view with no samples", "frames stats 10k", {"frames stats"}, 0.0, false},
        {"CPU per frame, result view, 50 profiles", "frames result 50", {"floor frames"}, 1.2, false},
        {"CPU per frame, statistics view, 100k samples, one material open", "frames stats 100k", {"floor frames"}, 1.2,
         false},
    };

    std::map<std::string, std::vector<Measure>> series;
    // A series runs when its name holds `only`, or when it is a floor of a row whose Minaura series does.
    std::set<std::string> floorsWanted;
    for (const Row& row : rows)
        if (row.minaura.find(only) != std::string::npos)
            floorsWanted.insert(row.floor.begin(), row.floor.end());
    const auto wanted = [&](const std::string& name) {
        return name.find(only) != std::string::npos || floorsWanted.contains(name);
    };
    const auto run = [&](const std::string& name, const fs::path& storage, const std::vector<std::string>& args) {
        if (!wanted(name))
            return;
        UseStorage(storage);
        series[name].push_back(RunWorker(args));
    };
    const auto record = [&](const std::string& name, const fs::path& storage, const std::string& text,
                            const std::vector<std::string>& args) {
        if (!wanted(name))
            return;
        WriteDataFile(storage, text);
        run(name, storage, args);
    };
    const std::string frameCount = "300";

    // Each round runs every pair, Minaura first in odd rounds and the floor first in even ones,
    // so a drift in the machine's load touches both sides alike.
    using Step = std::function<void()>;
    const std::vector<std::pair<Step, Step>> pairs = {
        {[&] { run("load 1M", load1M, {minaura, "load"}); }, [&] { run("floor load 1M", load1M, {floor, "load"}); }},
        {[&] { run("load 100k", load100k, {minaura, "load"}); },
         [&] { run("floor load 100k", load100k, {floor, "load"}); }},
        {[&] { run("load repeated", loadRepeated, {minaura, "load"}); },
         [&] { run("floor load repeated", loadRepeated, {floor, "load"}); }},
        {[&] { record("record 100k", record100k, text100k, {minaura, "record"}); },
         [&] {
             record("floor write 100k", record100k, text100k, {floor, "write"});
             record("floor read 100k", record100k, text100k, {floor, "read"});
         }},
        {[&] { record("record 1M", record1M, text1M, {minaura, "record"}); },
         [&] {
             record("floor write 1M", record1M, text1M, {floor, "write"});
             record("floor read 1M", record1M, text1M, {floor, "read"});
         }},
        {[&] { run("launch", window, {minaura, "launch"}); }, [&] { run("floor launch", window, {floor, "launch"}); }},
        {[&] {
             run("frames stats", window, {minaura, "frames", "stats", frameCount});
             run("frames result", window, {minaura, "frames", "result", frameCount});
             run("frames stats 10k", window10k, {minaura, "frames", "stats-open", frameCount});
             run("frames result 50", window50, {minaura, "frames", "result", frameCount});
             run("frames stats 100k", load100k, {minaura, "frames", "stats-open", frameCount});
         },
         [&] { run("floor frames", window, {floor, "frames", frameCount}); }},
    };
    // IdMap against tsl::ordered_map, and XXH3 against the hand-written hash it replaced: each the
    // same load or save with one part swapped; which runs first turns with the round.
    const std::string library = (fs::path(base) / "bench_library").string();
    const auto variants = [&](const std::string& task, const std::string& size, const fs::path& storage,
                              const std::string& text) {
        std::vector<Step> group;
        for (const auto& [name, map, hash] : {std::tuple{"own", "own", "own"}, std::tuple{"tsl", "tsl", "own"},
                                              std::tuple{"xxh3", "own", "xxh3"}}) {
            const std::string series = "library " + task + " " + size + " " + name;
            const std::vector<std::string> args = {library, task, map, hash};
            // The text by reference: a copy would swell this process, whose peak the workers inherit.
            group.push_back([=, &text, &run, &record] {
                if (task == "record")
                    record(series, storage, text, args);
                else
                    run(series, storage, args);
            });
        }
        return group;
    };
    const std::vector<std::vector<Step>> libraryGroups = {
        variants("load", "1M", load1M, text1M), variants("record", "100k", record100k, text100k),
        variants("record", "1M", record1M, text1M)};

    for (int round = 0; round < rounds; ++round) {
        std::fprintf(stderr, "minaura_bench: round %d of %d\n", round + 1, rounds);
        for (const auto& [own, bare] : pairs) {
            if (round % 2 == 0) {
                own();
                bare();
            } else {
                bare();
                own();
            }
        }
        for (const std::vector<Step>& group : libraryGroups)
            for (size_t i = 0; i < group.size(); ++i)
                group[(i + size_t(round)) % group.size()]();
    }
    fs::remove_all(temp);

    std::printf("%d rounds, CPU time (user + system) of each worker; ratio = Minaura / floor\n\n", rounds);
    bool header = false;
    for (const Row& row : rows) {
        const auto filled = [&](const std::string& name) { return series[name].size() == size_t(rounds); };
        if (!filled(row.minaura) || !std::all_of(row.floor.begin(), row.floor.end(), filled))
            continue;
        if (!header) {
            std::printf("| work | Minaura median | min | floor median | min | ratio median | ratio min | goal |\n");
            std::printf("|---|---|---|---|---|---|---|---|\n");
            header = true;
        }
        std::vector<double> own, bare;
        for (int round = 0; round < rounds; ++round) {
            const Measure& m = series[row.minaura][size_t(round)];
            own.push_back(row.memory ? m.peakMiB : m.cpu);
            double sum = 0.0;
            for (const std::string& f : row.floor) {
                const Measure& b = series[f][size_t(round)];
                sum += row.memory ? b.peakMiB : b.cpu;
            }
            bare.push_back(sum);
        }
        const double ratio = Median(own) / Median(bare);
        std::printf("| %s | %s | %s | %s | %s | %.2f | %.2f | %s |\n", row.work.c_str(),
                    Figure(Median(own), row.memory).c_str(), Figure(Min(own), row.memory).c_str(),
                    Figure(Median(bare), row.memory).c_str(), Figure(Min(bare), row.memory).c_str(), ratio,
                    Min(own) / Min(bare), Verdict(ratio, row.goal).c_str());
    }
    PrintLibraryTable(series, rounds);
    std::printf("\nFloors: load = read data.txt from user storage, parse every line into a vector of samples, sum\n"
                "unit values per material; read = the bytes of data.txt only, as a save reads them back to merge;\n"
                "write = under the save lock, the same bytes plus one line written as a new file, flushed to the\n"
                "disk and renamed over data.txt, the folder flushed after;\n"
                "launch = bare SDL + Dear ImGui window with the same font, first frame presented; frames = that\n"
                "window drawing one tinted 128 x 128 image at 256 x 256 (software renderer).\n");
    return 0;
}

} // namespace

} // namespace minaura::bench

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    return minaura::bench::Run(rounds, argc > 2 ? argv[2] : "");
}
