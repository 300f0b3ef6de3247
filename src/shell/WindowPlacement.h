// Where the window opens and how large: the display's scale, held so the whole window fits the
// usable area of its display, and the position of the last run, held on a visible display.
#pragma once

#include <SDL3/SDL.h>

#include <optional>
#include <span>
#include <string>

namespace minaura {

// One display as placement sees it: the area windows may use (without task bars and docks) and
// its content scale.
struct DisplayArea {
    SDL_Rect usable{};
    float scale = 1.0f;
};

struct WindowPlacement {
    float scale = 1.0f; // what the UI is scaled by
    int width = 0;      // the window's size in window coordinates
    int height = 0;
    std::optional<SDL_Point> position; // none when there is no display to place it on
};

// The largest scale, up to `scale`, at which a window of width × height at scale 1 fits `usable`;
// `scale` itself when the area is empty (unknown).
float FittingScale(int width, int height, float scale, const SDL_Rect& usable);

// The display a window at `window` belongs to: the one whose usable area it overlaps most, or,
// overlapping none, the one nearest to its centre. `areas` must not be empty.
size_t ChooseDisplay(const SDL_Rect& window, std::span<const DisplayArea> areas);

// `position` moved as little as needed for a width × height window to lie inside `area`; a window
// larger than the area keeps its top left corner in it.
SDL_Point KeepInside(SDL_Point position, int width, int height, const SDL_Rect& area);

// The whole decision, for a window of width × height at scale 1: the display it goes on (the saved
// position's, else the first), its scale held to fit that display, and its position there (the
// saved one kept inside, else centred).
WindowPlacement PlaceWindow(int width, int height, std::span<const DisplayArea> displays, std::optional<SDL_Point> saved);

// The same with the displays SDL reports (the primary first) and the position saved by the last run.
WindowPlacement PlaceWindow(int width, int height);
WindowPlacement PlaceWindow(int width, int height, std::optional<SDL_Point> saved);

// Moves a window made hidden to its place and shows it.
void ShowPlaced(SDL_Window* window, const WindowPlacement& placement);

// The file in the settings folder, beside the toolkit's imgui.ini, that keeps the position; empty
// when there is no such folder.
std::string WindowPositionPath();

// What the file holds: the position on its first line, "position <x> <y>", and after it the
// screen's own lines (the sample list's order), which the shell keeps without reading them. A file
// of the position alone, as earlier versions wrote it, reads as before.
struct WindowSettings {
    std::optional<SDL_Point> position; // nothing when the first line is not that
    std::string screen;                // the lines after the first, each ending in a line feed
};
WindowSettings ReadWindowSettings(const std::string& text);
WindowSettings LoadWindowSettings();
// The position alone.
std::optional<SDL_Point> ReadWindowPosition(const std::string& text);
std::optional<SDL_Point> LoadWindowPosition();
// Keeps the window's position and the screen's lines for the next run; a minimised window keeps
// the position saved before.
bool SaveWindowPosition(SDL_Window* window, const std::string& screen = {});

} // namespace minaura
