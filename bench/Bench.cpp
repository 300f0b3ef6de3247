// `make bench`: runs Minaura's workers and their floors as child processes, interleaved over
// several rounds against real user storage in a temporary folder, and prints one table of
// medians, minima and ratios. Usage: minaura_bench [rounds] [only]; with `only` (for instance
// "launch"), just the series whose names contain it run, with the floors of their rows, and the
// rows they fill are printed.
#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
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

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace minaura::bench {

namespace {

namespace fs = std::filesystem;

struct Measure {
    double cpu = 0.0;
    double peakMiB = 0.0;
    double wall = 0.0;
};

[[noreturn]] void Die(const std::string& what)
{
    std::fprintf(stderr, "minaura_bench: %s\n", what.c_str());
    std::exit(1);
}

// On a virtual machine whose host takes back the memory its guest frees (free page reporting), a
// page touched again costs the host a fault of its own: 400 MiB cost 0.5 to 0.8 s of system time
// there, against 0.03 s when freed a moment before. Which kind a worker meets would depend on what
// ran before it (the second worker of a pair inherits the first's memory), so every worker starts
// on memory just touched and freed, a block beyond any worker's peak.
void WarmFreeMemory()
{
#if defined(__linux__)
    constexpr size_t bytes = size_t(768) << 20;
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return;
    madvise(block, bytes, MADV_HUGEPAGE);
    for (size_t i = 0; i < bytes; i += 4096)
        static_cast<volatile char*>(block)[i] = 1;
    munmap(block, bytes);
#endif
}

// Runs one worker with its standard error discarded (the diagnostic lines still cost their
// writes) and reads its Report line.
Measure RunWorker(const std::vector<std::string>& args)
{
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    WarmFreeMemory();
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
    if (exitCode != 0 || std::sscanf(text.c_str(), "cpu %lf peak %ld wall %lf", &m.cpu, &peakKiB, &m.wall) != 3) {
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
std::vector<Line> MakeLines(size_t count, uint32_t seed, double heavyShare = 0.0)
{
    std::mt19937 rng(seed);
    std::vector<Line> lines;
    lines.reserve(count);
    uint64_t seconds = 1765000000;
    for (size_t i = 0; i < count; ++i) {
        if (rng() % 8 == 0)
            ++seconds;
        // With a heavy share, that part of the samples is Agricium, the first row of the list.
        const bool heavy = heavyShare > 0.0 && double(rng() % 10000) < heavyShare * 10000.0;
        const Material& m = materials[heavy ? 4 : rng() % std::size(materials)];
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

// Which figure of a worker's Report a row compares.
enum class Figure { Cpu, Peak, Wall };

struct Row {
    std::string work;
    std::string minaura;  // series names
    std::vector<std::string> floor;  // summed per round
    double goal;  // 0 for rows that only inform
    Figure figure = Figure::Cpu;
};

double Of(const Measure& m, Figure figure)
{
    return figure == Figure::Peak ? m.peakMiB : figure == Figure::Wall ? m.wall : m.cpu;
}

std::string Shown(double x, Figure figure)
{
    char buffer[32];
    if (figure == Figure::Peak)
        SDL_snprintf(buffer, sizeof buffer, "%.1f MiB", x);
    else if (x >= 1.0)
        SDL_snprintf(buffer, sizeof buffer, "%.3f s", x);
    else
        SDL_snprintf(buffer, sizeof buffer, "%.3g ms", x * 1000.0);
    return buffer;
}

// "median (min to max)": the spread of a series over the rounds.
std::string Spread(const std::vector<double>& v, Figure figure)
{
    return Shown(Median(v), figure) + " (" + Shown(Min(v), figure) + " to " +
           Shown(*std::max_element(v.begin(), v.end()), figure) + ")";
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
    const fs::path load1M = temp / "load-1m", load4M = temp / "load-4m", load100k = temp / "load-100k",
                   loadRepeated = temp / "load-repeated", record1M = temp / "record-1m",
                   record100k = temp / "record-100k", window = temp / "window", window10k = temp / "window-10k",
                   window50 = temp / "window-50-profiles", freeze1M = temp / "freeze-1m";
    WriteDataFile(load1M, text1M);
    WriteDataFile(load100k, Text(MakeLines(100000, 2)));
    WriteDataFile(loadRepeated, Text(repeated));
    // Written once and let go: the driver need not hold it while the workers run.
    WriteDataFile(load4M, Text(MakeLines(4000000, 6)));
    // A million samples, 51 % of them one material, as the largest real files have it.
    std::string textFreeze = Text(MakeLines(1000000, 7, 0.51));
    fs::create_directories(window);
    WriteDataFile(window10k, Text(MakeLines(10000, 5)));
    WriteDataFile(window50, ProfilesText(50));

    SDL_SetEnvironmentVariable(SDL_GetEnvironment(), "SDL_VIDEO_DRIVER", "offscreen", true);
    SDL_SetEnvironmentVariable(SDL_GetEnvironment(), "SDL_RENDER_DRIVER", "software", true);
    // The offscreen driver would otherwise set up GL for its framebuffer.
    SDL_SetEnvironmentVariable(SDL_GetEnvironment(), "SDL_FRAMEBUFFER_ACCELERATION", "0", true);

    const std::vector<Row> rows = {
        {"load 1M samples (" + std::to_string(text1M.size() >> 20) + " MiB)", "load 1M", {"floor load 1M"}, 2.0},
        {"peak memory, load 1M", "load 1M", {"floor load 1M"}, 2.0, Figure::Peak},
        {"load 4M samples", "load 4M", {"floor load 4M"}, 2.0},
        {"peak memory, load 4M", "load 4M", {"floor load 4M"}, 2.0, Figure::Peak},
        {"load 100k samples", "load 100k", {"floor load 100k"}, 2.0},
        {"load 40k + 40k repeated ids", "load repeated", {"floor load repeated"}, 2.0},
        {"record 1 sample, 100k in file", "record 100k", {"floor save 100k"}, 1.5},
        {"record 1 sample, 1M in file", "record 1M", {"floor save 1M"}, 1.5},
        {"  same, wall time", "record 1M", {"floor save 1M"}, 0.0, Figure::Wall},
        {"launch to first frame", "launch", {"floor launch"}, 1.3},
        {"CPU per frame, statistics view", "frames stats", {"floor frames"}, 1.2},
        {"CPU per frame, result view", "frames result", {"floor frames"}, 1.2},
        {"CPU per frame, statistics view, 10k samples, one material open", "frames stats 10k", {"floor frames"}, 1.2},
        {"  same, vs the statistics view with no samples", "frames stats 10k", {"frames stats"}, 0.0},
        {"CPU per frame, result view, 50 profiles", "frames result 50", {"floor frames"}, 1.2},
        {"CPU per frame, statistics view, 100k samples, one material open", "frames stats 100k", {"floor frames"}, 1.2},
    };
    // The window's longest frame around one operation at 1M samples, against the save floor's wall
    // time (the disk's share, which no single-threaded save avoids) plus 50 ms.
    const std::vector<std::pair<std::string, std::string>> freezes = {
        {"record", "freeze record"}, {"delete", "freeze delete"}, {"undo", "freeze undo"}, {"redo", "freeze redo"}};

    std::map<std::string, std::vector<Measure>> series;
    // A series runs when its name holds `only`, or when it is a floor of a row whose Minaura series does.
    std::set<std::string> floorsWanted;
    for (const Row& row : rows)
        if (row.minaura.find(only) != std::string::npos)
            floorsWanted.insert(row.floor.begin(), row.floor.end());
    if (std::string("freeze").find(only) != std::string::npos || only.starts_with("freeze"))
        floorsWanted.insert("floor save 1M");
    if (std::string("load 4M").find(only) != std::string::npos)
        floorsWanted.insert({"load 1M", "floor load 1M"});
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
        {[&] { run("load 4M", load4M, {minaura, "load"}); }, [&] { run("floor load 4M", load4M, {floor, "load"}); }},
        {[&] { run("load 100k", load100k, {minaura, "load"}); },
         [&] { run("floor load 100k", load100k, {floor, "load"}); }},
        {[&] { run("load repeated", loadRepeated, {minaura, "load"}); },
         [&] { run("floor load repeated", loadRepeated, {floor, "load"}); }},
        {[&] { record("record 100k", record100k, text100k, {minaura, "record"}); },
         [&] { record("floor save 100k", record100k, text100k, {floor, "save"}); }},
        {[&] { record("record 1M", record1M, text1M, {minaura, "record"}); },
         [&] { record("floor save 1M", record1M, text1M, {floor, "save"}); }},
        {[&] {
             for (const auto& [operation, name] : freezes)
                 record(name, freeze1M, textFreeze, {minaura, "freeze", operation});
             record("freeze open", freeze1M, textFreeze, {minaura, "freeze", "open"});
         },
         [&] { record("floor save 1M", freeze1M, textFreeze, {floor, "save"}); }},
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
    }
    fs::remove_all(temp);

    // The floor save runs twice a round when the freezes run too; each pair's rounds stay paired.
    const auto figures = [&](const std::string& name, Figure figure) {
        std::vector<double> v;
        const std::vector<Measure>& measures = series[name];
        const size_t step = measures.size() / size_t(rounds);
        for (size_t i = 0; i < measures.size(); i += step)
            v.push_back(Of(measures[i], figure));
        return v;
    };
    const auto filled = [&](const std::string& name) { return series[name].size() >= size_t(rounds); };

    std::printf("%d rounds, CPU time (user + system) of each worker; ratio = Minaura / floor; "
                "median (min to max) over the rounds\n\n", rounds);
    bool header = false;
    for (const Row& row : rows) {
        if (!filled(row.minaura) || !std::all_of(row.floor.begin(), row.floor.end(), filled))
            continue;
        if (!header) {
            std::printf("| work | Minaura | floor | ratio median | ratio min | ratio max | goal |\n");
            std::printf("|---|---|---|---|---|---|---|\n");
            header = true;
        }
        const std::vector<double> own = figures(row.minaura, row.figure);
        std::vector<double> bare(own.size(), 0.0);
        for (const std::string& f : row.floor) {
            const std::vector<double> part = figures(f, row.figure);
            for (size_t i = 0; i < bare.size(); ++i)
                bare[i] += part[i];
        }
        // The ratio of each round's pair, which ran side by side, and of the medians.
        std::vector<double> ratios;
        for (size_t i = 0; i < own.size(); ++i)
            ratios.push_back(own[i] / bare[i]);
        const double ratio = Median(own) / Median(bare);
        std::printf("| %s | %s | %s | %.2f | %.2f | %.2f | %s |\n", row.work.c_str(), Spread(own, row.figure).c_str(),
                    Spread(bare, row.figure).c_str(), ratio, Min(ratios), *std::max_element(ratios.begin(), ratios.end()),
                    Verdict(ratio, row.goal).c_str());
    }

    // Growth from 1M to 4M samples, CPU and peak memory. Each round gives each side's growth (its
    // 4M load over its 1M load) and their quotient, Minaura's over the floor's, from runs made side
    // by side. Both loaders take time linear in the samples, so the quotient of the true figures is
    // 1 to within a fraction of a percent, while one round's quotient on a shared machine strays by
    // tenths: Minaura's growth counts as worse only when the rounds' median quotient lies above 1 by
    // more than twice its standard error (estimated from the median absolute deviation), a margin
    // that shrinks as rounds are added.
    if (filled("load 1M") && filled("load 4M") && filled("floor load 1M") && filled("floor load 4M")) {
        std::printf("\nGrowth from 1M to 4M samples (load 4M / load 1M per round; median, min to max); goal: Minaura's no "
                    "more than the floor's, judged by their quotient per round\n\n");
        std::printf("| figure | Minaura | floor | quotient | verdict |\n|---|---|---|---|---|\n");
        for (const Figure figure : {Figure::Cpu, Figure::Peak}) {
            const std::vector<double> own1 = figures("load 1M", figure), own4 = figures("load 4M", figure);
            const std::vector<double> bare1 = figures("floor load 1M", figure), bare4 = figures("floor load 4M", figure);
            std::vector<double> own, bare, quotient;
            for (size_t i = 0; i < own1.size(); ++i) {
                own.push_back(own4[i] / own1[i]);
                bare.push_back(bare4[i] / bare1[i]);
                quotient.push_back(own.back() / bare.back());
            }
            const double median = Median(quotient);
            std::vector<double> deviations;
            for (const double q : quotient)
                deviations.push_back(std::abs(q - median));
            const double margin = 2.0 * 1.2533 * 1.4826 * Median(deviations) / std::sqrt(double(quotient.size()));
            const auto spread = [](const std::vector<double>& v) {
                char buffer[64];
                SDL_snprintf(buffer, sizeof buffer, "%.3f (%.3f to %.3f)", Median(v), Min(v),
                             *std::max_element(v.begin(), v.end()));
                return std::string(buffer);
            };
            char verdict[64];
            if (median <= 1.0)
                SDL_snprintf(verdict, sizeof verdict, "ok");
            else if (median - 1.0 <= margin)
                SDL_snprintf(verdict, sizeof verdict, "ok, within the noise (+%.3f)", margin);
            else
                SDL_snprintf(verdict, sizeof verdict, "OVER (noise +%.3f)", margin);
            std::printf("| %s | %s | %s | %s | %s |\n", figure == Figure::Cpu ? "CPU" : "peak memory", spread(own).c_str(),
                        spread(bare).c_str(), spread(quotient).c_str(), verdict);
        }
    }

    // The freezes: wall time of the longest frame around each operation.
    if (filled("floor save 1M") && filled("freeze record")) {
        const std::vector<double> floorWall = figures("floor save 1M", Figure::Wall);
        const double allowed = Median(floorWall) + 0.050;
        std::printf("\nFreezes at 1M samples: the longest frame of the real frame loop around each operation "
                    "(wall time); goal: the save floor's wall time, %s, plus 50 ms = %s\n\n",
                    Spread(floorWall, Figure::Wall).c_str(), Shown(allowed, Figure::Wall).c_str());
        std::printf("| operation | longest frame | verdict |\n|---|---|---|\n");
        for (const auto& [operation, name] : freezes) {
            const std::vector<double> own = figures(name, Figure::Wall);
            std::printf("| %s | %s | %s |\n", operation.c_str(), Spread(own, Figure::Wall).c_str(),
                        Median(own) <= allowed ? "ok" : "OVER");
        }
        if (filled("freeze open")) {
            const std::vector<double> own = figures("freeze open", Figure::Wall);
            std::printf("| open the largest material (510k samples) | %s | %s (goal 100 ms) |\n",
                        Spread(own, Figure::Wall).c_str(), Median(own) <= 0.100 ? "ok" : "OVER");
        }
    }

    std::printf("\nFloors: load = open user storage as Minaura does, read data.txt into a block from Minaura's\n"
                "allocator (huge pages, no zero-fill), parse every line into an array of samples from that\n"
                "allocator, sum unit values per material; save = under the save lock, read data.txt, write it plus\n"
                "one line as a new file, flush it to the disk, rename it over data.txt and flush the folder;\n"
                "launch = bare SDL + Dear ImGui window with the same font, first frame presented; frames = that\n"
                "window's full-window panel as Minaura's loop draws it, with nothing in it (software renderer).\n");
    return 0;
}

} // namespace

} // namespace minaura::bench

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    return minaura::bench::Run(rounds, argc > 2 ? argv[2] : "");
}
