// The headless UI harness's scenarios, events and pixel reads, compiled once for every UI test.
#include "support/UiHarness.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace minaura::test {

void UseHeadlessVideo()
{
    SetEnvironment("SDL_VIDEO_DRIVER", "offscreen");
    SetEnvironment("SDL_RENDER_DRIVER", "software");
    SetEnvironment("SDL_FRAMEBUFFER_ACCELERATION", "0");
}

std::vector<Rgba> TakePixels(SDL_Surface* raw)
{
    std::vector<Rgba> pixels;
    if (!raw)
        return pixels;
    // RGBA32 fixes the byte order in memory as r, g, b, a on every platform, which the indexing
    // below relies on.
    SDL_Surface* rgba = SDL_ConvertSurface(raw, SDL_PIXELFORMAT_RGBA32);
    SDL_DestroySurface(raw);
    if (!rgba)
        return pixels;
    pixels.reserve(static_cast<size_t>(rgba->w) * static_cast<size_t>(rgba->h));
    for (int y = 0; y < rgba->h; ++y) {
        // A row may be padded, so its start comes from the pitch and not from four times the
        // width.
        const auto* row = static_cast<const Uint8*>(rgba->pixels) + static_cast<ptrdiff_t>(y) * rgba->pitch;
        for (int x = 0; x < rgba->w; ++x)
            pixels.push_back(Rgba{row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]});
    }
    SDL_DestroySurface(rgba);
    return pixels;
}

// Lower case, with neither prefix nor leading zeros: 255 gives "ff" and 0 gives "0".
std::string Hex(uint64_t id)
{
    std::ostringstream text;
    text << std::hex << id;
    return text.str();
}

std::string SampleLine(const char* prefix, const Database::Sample& sample)
{
    std::ostringstream text;
    text << prefix << sample << "\n";
    return text.str();
}

Database::Sample Record(Minaura& screen, int32_t value, int32_t quantity, const char* material)
{
    screen.value = value;
    screen.quantity = quantity;
    screen.material = material;
    const size_t before = screen.database.samples.size();
    screen.AddSample();
    if (screen.database.samples.size() != before + 1)
        ADD_FAILURE() << "recording " << material << " should add one sample";
    // The new id is not handed back, so the sample is found by its contents. If an equal entry was
    // recorded earlier, either of the two may be returned; with no match the result is a default
    // sample.
    for (const auto& [id, sample] : screen.database.samples)
        if (sample.value == value && sample.quantity == quantity && sample.material == material)
            return sample;
    return {};
}

ImVec2 MaterialFieldEnd()
{
    const ImVec2 addMin = ImGui::GetItemRectMin();
    const ImVec2 addMax = ImGui::GetItemRectMax();
    // From the top of the last item, go up over the spacing and half a row. With the button's top
    // at 200, a spacing of 4 and a frame height of 20, the centre is at 200 - 4 - 10 = 186.
    const float rowCentre = addMin.y - ImGui::GetStyle().ItemSpacing.y - ImGui::GetFrameHeight() * 0.5f;
    return ImVec2(addMax.x - 10.0f, rowCentre);
}

// The public references are bound to members of `screen`, so a scenario must not be used once
// Headless::Restart or RestartProgram has replaced that screen.
Scenario::Scenario(Engine& engine, Minaura& screen)
    : value(screen.value), time(screen.time), material(screen.material), quantity(screen.quantity),
      database(screen.database), engine(engine), screen(screen)
{
}

Scenario::~Scenario() = default;

Scenario& Scenario::At(int frame, std::function<void()> action)
{
    // A multimap keeps equal keys in the order of insertion, so several actions for one frame run
    // in the order they were added.
    actions.emplace(frame, std::move(action));
    return *this;
}

void Scenario::Play(int settle)
{
    // The map is sorted by frame, so its last key is the latest action. Actions at frames 3 and 7
    // with a settle of 4 put the quit at frame 11; without actions it comes at frame 4.
    lastFrame = actions.empty() ? 0 : actions.rbegin()->first;
    quitFrame = lastFrame + settle;
    engine.Run(*this);
}

void Scenario::RenderResult()
{
    // The toolkit's own text capture: what the screen put on the panel, as text.
    if (captureDrawn)
        ImGui::LogToBuffer();
    screen.RenderResult();
    if (captureDrawn) {
        // Copied before LogFinish, which empties the toolkit's buffer.
        drawn = ImGui::GetCurrentContext()->LogBuffer.c_str();
        ImGui::LogFinish();
        // The toolkit ends logged lines in CR LF on Windows; scenarios read plain line feeds.
        std::erase(drawn, '\r');
    }
    // The actions run right after the screen has drawn, with its window still current.
    // MaterialFieldEnd and ContentOrigin depend on this, as they ask the toolkit for the last item
    // and the current window.
    const auto [first, last] = actions.equal_range(frame);
    for (auto it = first; it != last; ++it)
        it->second();
    // The test is for equality, so the quit is pushed once. It comes after the actions, so with a
    // settle of 0 the last ones still run, and an action may still set `noAutoQuit` in that same
    // frame.
    if (frame == quitFrame && !noAutoQuit)
        Quit();
    ++frame;
}

