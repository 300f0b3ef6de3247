// The window, its renderer, the UI context, and the frame loop that drives a screen.
#pragma once

#include "database/Database.h"
#include "database/Diagnostics.h"
#include "screen/NumberField.h"
#include "screen/Shortcuts.h"

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl3.h>
#include <imgui_impl_sdlrenderer3.h>
#include <imgui_internal.h>

#include <cfloat>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>

namespace minaura {

// Where the panel's title bar and its two buttons lie, in window coordinates.
struct TitleBarLayout {
    SDL_FRect bar{};
    SDL_FRect closeButton{};
    SDL_FRect minimiseButton{};
};

// The title bar moves the window; its buttons and everything below it take clicks as usual.
SDL_HitTestResult HitTestRegion(const TitleBarLayout& layout, SDL_FPoint point);

class Engine {
public:
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    int width = 0;
    int height = 0;
    std::string title;
    // As laid out in the last frame; empty before the first, so nothing drags until then.
    TitleBarLayout titleBar;

    Engine(const std::string& title, int width, int height);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // False when start-up failed; the reason has been logged and Run must not be called.
    bool Started() const { return rendererStarted; }

    template <typename Screen>
    void Run(Screen& screen);

    // The UI context with its style and backends, made by the constructor. A test that runs many
    // screens in one window stops it and starts a fresh one between them.
    void StartToolkit();
    void StopToolkit();

private:
    void SetIcon();
    void PlaceSettings();
    void DrawTitleBarButtons();
    void PresentFrame();

    // The toolkit keeps a pointer to this path for the context's lifetime.
    std::string settingsPath;
    // The screen's lines of the window's settings file: read at start, handed to the screen when
    // it runs, taken back when it stops, and saved with the window's position.
    std::string screenSettings;
    float scale = 1.0f; // of the display, which the UI's sizes follow
    bool sdlStarted = false;
    bool platformStarted = false;
    bool rendererStarted = false;
};

namespace detail {

// What the loop remembers about the value between keys.
struct ValueMemory {
    // The fields as the last prediction filled them; fields that differ were chosen or corrected
    // by the user, and only a new value may overwrite them.
    int32_t predictedQuantity = 0;
    std::string predictedMaterial;
    // Enter ended the value: the next digit starts a new one, as after "=" on a calculator, so the
    // next scan never merges into the one left in the field.
    bool finished = false;
    // Escape or a value key ended the keyboard walk: the next frame hides its focus frame and lets
    // go of the item it stood on, so the keys edit the value again.
    bool walkEnded = false;
    // Tab after a click in the list: the value field takes the keyboard, as the walk's first stop.
    bool walkToValue = false;

