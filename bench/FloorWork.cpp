// The floors Minaura is measured against: the least work that does the same job with the same
// libraries, the same storage opening and the same way of getting memory. One task per run, chosen
// by the first argument; prints one Report line.
//   load            read data.txt from user storage, parse every line into an array of samples
//                   and sum the unit values per material
//   save            under the save lock, read data.txt, write it plus one line as a new file, flush
//                   it to the disk, rename it over data.txt and flush the folder, as any durable
//                   save that keeps what other programs wrote must
//   launch          SDL + Dear ImGui window with the UI font, up to the first presented frame
//   frames N        CPU per frame of that window's full-window panel drawing nothing else
#include "Usage.h"

#include "database/FileSystem.h"
#include "database/LargeBlocks.h"

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl3.h>
#include <imgui_impl_sdlrenderer3.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace minaura::bench {

namespace {

struct StorageCloser {
    void operator()(SDL_Storage* storage) const { SDL_CloseStorage(storage); }
};
using StoragePtr = std::unique_ptr<SDL_Storage, StorageCloser>;

// Opened as Minaura opens it: SDL's plain folder storage, without first looking for Steam's.
StoragePtr OpenStorage()
{
    SDL_SetHintWithPriority(SDL_HINT_STORAGE_USER_DRIVER, "generic", SDL_HINT_DEFAULT);
    StoragePtr storage(SDL_OpenUserStorage("minaura", "database", 0));
    if (storage)
        while (!SDL_StorageReady(storage.get()))
            SDL_Delay(1);
    return storage;
}

// The bytes in a block from the same allocator as Minaura's (huge pages for large ones), not
// zero-filled first, with `spare` bytes of room after them.
bool ReadDataFile(SDL_Storage* storage, ByteBlock& text, size_t spare)
{
    Uint64 size = 0;
    if (!SDL_GetStorageFileSize(storage, "data.txt", &size) || !text.Reserve(size_t(size) + spare))
        return false;
    text.size = size_t(size);
    return SDL_ReadStorageFile(storage, "data.txt", text.Data(), size);
}

// The sample as a program keeps it in memory: the same four fields as the database's.
struct Sample {
    uint64_t id = 0;
    int32_t value = 0;
    int32_t quantity = 0;
    std::string material;
};

struct Sums {
    double total = 0.0;
    int32_t count = 0;
};

// Well-formed lines only: a floor does not need the reader's error handling.
int Load()
{
    const Usage start = Usage::Now();
    ByteBlock bytes;
    {
        StoragePtr storage = OpenStorage();
        if (!storage || !ReadDataFile(storage.get(), bytes, 0))
            return Fail("cannot read data.txt");
    }
    const std::string_view text = bytes.View();
    std::vector<Sample, LargeAllocator<Sample>> samples;
    samples.reserve(size_t(std::count(text.begin(), text.end(), '\n')) + 1);
    std::unordered_map<std::string, Sums> sums;
    double unitValueSum = 0.0;
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at < end) {
        Sample& sample = samples.emplace_back();
        auto r = std::from_chars(at, end, sample.id, 16);
        r = std::from_chars(r.ptr + 1, end, sample.value);
        r = std::from_chars(r.ptr + 1, end, sample.quantity);
        if (r.ec != std::errc() || r.ptr >= end) {
            samples.pop_back();
            break;
        }
        const char* const material = r.ptr + 1;
        const char* lineEnd = static_cast<const char*>(std::memchr(material, '\n', size_t(end - material)));
        if (!lineEnd)
            lineEnd = end;
        sample.material.assign(material, lineEnd);
        const double unit = double(sample.value) / double(sample.quantity);
        Sums& s = sums[sample.material];
        s.total += unit;
        ++s.count;
        unitValueSum += unit;
        at = lineEnd + 1;
    }
    const Usage stop = Usage::Now();
    if (samples.empty() || !(unitValueSum > 0.0))
        return Fail("no samples parsed");
    return Report(stop.cpu - start.cpu, stop);
}