bool Scenario::HandleEvent(const SDL_Event& event) { return screen.HandleEvent(event); }

void Scenario::TakeSettings(std::string_view lines)
{
    if (settings)
        screen.TakeSettings(lines);
}

std::string Scenario::Settings() const
{
    return settings ? screen.Settings() : std::string();
}

Uint32 Scenario::WindowId() const { return SDL_GetWindowID(engine.window); }

void Scenario::KeyDown(SDL_Keycode key, SDL_Scancode scancode, SDL_Keymod mod)
{
    PushKey(SDL_EVENT_KEY_DOWN, key, scancode, mod);
}

void Scenario::KeyUp(SDL_Keycode key, SDL_Scancode scancode)
{
    PushKey(SDL_EVENT_KEY_UP, key, scancode, SDL_KMOD_NONE);
}

void Scenario::Key(SDL_Keycode key, SDL_Scancode scancode)
{
    KeyDown(key, scancode);
    KeyUp(key, scancode);
}

void Scenario::Keys(std::initializer_list<SDL_Keycode> keys)
{
    for (SDL_Keycode key : keys)
        Key(key);
}

void Scenario::Text(const std::string& text)
{
    // The event carries only a pointer, read when the frame loop takes it from the queue. `texts`
    // therefore owns the string until the scenario ends, and it is a deque because push_back there
    // leaves earlier strings where they are; a vector could move them and leave queued events with
    // dangling pointers.
    texts.push_back(text);
    SDL_Event event{};
    event.type = SDL_EVENT_TEXT_INPUT;
    event.text.windowID = WindowId();
    event.text.text = texts.back().c_str();
    SDL_PushEvent(&event);
}

void Scenario::Drop(const std::string& path)
{
    texts.push_back(path);
    PushDrop(SDL_EVENT_DROP_FILE, texts.back().c_str());
}

void Scenario::DropAll(const std::vector<std::string>& paths)
{
    PushDrop(SDL_EVENT_DROP_BEGIN, nullptr);
    for (const std::string& path : paths) {
        texts.push_back(path);
        PushDrop(SDL_EVENT_DROP_FILE, texts.back().c_str());
    }
    PushDrop(SDL_EVENT_DROP_COMPLETE, nullptr);
}

void Scenario::CommandKeys(SDL_Keycode key, SDL_Scancode scancode, SDL_Keymod extra)
{
    // SDL_KMOD_GUI stands for the left and right keys together, while a key press reports the side
    // held down, so the left one is sent.
    const SDL_Keymod mod = commandModifier == SDL_KMOD_GUI ? SDL_KMOD_LGUI : SDL_KMOD_LCTRL;
    KeyDown(key, scancode, SDL_Keymod(mod | extra));
    KeyUp(key, scancode);
}

void Scenario::RedoKeys(bool shiftZ)
{
    if (shiftZ)
        CommandKeys(SDLK_Z, SDL_SCANCODE_Z, SDL_KMOD_LSHIFT);
    else
        CommandKeys(SDLK_Y, SDL_SCANCODE_Y);
}

void Scenario::MouseMove(ImVec2 at)
{
    SDL_Event motion{};
    motion.type = SDL_EVENT_MOUSE_MOTION;
    motion.motion.windowID = WindowId();
    motion.motion.x = at.x;
    motion.motion.y = at.y;
    SDL_PushEvent(&motion);
}

void Scenario::Click(float x, float y)
{
    // The pointer has to be over the target before the press arrives. By default the toolkit
    // spreads a press and release queued together over separate frames, so the effect of a click
    // is to be checked some frames later.
    MouseMove(ImVec2(x, y));
    SDL_Event button{};
    button.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
    button.button.windowID = WindowId();
    button.button.button = SDL_BUTTON_LEFT;
    button.button.down = true;
    button.button.clicks = 1;
    button.button.x = x;
    button.button.y = y;
    SDL_PushEvent(&button);
    button.type = SDL_EVENT_MOUSE_BUTTON_UP;
    button.button.down = false;
    SDL_PushEvent(&button);
}

void Scenario::Wheel(ImVec2 at, float notches)
{
    MouseMove(at);
    SDL_Event wheel{};
    wheel.type = SDL_EVENT_MOUSE_WHEEL;
    wheel.wheel.windowID = WindowId();
    wheel.wheel.y = notches;
    wheel.wheel.mouse_x = at.x;
    wheel.wheel.mouse_y = at.y;
    wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&wheel);
}