    template <typename Screen>
    bool Chosen(const Screen& screen) const
    {
        return screen.quantity != predictedQuantity || screen.material != predictedMaterial;
    }
};

template <typename Screen>
void PredictInto(Screen& screen, ValueMemory& memory)
{
    const Prediction prediction = screen.database.Predict(screen.value);
    screen.quantity = prediction.quantity;
    screen.material = prediction.material;
    memory.predictedQuantity = screen.quantity;
    memory.predictedMaterial = screen.material;
    WritePrediction(screen.quantity, screen.material, prediction.error);
}

// A keypad digit: after Enter it starts a new value; one that would carry the value out of 32
// bits is not appended, and the hint says why.
template <typename Screen>
void PressDigit(Screen& screen, int digit, RangeHint& hint, ValueMemory& memory)
{
    if (memory.finished) {
        screen.value = 0;
        memory.finished = false;
    }
    if (const std::optional<int32_t> appended = AppendDigit(screen.value, digit))
        screen.value = *appended;
    else
        hint.Show(screen.value < 0 ? OutOfRange::Below : OutOfRange::Above);
}

// The screen's own features (undo, dropped files, its shortcuts) see every event before the loop,
// through the one member HandleEvent; true means the loop leaves that event alone. Screens
// without it (the benchmark's, the screenshot's) leave every event to the loop.
template <typename Screen>
bool ScreenTakes(Screen& screen, const SDL_Event& event)
{
    if constexpr (requires { { screen.HandleEvent(event) } -> std::convertible_to<bool>; })
        return screen.HandleEvent(event);
    else
        return false;
}

// What a key pressed outside the text fields does to the value.
struct ValueKey {
    int32_t value = 0;
    OutOfRange held = OutOfRange::None; // a digit was refused: the limit it would have passed
    bool predict = false;               // the prediction is made again
    bool finished = false;              // the next digit starts a new value
};

// What the value's keys depend on besides the value.
struct ValueKeyState {
    bool chosen = false;   // the user chose or corrected the quantity or material for this value
    bool finished = false; // Enter ended the value
};

inline bool IsEnter(SDL_Keycode key)
{
    return key == SDLK_RETURN || key == SDLK_KP_ENTER;
}

// The keyboard's rules for the value: a digit is appended (unless it would carry the value out
// of 32 bits), or starts a new value after Enter; Backspace drops the last digit, Escape clears
// without predicting. Every other key leaves the value. A key that changes the value predicts
// again from the threshold on; one that leaves it predicts only while the user has not chosen,
// so a chosen quantity and material survive the Enter that goes on to record them.
inline ValueKey PressValueKey(int32_t value, SDL_Keycode key, ValueKeyState state = {})
{
    ValueKey pressed{value};
    pressed.finished = state.finished;
    if (key == SDLK_ESCAPE) {
        pressed.value = 0;
        pressed.finished = false;
        return pressed;
    }
    if (key == SDLK_BACKSPACE) {
        pressed.value /= 10;
        pressed.finished = false;
    } else if (key >= SDLK_0 && key <= SDLK_9) {
        const int32_t base = state.finished ? 0 : value;
        pressed.finished = false;
        if (const std::optional<int32_t> appended = AppendDigit(base, static_cast<int>(key - SDLK_0)))
            pressed.value = *appended;
        else
            pressed.held = value < 0 ? OutOfRange::Below : OutOfRange::Above;
    } else if (IsEnter(key)) {
        pressed.finished = true;
    }
    pressed.predict = pressed.value >= predictFrom && (pressed.value != value || !state.chosen);
    return pressed;
}

// Events after which the keyboard may belong to another field: Enter goes on to the material field
// or records and leaves it, Escape and Tab leave or change fields, a click may land in a field.
inline bool IsFocusKey(const SDL_Event& event)
{
    return event.type == SDL_EVENT_KEY_DOWN &&
           (IsEnter(event.key.key) || event.key.key == SDLK_ESCAPE || event.key.key == SDLK_TAB);
}

inline bool MovesFocus(const SDL_Event& event)
{
    return event.type == SDL_EVENT_MOUSE_BUTTON_DOWN || IsFocusKey(event);
}

inline bool IsKeyInput(Uint32 type)
{
    return type == SDL_EVENT_KEY_DOWN || type == SDL_EVENT_KEY_UP || type == SDL_EVENT_TEXT_INPUT ||
           type == SDL_EVENT_TEXT_EDITING;
}

// Keys are read one focus change at a time. Where a key goes (the value, a field, the screen) is
// decided when it is read, from which field has the keyboard; that changes only in the frames that
// follow an Enter, Escape, Tab or click. Keys that piled up meanwhile (a save waiting for another
// window's turn, a slow frame) would all be read at once under the old owner: the scan typed after
// "Gold Enter" became the material. So after such an event, key and text events stay queued until
// the keyboard's owner has stayed the same for `settleFrames` frames with the toolkit's own queue
// empty (a focus request shows in the owner two frames after it is made), or for
// `settledAfterChange` once it was seen to change (a click lands in its field at once; a focus
// request may follow). The toolkit, for its part, spreads a burst of keys over frames; an event that
// moves the focus is read only once it has taken every earlier one, so it meets that event in the
// same state as the loop did (an Enter that moved the keyboard to the material field would
// otherwise reach that field later and record).
class KeyHold {
public:
    static constexpr int settleFrames = 3;
    static constexpr int settledAfterChange = 2;

    bool Holding() const { return holding; }
    void Taken(const SDL_Event& event)
    {
        if (MovesFocus(event)) {
            holding = true;
            settled = 0;
            changed = false;
        }
    }
    // After the toolkit's new frame: whether it left input for later frames, and who has the keyboard.
    void FrameStarted(bool toolkitPending, bool fieldHasKeyboard)
    {
        const bool same = fieldHasKeyboard == owner;
        owner = fieldHasKeyboard;
        if (!holding)
            return;
        changed = changed || !same;
        settled = toolkitPending || !same ? 0 : settled + 1;
        holding = settled < (changed ? settledAfterChange : settleFrames);
    }

private:
    bool holding = false;
    int settled = 0;
    bool changed = false;
    bool owner = false;
};

// The next event to handle. While keys are held, the queue is read up to its first key or text
// event; while the toolkit has input pending, up to its first key that moves the focus (the loop
// and the screen act on those keys too). That event stays queued with everything behind it, so
// no event overtakes it.
inline bool NextEvent(SDL_Event& event, bool holdKeys, bool toolkitPending)
{
    if (!holdKeys && !toolkitPending)
        return SDL_PollEvent(&event);
    SDL_PumpEvents();
    if (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_EVENT_FIRST, SDL_EVENT_LAST) != 1)
        return false;
    if ((holdKeys && IsKeyInput(event.type)) || (toolkitPending && IsFocusKey(event)))
        return false;
    return SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_EVENT_FIRST, SDL_EVENT_LAST) == 1;
}