// Read back, append, replace durably: the least a save can do that keeps what another program
// wrote since and leaves the old or the new file whole after a crash.
int Save()
{
    const Usage start = Usage::Now();
    constexpr std::string_view line = "6765f1a2b3c4d5e6 9000 3 Gold\n";
    StoragePtr storage = OpenStorage();
    char* folder = SDL_GetPrefPath("minaura", "database");
    FileLock lock;
    SystemFiles files;
    ByteBlock text;
    bool ok = storage && folder && lock.TryTake(std::string(folder) + "data.txt.lock") == FileLock::Result::Taken &&
              ReadDataFile(storage.get(), text, line.size());
    if (ok) {
        std::memcpy(text.Data() + text.size, line.data(), line.size());
        text.size += line.size();
        ok = ReplaceFileDurably(files, std::string(folder) + "data.txt", text.View(), ".floor.tmp");
    }
    lock.Release();
    SDL_free(folder);
    storage.reset();
    const Usage stop = Usage::Now();
    return ok ? Report(stop.cpu - start.cpu, stop, stop.wall - start.wall) : Fail("cannot write data.txt");
}

// The bare window: what any SDL + Dear ImGui program of this size pays before drawing anything.
struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool open = true;

    bool Start()
    {
        if (!SDL_Init(SDL_INIT_VIDEO) ||
            !SDL_CreateWindowAndRenderer("Minaura", 480, 700, SDL_WINDOW_BORDERLESS, &window, &renderer))
            return false;
        SDL_SetRenderVSync(renderer, 1);
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ImGui::StyleColorsDark();
        ImGui_ImplSDL3_InitForSDLRenderer(window, renderer);
        ImGui_ImplSDLRenderer3_Init(renderer);
        ImGui::GetIO().Fonts->AddFontFromFileTTF("Orbitron-Bold.ttf", 21.0f);
        return true;
    }

    // The full-window panel as Minaura's loop draws it, with nothing in it: the toolkit's own
    // fill made transparent and the frame cleared to the panel's colour instead.
    void Frame()
    {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            ImGui_ImplSDL3_ProcessEvent(&event);
        ImGui_ImplSDLRenderer3_NewFrame();
        ImGui_ImplSDL3_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowSize(ImVec2(480.0f, 700.0f));
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
        ImGui::Begin("Minaura", &open, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);
        ImGui::PopStyleColor();
        ImGui::End();
        ImGui::Render();
        const ImVec4 background = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
        SDL_SetRenderDrawColorFloat(renderer, background.x * background.w, background.y * background.w,
                                    background.z * background.w, 1.0f);
        SDL_RenderClear(renderer);
        ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData(), renderer);
        SDL_RenderPresent(renderer);
    }
};

int Launch()
{
    Window window;
    if (!window.Start())
        return Fail(SDL_GetError());
    window.Frame();
    const Usage stop = Usage::Now();
    return Report(stop.cpu, stop);
}

int Frames(int count)
{
    Window window;
    if (!window.Start())
        return Fail(SDL_GetError());
    SDL_SetRenderVSync(window.renderer, 0);
    constexpr int warmUp = 20;
    for (int i = 0; i < warmUp; ++i)
        window.Frame();
    const Usage start = Usage::Now();
    for (int i = 0; i < count; ++i)
        window.Frame();
    const Usage stop = Usage::Now();
    return Report((stop.cpu - start.cpu) / count, stop);
}

} // namespace

} // namespace minaura::bench

int main(int argc, char** argv)
{
    using namespace minaura::bench;
    const std::string_view task = argc > 1 ? argv[1] : "";
    if (task == "load")
        return Load();
    if (task == "save")
        return Save();
    if (task == "launch")
        return Launch();
    if (task == "frames" && argc > 2)
        return Frames(std::max(1, std::atoi(argv[2])));
    return Fail("usage: bench_floor load | save | launch | frames N");
}