void Scenario::Resize(int width, int height)
{
    // Only the event is sent; nothing here changes the size of the window itself.
    SDL_Event event{};
    event.type = SDL_EVENT_WINDOW_RESIZED;
    event.window.windowID = WindowId();
    event.window.data1 = width;
    event.window.data2 = height;
    SDL_PushEvent(&event);
}

void Scenario::Quit()
{
    SDL_Event event{};
    event.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&event);
}

ImVec2 Scenario::ContentOrigin() const { return ImGui::GetCurrentWindow()->ContentRegionRect.Min; }

ImVec2 Scenario::ValueField() const
{
    const ImVec2 o = ContentOrigin();
    // The value field is the first row of the content, so half a frame height down is its middle.
    return ImVec2(o.x + 20.0f, o.y + ImGui::GetFrameHeight() * 0.5f);
}

ImVec2 Scenario::KeypadButton(const std::string& label) const
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 o = ContentOrigin();
    const float avail = ImGui::GetCurrentWindow()->ContentRegionRect.GetWidth();
    const float s = style.ItemSpacing.x;
    // Three equal columns share the width left by two gaps: a width of 308 with a spacing of 4
    // gives 100 each. For "5", row 1 and column 1, the left edge is 104 from the origin and the
    // centre 154. With a frame height of 20 and the same vertical spacing, its top is 20 + 4 + 44
    // = 68 down and its centre 88.
    const float w = (avail - 2 * s) / 3;
    const float hh = 2 * ImGui::GetFrameHeight();
    static const std::map<std::string, std::pair<int, int>> places = {{"7", {0, 0}}, {"8", {0, 1}},
        {"9", {0, 2}}, {"4", {1, 0}}, {"5", {1, 1}}, {"6", {1, 2}}, {"1", {2, 0}}, {"2", {2, 1}},
        {"3", {2, 2}}, {"0", {3, 0}}, {"Clear", {3, 2}}};
    // A label that is not in the table makes at() throw std::out_of_range.
    const auto [row, column] = places.at(label);
    const float top = o.y + ImGui::GetFrameHeight() + style.ItemSpacing.y + row * (hh + style.ItemSpacing.y);
    const float left = o.x + column * (w + s);
    return ImVec2(left + w * 0.5f, top + hh * 0.5f);
}

Rgba Scenario::Pixel(int x, int y) const
{
    const SDL_Rect rect{x, y, 1, 1};
    SDL_Surface* surface = SDL_RenderReadPixels(engine.renderer, &rect);
    Rgba out;
    // A failed read gives all zeros, alpha included, which sets it apart from an opaque black
    // pixel.
    if (!surface)
        return out;
    Uint8 r, g, b, a;
    // The surface holds just the requested rectangle, so the pixel is at 0, 0 whatever `x` and `y`
    // were.
    SDL_ReadSurfacePixel(surface, 0, 0, &r, &g, &b, &a);
    SDL_DestroySurface(surface);
    return Rgba{r, g, b, a};
}

std::vector<Rgba> Scenario::Area(const SDL_Rect& rect) const
{
    return TakePixels(SDL_RenderReadPixels(engine.renderer, &rect));
}

void Scenario::PushDrop(SDL_EventType type, const char* data)
{
    SDL_Event event{};
    event.type = type;
    event.drop.windowID = WindowId();
    event.drop.data = data;
    SDL_PushEvent(&event);
}

void Scenario::PushKey(SDL_EventType type, SDL_Keycode key, SDL_Scancode scancode, SDL_Keymod mod)
{
    SDL_Event event{};
    event.type = type;
    event.key.windowID = WindowId();
    event.key.key = key;
    event.key.scancode = scancode;
    event.key.mod = mod;
    // Derived from the type, so the two can't disagree.
    event.key.down = type == SDL_EVENT_KEY_DOWN;
    SDL_PushEvent(&event);
}

namespace {

constexpr int windowWidth = 480;
constexpr int windowHeight = 700;

std::unique_ptr<Engine> StartHeadlessEngine()
{
    UseHeadlessVideo();
    auto engine = std::make_unique<Engine>("Minaura", windowWidth, windowHeight);
    if (!engine->Started()) {
        std::fprintf(stderr, "the headless engine did not start: %s\n", SDL_GetError());
        std::abort();
    }
    // Scenarios count frames, not time: waiting for each frame's refresh only made them slower.
    if (!SDL_SetRenderVSync(engine->renderer, 0))
        std::fprintf(stderr, "Couldn't turn vsync off: %s\n", SDL_GetError());
    return engine;
}

// Events a case pushed but did not play, and those the window sent meanwhile.
void DropQueuedEvents()
{
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
}

// The test program's one engine: made by the first case that asks for it, ended after the last
// case. Starting SDL, the window and the renderer for every case cost more than most cases.
class SharedEngine : public testing::Environment {
public:
    static Engine& Borrow()
    {
        // The first call builds the engine. Later calls only start the toolkit again, and count on
        // GiveBack having stopped it, so Borrow and GiveBack must alternate.
        if (!engine)
            engine = StartHeadlessEngine();
        else
            engine->StartToolkit();
        if (!engine->Started()) {
            std::fprintf(stderr, "the headless engine's UI did not start again\n");
            std::abort();
        }
        return *engine;
    }

