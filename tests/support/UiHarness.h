// Headless UI scenarios: the real Engine and Minaura under SDL's offscreen driver, played frame
// by frame with real SDL events through the real frame loop.
#pragma once

#include "screen/Minaura.h"
#include "screen/Shortcuts.h"
#include "shell/Engine.h"
#include "support/OnScreen.h"
#include "support/SampleSupport.h"
#include "support/TestSupport.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace minaura::test {

// The offscreen driver with the software renderer loads no GL; set before SDL starts.
void UseHeadlessVideo();

struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
};

// The pixels of a surface read back from a renderer, row by row; the surface is destroyed.
// Empty when there is no surface.
std::vector<Rgba> TakePixels(SDL_Surface* raw);

// An id as the sample file writes it.
std::string Hex(uint64_t id);

// A line of the sample file, or with a prefix a diagnostic line such as "Deleted sample: ...".
std::string SampleLine(const char* prefix, const Database::Sample& sample);

// Records an entry as "Add" does and returns the sample recorded.
Database::Sample Record(Minaura& screen, int32_t value, int32_t quantity, const char* material);

// Inside an action in the result view: a point in the material field, the rest of the row above
// the "Add" button, which is the last item the view draws.
ImVec2 MaterialFieldEnd();

// Input in the first two frames is not seen by the toolkit, so scenarios start later.
constexpr int firstInputFrame = 3;

// A screen for Engine::Run that forwards to a real Minaura and, after it has drawn, lets the
// scenario act: push events, read pixels or inspect state. Frame numbers start at 0.
class Scenario {
public:
    int32_t& value;
    double& time;
    std::string& material;
    int32_t& quantity;
    Database& database;

    Scenario(Engine& engine, Minaura& screen);
    ~Scenario();

    // Runs `action` after the screen has drawn in frame `frame`.
    Scenario& At(int frame, std::function<void()> action);

    // Plays the scenario; the quit is pushed `settle` frames after the last action.
    void Play(int settle = 4);

    void RenderResult();
    // The frame loop's other hook goes straight to the screen.
    bool HandleEvent(const SDL_Event& event);
    // The screen's lines of the window's settings, when the scenario keeps `settings`: a shared
    // engine would otherwise carry one case's sort order into the next.
    void TakeSettings(std::string_view lines);
    std::string Settings() const;

    // --- Events, each stamped with the window's id so the toolkit does not drop it ---
    Uint32 WindowId() const;

    void KeyDown(SDL_Keycode key, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN, SDL_Keymod mod = SDL_KMOD_NONE);
    void KeyUp(SDL_Keycode key, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN);
    // A press and its release, as a keyboard delivers them.
    void Key(SDL_Keycode key, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN);
    // Presses in order, all in the same frame.
    void Keys(std::initializer_list<SDL_Keycode> keys);
    void Text(const std::string& text);
    // A file dropped on the window, as the desktop reports it.
    void Drop(const std::string& path);
    // Several files dropped at once, as the desktop reports them: begin, each file, complete.
    void DropAll(const std::vector<std::string>& paths);
    // Ctrl (Cmd on macOS) with a key, as the screen's commands take it.
    void CommandKeys(SDL_Keycode key, SDL_Scancode scancode, SDL_Keymod extra = SDL_KMOD_NONE);
    void UndoKeys() { CommandKeys(SDLK_Z, SDL_SCANCODE_Z); }
    // Ctrl+Y, or with `shiftZ` Ctrl+Shift+Z.
    void RedoKeys(bool shiftZ = false);
    void MouseMove(ImVec2 at);
    void Click(float x, float y);
    void Click(ImVec2 at) { Click(at.x, at.y); }
    // The mouse moved to `at` and its wheel turned by `notches` (negative: towards the user).
    void Wheel(ImVec2 at, float notches);
    void Resize(int width, int height);
    void Quit();

    // --- Where things are: the keypad follows from the style, as the frame loop lays it out ---
    ImVec2 ContentOrigin() const;
    ImVec2 ValueField() const;
    // Centre of the keypad button with this label.
    ImVec2 KeypadButton(const std::string& label) const;

    // --- Pixels of the frame presented last (read during the next frame, before it renders) ---
    Rgba Pixel(int x, int y) const;

    // A rectangle of the frame presented last, row by row, read in one go.
    std::vector<Rgba> Area(const SDL_Rect& rect) const;

    // --- Text of the frame presented last, where it stood and in which colour ---
    // The sample list's rows in it.
    ListShown List() const { return ListShown(shown); }

    Engine& engine;
    Minaura& screen;
    int frame = 0;
    bool noAutoQuit = false;
    bool settings = false;
    bool captureDrawn = false;
    std::string drawn; // with captureDrawn: the text the screen drew in this frame
    OnScreen shown;    // the text of the frame presented last, as the pixels read back show it

private:
    void PushDrop(SDL_EventType type, const char* data);
    void PushKey(SDL_EventType type, SDL_Keycode key, SDL_Scancode scancode, SDL_Keymod mod);

    std::multimap<int, std::function<void()>> actions;
    std::deque<std::string> texts;
    int lastFrame = 0;
    int quitFrame = 0;
};

// Which engine a headless case runs on.
enum class EngineUse {
    // The test program's one engine: its window and renderer stay, while each case gets a fresh UI
    // context, a clean window and event queue, and an empty clipboard.
    Shared,
    // An engine of the case's own, for what the shared one cannot give: a window that was
    // minimised or placed, the engine's start and end themselves.
    Own,
};

// Engine and screen made headless, with user storage in a fresh folder and stderr captured.
struct Headless {
    explicit Headless(EngineUse use = EngineUse::Shared);
    ~Headless();
    Headless(const Headless&) = delete;
    Headless& operator=(const Headless&) = delete;
    // A new screen loaded from the same storage, as the next run of the program would be.
    void Restart();
    // With EngineUse::Own: the screen and then the engine end, the engine saving the window's
    // settings, and a new engine and screen start on the same storage, as the program would.
    void RestartProgram();

    IsolatedUserStorage storage;
    std::unique_ptr<Engine> ownEngine; // with EngineUse::Own
    Engine* engine = nullptr;
    std::unique_ptr<Minaura> screen;

private:
    void DropScreen();
    bool shared = false;
};

// Samples already saved by an earlier run, loaded as the next start would.
void SaveEarlierRun(Headless& app, const std::string& file);

void SaveEarlierRun(Headless& app, const std::vector<Database::Sample>& samples);

} // namespace minaura::test