// Whether the toolkit still holds input events for later frames: it spreads a burst over frames.
bool ToolkitInputPending();

// Whether anyone can see the window, as its events say: SDL sends one whenever the state changes.
struct Visibility {
    bool minimised = false;
    bool occluded = false;
    bool hidden = false;

    bool Unseen() const { return minimised || occluded || hidden; }
    void Update(const SDL_Event& event)
    {
        switch (event.type) {
        case SDL_EVENT_WINDOW_MINIMIZED: minimised = true; break;
        case SDL_EVENT_WINDOW_RESTORED:
        case SDL_EVENT_WINDOW_MAXIMIZED: minimised = false; break;
        case SDL_EVENT_WINDOW_OCCLUDED: occluded = true; break;
        case SDL_EVENT_WINDOW_EXPOSED: occluded = false; break;
        case SDL_EVENT_WINDOW_HIDDEN: hidden = true; break;
        case SDL_EVENT_WINDOW_SHOWN: hidden = false; break;
        default: break;
        }
    }
};

// How long an unseen window waits for an event before it looks again; a safety net, since showing
// the window sends an event that ends the wait at once.
constexpr Sint32 unseenWaitMilliseconds = 100;

// Closing as the system's close does: a quit event, which the screen sees first.
inline void RequestQuit()
{
    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&quit);
}

// Ctrl+Q (Cmd+Q on macOS), wherever the keyboard is.
inline bool IsQuitChord(const SDL_KeyboardEvent& key)
{
    return key.key == SDLK_Q && (key.mod & commandModifier) != 0 && (key.mod & (SDL_KMOD_ALT | SDL_KMOD_SHIFT)) == 0;
}

template <typename Screen>
void HandleKey(Screen& screen, const SDL_KeyboardEvent& key, RangeHint& hint, ValueMemory& memory)
{
    if (ItemHoldsKeyboard()) {
        // Enter in a field (the material's records or is refused) ends the value as well.
        if (IsEnter(key.key))
            memory.finished = true;
        return;
    }
    // Alt with a digit picks a candidate row; it types nothing.
    if (RowChord(key) >= 0)
        return;
    // Tab after a click in the list starts the walk again at the value field, not inside the list.
    if (key.key == SDLK_TAB && !WalkOnItem() && WalkInsideChild())
        memory.walkToValue = true;
    if (WalkOnItem()) {
        // Enter and Space activate the item the walk stands on; Escape goes back to the value.
        if (IsWalkKey(key.key)) {
            if (key.key == SDLK_ESCAPE)
                memory.walkEnded = true;
            return;
        }
        // Typing a value takes the keyboard back from the walk, so the Enter after it goes on to
        // the material field as always.
        if (key.key == SDLK_BACKSPACE || (key.key >= SDLK_0 && key.key <= SDLK_9))
            memory.walkEnded = true;
    }
    const ValueKey pressed = PressValueKey(screen.value, key.key, {memory.Chosen(screen), memory.finished});
    screen.value = pressed.value;
    memory.finished = pressed.finished;
    if (pressed.held != OutOfRange::None)
        hint.Show(pressed.held);
    if (pressed.predict)
        PredictInto(screen, memory);
}

} // namespace detail

