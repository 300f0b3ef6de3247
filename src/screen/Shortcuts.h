// The screen's keyboard commands and the one platform difference in them: macOS takes Cmd where
// the others take Ctrl; and who the keys belong to: a field being edited, the keyboard walk on an
// item, or the scan value.
#pragma once

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

namespace minaura {

#if defined(SDL_PLATFORM_APPLE)
constexpr SDL_Keymod commandModifier = SDL_KMOD_GUI;
constexpr const char* commandKeyName = "Cmd";
#else
constexpr SDL_Keymod commandModifier = SDL_KMOD_CTRL;
constexpr const char* commandKeyName = "Ctrl";
#endif

enum class Command { None, Undo, Redo, Find };

// Ctrl+Z undoes; Ctrl+Y and Ctrl+Shift+Z redo; Ctrl+F finds materials. Alt, or Shift with Y, makes another chord.
inline Command CommandOf(const SDL_KeyboardEvent& key)
{
    if ((key.mod & commandModifier) == 0 || (key.mod & SDL_KMOD_ALT) != 0)
        return Command::None;
    const bool shift = (key.mod & SDL_KMOD_SHIFT) != 0;
    if (key.key == SDLK_Z)
        return shift ? Command::Redo : Command::Undo;
    if (key.key == SDLK_Y && !shift)
        return Command::Redo;
    // Ctrl+F: the sample list's filter.
    if (key.key == SDLK_F && !shift)
        return Command::Find;
    return Command::None;
}

// An item holds the keyboard: a text field being edited, or a button held down. Read from the
// toolkit's state as the last frame left it, which is what the events before the next frame meet.
inline bool ItemHoldsKeyboard()
{
    return ImGui::GetCurrentContext() && ImGui::GetActiveID() != 0;
}

// The keyboard walk (Tab, Shift+Tab, arrows) stands on an item drawn in the last frame, its focus
// frame showing: Enter and Space activate that item and Escape ends the walk, so the value's keys
// leave those three alone. A click hides the frame, and so gives them back.
inline bool WalkOnItem()
{
    const ImGuiContext* g = ImGui::GetCurrentContext();
    return g && g->NavCursorVisible && g->NavId != 0 && g->NavIdIsAlive;
}

// The keyboard's place is inside a child of the panel (the sample list), where a click leaves it.
inline bool WalkInsideChild()
{
    const ImGuiContext* g = ImGui::GetCurrentContext();
    return g && g->NavWindow && g->NavWindow != g->NavWindow->RootWindow;
}

// The keys the walk takes while it stands on an item.
inline bool IsWalkKey(SDL_Keycode key)
{
    return key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_SPACE || key == SDLK_ESCAPE;
}

// Alt+1 to Alt+9 (Option on macOS): the number of the row it picks, from 0; nothing for any other key.
inline int RowChord(const SDL_KeyboardEvent& key)
{
    const SDL_Keymod others = SDL_KMOD_CTRL | SDL_KMOD_SHIFT | SDL_KMOD_GUI;
    if ((key.mod & SDL_KMOD_ALT) == 0 || (key.mod & others) != 0 || key.key < SDLK_1 || key.key > SDLK_9)
        return -1;
    return static_cast<int>(key.key - SDLK_1);
}

} // namespace minaura