    // What a case changed in the window, the renderer and SDL goes back to how a new engine has it;
    // the case's UI context goes with it, keeping its settings in the case's folder.
    static void GiveBack()
    {
        engine->StopToolkit();
        SDL_Window* window = engine->window;
        SDL_StopTextInput(window);
        SDL_ClearClipboardData();
        const SDL_WindowFlags flags = SDL_GetWindowFlags(window);
        if (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED))
            SDL_RestoreWindow(window);
        if (flags & SDL_WINDOW_HIDDEN)
            SDL_ShowWindow(window);
        SDL_SetWindowSize(window, windowWidth, windowHeight);
        // Window changes may be asynchronous. Waiting for them here lets their events arrive
        // before the queue is emptied at the end, and not in the next case.
        SDL_SyncWindow(window);
        // The events of the resize above are dropped below and never reach the engine, so its own
        // copy of the size is set by hand.
        engine->width = windowWidth;
        engine->height = windowHeight;
        engine->titleBar = TitleBarLayout{};
        SDL_Renderer* renderer = engine->renderer;
        // In SDL 3 each render target has its own viewport and clip rectangle, so the window must
        // be the target again before those two are reset.
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_SetRenderViewport(renderer, nullptr);
        SDL_SetRenderClipRect(renderer, nullptr);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
        SDL_RenderClear(renderer);
        DropQueuedEvents();
    }

    void TearDown() override
    {
        // Null when no case borrowed the shared engine, for example when each case that ran used
        // its own.
        if (!engine)
            return;
        // The engine keeps the window's place in the user's settings as it ends: a folder of its
        // own, never the real one.
        IsolatedUserStorage throwaway;
        engine.reset();
    }

private:
    static inline std::unique_ptr<Engine> engine;
};

// GoogleTest takes ownership of the environment and deletes it. Initialising this variable
// registers it before the tests run, as TearDown needs.
[[maybe_unused]] testing::Environment* const sharedEngine = testing::AddGlobalTestEnvironment(new SharedEngine);

} // namespace

// `storage` is declared before the engine and the screen, so the user storage has already been
// moved when either of them starts.
Headless::Headless(EngineUse use)
{
    if (use == EngineUse::Own) {
        ownEngine = StartHeadlessEngine();
        engine = ownEngine.get();
    } else {
        engine = &SharedEngine::Borrow();
        shared = true;
    }
    screen = std::make_unique<Minaura>(engine->renderer);
}

// The screen goes first, while the renderer that holds its textures still exists. Members are
// destroyed only after this body, so the toolkit or engine that stops here still finds `storage`
// in place.
Headless::~Headless()
{
    DropScreen();
    if (shared)
        SharedEngine::GiveBack();
    ownEngine.reset();
}

void Headless::Restart()
{
    DropScreen();
    screen = std::make_unique<Minaura>(engine->renderer);
}

void Headless::RestartProgram()
{
    DropScreen();
    // Assigning alone would start the new engine before the old one ended, and so before the
    // window's settings were saved.
    ownEngine.reset();
    ownEngine = StartHeadlessEngine();
    engine = ownEngine.get();
    screen = std::make_unique<Minaura>(engine->renderer);
}

// The rock's frames live in the renderer, which outlives the screen.
void Headless::DropScreen()
{
    if (!screen)
        return;
    // The list of textures belongs to the screen, so it is walked before the screen is destroyed.
    for (SDL_Texture* frame : screen->frames)
        SDL_DestroyTexture(frame);
    screen.reset();
}

void SaveEarlierRun(Headless& app, const std::string& file)
{
    // The screen made with `app` has already loaded its data, so the file takes effect only
    // through the restart. `quiet` keeps what that load writes to stderr out of the test's output.
    WriteFile(app.storage.DataFile(), file);
    StderrCapture quiet;
    app.Restart();
}

void SaveEarlierRun(Headless& app, const std::vector<Database::Sample>& samples)
{
    std::string text;
    for (const Database::Sample& s : samples)
        text += SampleLine("", s);
    SaveEarlierRun(app, text);
}

} // namespace minaura::test