template <typename Screen>
void Engine::Run(Screen& screen)
{
    bool running = true;
    SDL_Event event{};
    uint32_t previousTicks = static_cast<uint32_t>(SDL_GetTicks());
    RangeHint valueHint(screen.time);
    detail::ValueMemory valueMemory;
    detail::Visibility visibility;
    if constexpr (requires { screen.TakeSettings(screenSettings); })
        screen.TakeSettings(screenSettings);
    detail::KeyHold keyHold;

    while (running) {
        // Events: the platform backend sees every one, then the screen, then the loop. A window
        // nobody sees draws no frames to settle a focus change in, so it holds no keys.
        while (detail::NextEvent(event, keyHold.Holding() && !visibility.Unseen(),
            detail::ToolkitInputPending() && !visibility.Unseen())) {
            keyHold.Taken(event);
            ImGui_ImplSDL3_ProcessEvent(&event);
            visibility.Update(event);
            if (detail::ScreenTakes(screen, event))
                continue;
            switch (event.type) {
            case SDL_EVENT_QUIT:
                running = false;
                break;
            case SDL_EVENT_WINDOW_RESIZED:
                width = event.window.data1;
                height = event.window.data2;
                break;
            case SDL_EVENT_KEY_DOWN:
                if (detail::IsQuitChord(event.key))
                    detail::RequestQuit();
                else
                    detail::HandleKey(screen, event.key, valueHint, valueMemory);
                break;
            default:
                break;
            }
        }

        // A window nobody can see is not drawn: the loop sleeps until the next event instead of
        // building frames, and draws again in the pass after the window is shown; a quit that
        // comes meanwhile ends it without a last frame. This is the one time the loop waits;
        // while the window shows, vsync alone paces it.
        if (visibility.Unseen()) {
            if (running)
                SDL_WaitEventTimeout(nullptr, detail::unseenWaitMilliseconds);
            continue;
        }

        // A new UI frame and the panel that covers the whole window. Its background is the clear
        // in PresentFrame, so the toolkit's own is made transparent, which it skips: as a toolkit
        // fill, every pixel would be blended each frame.
        ImGui_ImplSDLRenderer3_NewFrame();
        ImGui_ImplSDL3_NewFrame();
        ImGui::NewFrame();
        keyHold.FrameStarted(detail::ToolkitInputPending(), ImGui::GetIO().WantCaptureKeyboard);
        ImGui::SetNextWindowSize(ImVec2(static_cast<float>(width), static_cast<float>(height)), 0);
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), 0, ImVec2(0.0f, 0.0f));
        ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
        bool open = true;
        ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);
        // The close button asks as a quit event does, so the screen may first save or ask.
        if (!open)
            detail::RequestQuit();
        ImGui::PopStyleColor();
        DrawTitleBarButtons();
        // After the toolkit's own Escape (which may have left the list for the panel): no item
        // keeps the walk, and the next Tab starts it again at the value field.
        if (valueMemory.walkEnded || valueMemory.walkToValue) {
            ImGuiWindow* panel = ImGui::GetCurrentWindow();
            ImGui::FocusWindow(panel);
            ImGui::SetNavID(0, ImGuiNavLayer_Main, panel->NavRootFocusScopeId, ImRect());
            ImGui::SetNavCursorVisible(false);
            valueMemory.walkEnded = false;
        }

        // Elapsed time from 32-bit tick readings, so a wrap of the counter still gives a small step.
        const uint32_t nowTicks = static_cast<uint32_t>(SDL_GetTicks());
        const int32_t delta = static_cast<int32_t>(nowTicks - previousTicks);
        screen.time += delta / 1000.0;
        const int32_t valueAtFrameStart = screen.value;

        // Scan value field.
        ImGui::PushItemWidth(-FLT_MIN);
        if (valueMemory.walkToValue) {
            ImGui::SetKeyboardFocusHere();
            valueMemory.walkToValue = false;
        }
        InputInt32("##value", screen.value, 0, 100, valueHint);
        valueHint.DrawOverLastItem();
        ImGui::PopItemWidth();

        // Keypad: three columns, the 0 spanning two.
        const float avail = ImGui::GetContentRegionAvail().x;
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        const float w = (avail - (spacing + spacing)) / 3;
        const float hh = ImGui::GetFrameHeight() + ImGui::GetFrameHeight();
        static const char* const rows[3][3] = {{"7", "8", "9"}, {"4", "5", "6"}, {"1", "2", "3"}};
        for (const auto& row : rows) {
            for (int column = 0; column < 3; ++column) {
                if (ImGui::Button(row[column], ImVec2(w, hh)))
                    detail::PressDigit(screen, row[column][0] - '0', valueHint, valueMemory);
                if (column < 2)
                    ImGui::SameLine(0.0f, -1.0f);
            }
        }
        if (ImGui::Button("0", ImVec2(2 * w + spacing, hh)))
            detail::PressDigit(screen, 0, valueHint, valueMemory);
        ImGui::SameLine(0.0f, -1.0f);
        const bool cleared = ImGui::Button("Clear", ImVec2(w, hh));
        if (cleared)
            screen.value = 0;

        // Keypad and field changes predict at most once per frame; key presses already did. A value
        // edited in its field is being typed, so digits after that append again.
        if (screen.value != valueAtFrameStart)
            valueMemory.finished = false;
        if (!cleared && screen.value != valueAtFrameStart && screen.value >= predictFrom)
            detail::PredictInto(screen, valueMemory);

        ImGui::Dummy(ImVec2(0.0f, ImGui::GetFrameHeight()));
        screen.RenderResult();
        ImGui::End();

        PresentFrame();

        previousTicks = nowTicks;
    }
    if constexpr (requires { { screen.Settings() } -> std::convertible_to<std::string>; })
        screenSettings = screen.Settings();
}

} // namespace minaura
