// The floors Minaura is measured against: the least work that does the same job with the same
// libraries. One task per run, chosen by the first argument; prints one Report line.
//   load            read data.txt from user storage, parse every line into a vector of samples
//                   and sum the unit values per material
//   read            read the bytes of data.txt from user storage
//   write           under the save lock, write data.txt plus one line as a new file, flush it to the
//                   disk, rename it over data.txt and flush the folder, as any durable save must
//   launch          SDL + Dear ImGui window with the UI font, up to the first presented frame
//   frames N        CPU per frame of that window drawing one tinted 128 x 128 image at 256 x 256
#include "Usage.h"

#include "database/FileSystem.h"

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

StoragePtr OpenStorage()
{
    StoragePtr storage(SDL_OpenUserStorage("minaura", "database", 0));
    if (storage)
        while (!SDL_StorageReady(storage.get()))
            SDL_Delay(1);
    return storage;
}

bool ReadDataFile(SDL_Storage* storage, std::string& text)
{
    Uint64 size = 0;
    if (!SDL_GetStorageFileSize(storage, "data.txt", &size))
        return false;
    text.resize(size_t(size));
    return SDL_ReadStorageFile(storage, "data.txt", text.data(), size);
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
    std::string text;
    {
        StoragePtr storage = OpenStorage();
        if (!storage || !ReadDataFile(storage.get(), text))
            return Fail("cannot read data.txt");
    }
    std::vector<Sample> samples;
    samples.reserve(size_t(std::count(text.begin(), text.end(), '\n')) + 1);
    std::unordered_map<std::string, Sums> sums;
    double unitValueSum = 0.0;
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at < end) {
        Sample sample;
        auto r = std::from_chars(at, end, sample.id, 16);
        r = std::from_chars(r.ptr + 1, end, sample.value);
        r = std::from_chars(r.ptr + 1, end, sample.quantity);
        if (r.ec != std::errc() || r.ptr >= end)
            break;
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
        samples.push_back(std::move(sample));
        at = lineEnd + 1;
    }
    const Usage stop = Usage::Now();
    if (samples.empty() || !(unitValueSum > 0.0))
        return Fail("no samples parsed");
    return Report(stop.cpu - start.cpu, stop);
}

// The bytes of data.txt only, as a save reads them back to see what others wrote.
int Read()
{
    const Usage start = Usage::Now();
    std::string text;
    StoragePtr storage = OpenStorage();
    if (!storage || !ReadDataFile(storage.get(), text))
        return Fail("cannot read data.txt");
    storage.reset();
    const Usage stop = Usage::Now();
    return text.empty() ? Fail("data.txt is empty") : Report(stop.cpu - start.cpu, stop);
}

int Write()
{
    std::string text;
    {
        StoragePtr storage = OpenStorage();
        if (!storage || !ReadDataFile(storage.get(), text))
            return Fail("cannot read data.txt");
    }
    text += "6765f1a2b3c4d5e6 9000 3 Gold\n";

    const Usage start = Usage::Now();
    StoragePtr storage = OpenStorage();
    // The lock and the syncs are what saving without losing anything costs on any system.
    char* folder = SDL_GetPrefPath("minaura", "database");
    FileLock lock;
    SystemFiles files;
    const bool ok = storage && folder && lock.TryTake(std::string(folder) + "data.txt.lock") == FileLock::Result::Taken &&
                    ReplaceFileDurably(files, std::string(folder) + "data.txt", text, ".floor.tmp");
    lock.Release();
    SDL_free(folder);
    storage.reset();
    const Usage stop = Usage::Now();
    return ok ? Report(stop.cpu - start.cpu, stop) : Fail("cannot write data.txt");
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

    // The full-window panel; `content` draws inside it before the frame is presented.
    template <typename Content>
    void Frame(Content content)
    {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            ImGui_ImplSDL3_ProcessEvent(&event);
        ImGui_ImplSDLRenderer3_NewFrame();
        ImGui_ImplSDL3_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowSize(ImVec2(480.0f, 700.0f));
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::Begin("Minaura", &open, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);
        content();
        ImGui::End();
        ImGui::Render();
        ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData(), renderer);
        SDL_RenderPresent(renderer);
    }
};

int Launch()
{
    Window window;
    if (!window.Start())
        return Fail(SDL_GetError());
    window.Frame([] {});
    const Usage stop = Usage::Now();
    return Report(stop.cpu, stop);
}

int Frames(int count)
{
    Window window;
    if (!window.Start())
        return Fail(SDL_GetError());
    SDL_SetRenderVSync(window.renderer, 0);
    SDL_Surface* surface = SDL_CreateSurface(128, 128, SDL_PIXELFORMAT_RGBA32);
    if (!surface)
        return Fail(SDL_GetError());
    SDL_FillSurfaceRect(surface, nullptr, SDL_MapSurfaceRGBA(surface, 200, 200, 200, 255));
    SDL_Texture* texture = SDL_CreateTextureFromSurface(window.renderer, surface);
    SDL_DestroySurface(surface);
    if (!texture)
        return Fail(SDL_GetError());
    const auto image = [texture] {
        ImGui::ImageWithBg(ImTextureRef(static_cast<ImTextureID>(reinterpret_cast<intptr_t>(texture))),
            ImVec2(256.0f, 256.0f), ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f), ImVec4(0.0f, 0.0f, 0.0f, 0.0f),
            ImVec4(0.5f, 0.5f, 0.5f, 1.0f));
    };
    constexpr int warmUp = 20;
    for (int i = 0; i < warmUp; ++i)
        window.Frame(image);
    const Usage start = Usage::Now();
    for (int i = 0; i < count; ++i)
        window.Frame(image);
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
    if (task == "read")
        return Read();
    if (task == "write")
        return Write();
    if (task == "launch")
        return Launch();
    if (task == "frames" && argc > 2)
        return Frames(std::max(1, std::atoi(argv[2])));
    return Fail("usage: bench_floor load | read | write | launch | frames N");
}
