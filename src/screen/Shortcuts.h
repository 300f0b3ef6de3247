// The screen's keyboard commands and the one platform difference in them: macOS takes Cmd where
// the others take Ctrl.
#pragma once

#include <SDL3/SDL.h>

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

} // namespace minaura
