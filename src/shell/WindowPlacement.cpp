// The window's scale, size and position, decided from the displays and the last run's position.
#include "shell/WindowPlacement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

namespace minaura {

namespace {

// Area shared by two rectangles, 0 when they are apart or only touch along an edge. Both extents
// must be checked: for rectangles apart on both axes each is negative, and their product would
// look like a real overlap. The 64-bit sums keep x + w from overflowing.
int64_t Overlap(const SDL_Rect& a, const SDL_Rect& b)
{
    const int64_t w = std::min<int64_t>(int64_t(a.x) + a.w, int64_t(b.x) + b.w) - std::max(a.x, b.x);
    const int64_t h = std::min<int64_t>(int64_t(a.y) + a.h, int64_t(b.y) + b.h) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// Squared distance from a point to the nearest point of a rectangle; 0 inside it.
double DistanceSquared(double x, double y, const SDL_Rect& rect)
{
    // At most one of the outer terms is positive, and 0 wins between the edges. For a rectangle
    // from 0 to 100, x = 130 gives max(-130, 0, 30) = 30.
    const double dx = std::max({double(rect.x) - x, 0.0, x - (double(rect.x) + rect.w)});
    const double dy = std::max({double(rect.y) - y, 0.0, y - (double(rect.y) + rect.h)});
    return dx * dx + dy * dy;
}

// Rounds to the nearest pixel and caps at the room, since rounding may otherwise land a pixel past
// it. A room of 0 or less sets no cap. 480 at 1.5 gives 720, or 700 if that is all the room there
// is.
int Scaled(int size, float scale, int room)
{
    const auto scaled = static_cast<int>(std::lround(size * double(scale)));
    return room > 0 ? std::min(scaled, room) : scaled;
}

// A display that reports no usable scale is taken as unscaled.
float ContentScale(SDL_DisplayID display)
{
    const float scale = SDL_GetDisplayContentScale(display);
    if (scale > 0.0f)
        return scale;
    SDL_Log("Couldn't read the display scale, using 1: %s", SDL_GetError());
    return 1.0f;
}

// The usable areas of the displays, the primary first; empty when SDL knows of none.
std::vector<DisplayArea> Displays()
{
    std::vector<DisplayArea> areas;
    const SDL_DisplayID primary = SDL_GetPrimaryDisplay();
    int count = 0;
    SDL_DisplayID* displays = SDL_GetDisplays(&count);
    if (!displays) {
        SDL_Log("Couldn't list the displays: %s", SDL_GetError());
        return areas;
    }
    // Stable, so the other displays keep SDL's order behind the primary.
    std::stable_partition(displays, displays + count, [primary](SDL_DisplayID id) { return id == primary; });
    for (int i = 0; i < count; ++i) {
        DisplayArea area;
        // A display without readable bounds is left out, so the first area is not the primary's
        // when this happens to the primary.
        if (!SDL_GetDisplayUsableBounds(displays[i], &area.usable)) {
            SDL_Log("Couldn't read the usable bounds of display %u: %s", displays[i], SDL_GetError());
            continue;
        }
        area.scale = ContentScale(displays[i]);
        areas.push_back(area);
    }
    SDL_free(displays);
    return areas;
}

} // namespace

// Only ever lowers the scale, to the largest at which both sides fit. 480 x 700 at scale 2 in a
// usable area of 1920 x 1040 allows min(4, 1.486), so 1.486. Empty sizes return the scale as it
// came, which also avoids dividing by zero.
float FittingScale(int width, int height, float scale, const SDL_Rect& usable)
{
    if (usable.w <= 0 || usable.h <= 0 || width <= 0 || height <= 0)
        return scale;
    const double fits = std::min(double(usable.w) / width, double(usable.h) / height);
    return std::min(scale, static_cast<float>(fits));
}

// Index of the area that shares the most pixels with the window, the earlier one on a tie. For no
// areas it returns 0, which is no valid index, so callers check for that first.
size_t ChooseDisplay(const SDL_Rect& window, std::span<const DisplayArea> areas)
{
    size_t best = 0;
    int64_t bestOverlap = 0;
    for (size_t i = 0; i < areas.size(); ++i) {
        const int64_t overlap = Overlap(window, areas[i].usable);
        if (overlap > bestOverlap) {
            best = i;
            bestOverlap = overlap;
        }
    }
    if (bestOverlap > 0)
        return best;
    // The window touches no area, as when its display was unplugged: the area nearest to its
    // centre takes it.
    const double x = window.x + window.w / 2.0;
    const double y = window.y + window.h / 2.0;
    double nearest = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < areas.size(); ++i) {
        const double distance = DistanceSquared(x, y, areas[i].usable);
        if (distance < nearest) {
            best = i;
            nearest = distance;
        }
    }
    return best;
}

// Moves the window by the least amount that brings it inside, each axis on its own. In an area
// 1920 wide starting at 0, a window 480 wide at x = 1800 goes to 1440. One that is too large lines
// up with the area's left or top edge.
SDL_Point KeepInside(SDL_Point position, int width, int height, const SDL_Rect& area)
{
    const auto clamp = [](int at, int size, int start, int room) {
        const int64_t last = int64_t(start) + room - size; // the last place where the whole fits
        // Must come before the clamp, which is undefined when its lower bound exceeds its upper
        // one.
        if (last <= start)
            return start;
        return static_cast<int>(std::clamp<int64_t>(at, start, last));
    };
    return SDL_Point{clamp(position.x, width, area.x, area.w), clamp(position.y, height, area.y, area.h)};
}

// Works in a fixed order: the display gives the scale, the scale the size, and the size the limits
// for the position. Without displays the size stays unscaled and the position empty, so ShowPlaced
// sets none.
WindowPlacement PlaceWindow(int width, int height, std::span<const DisplayArea> displays, std::optional<SDL_Point> saved)
{
    WindowPlacement placement{1.0f, width, height, std::nullopt};
    if (displays.empty())
        return placement;
    // The saved position is matched with the unscaled size, because the scale is known only once
    // the display is chosen. Without a saved position the first display is used.
    const DisplayArea& display =
        displays[saved ? ChooseDisplay(SDL_Rect{saved->x, saved->y, width, height}, displays) : 0];
    const SDL_Rect& area = display.usable;
    placement.scale = FittingScale(width, height, display.scale, area);
    placement.width = Scaled(width, placement.scale, area.w);
    placement.height = Scaled(height, placement.scale, area.h);
    const SDL_Point centred{area.x + (area.w - placement.width) / 2, area.y + (area.h - placement.height) / 2};
    placement.position = KeepInside(saved.value_or(centred), placement.width, placement.height, area);
    return placement;
}

WindowPlacement PlaceWindow(int width, int height)
{
    return PlaceWindow(width, height, LoadWindowPosition());
}

WindowPlacement PlaceWindow(int width, int height, std::optional<SDL_Point> saved)
{
    const std::vector<DisplayArea> displays = Displays();
    return PlaceWindow(width, height, displays, saved);
}

// The position is set before showing, so a hidden window does not appear elsewhere and then jump.
// A failed move is logged and the window is still shown.
void ShowPlaced(SDL_Window* window, const WindowPlacement& placement)
{
    if (placement.position && !SDL_SetWindowPosition(window, placement.position->x, placement.position->y))
        SDL_Log("Couldn't place the window: %s", SDL_GetError());
    if (!SDL_ShowWindow(window))
        SDL_Log("Couldn't show the window: %s", SDL_GetError());
}

std::string WindowPositionPath()
{
    char* folder = SDL_GetPrefPath("minaura", "settings");
    if (!folder) {
        SDL_Log("Couldn't find the settings folder for the window position: %s", SDL_GetError());
        return {};
    }
    // SDL's folder path already ends in a separator, and the caller has to free it.
    std::string path = std::string(folder) + "window.txt";
    SDL_free(folder);
    return path;
}

// Splits the text into the position line and the screen's lines after it. "position 10 -20", a
// newline and "a" give the point (10, -20) and "a" with a newline added. A bad first line loses
// only the position; the screen's lines are still returned.
WindowSettings ReadWindowSettings(const std::string& text)
{
    WindowSettings settings;
    const size_t lineEnd = text.find('\n');
    const std::string first = text.substr(0, lineEnd);
    if (lineEnd != std::string::npos)
        settings.screen = text.substr(lineEnd + 1);
    if (!settings.screen.empty() && settings.screen.back() != '\n')
        settings.screen += '\n';
    int x = 0, y = 0, end = 0;
    // %n stores how many characters were read and is not counted in the result, so 2 means both
    // numbers were found and `end` is set.
    if (std::sscanf(first.c_str(), "position %d %d%n", &x, &y, &end) != 2)
        return settings;
    // Only spaces and a carriage return may follow, so a file with Windows line ends still reads,
    // while "position 10 20.5" is refused at the ".5".
    for (size_t at = static_cast<size_t>(end); at < first.size(); ++at)
        if (first[at] != '\r' && first[at] != ' ')
            return settings;
    settings.position = SDL_Point{x, y};
    return settings;
}

std::optional<SDL_Point> ReadWindowPosition(const std::string& text)
{
    return ReadWindowSettings(text).position;
}

// Any failure yields empty settings, so start-up goes on with a centred window. A malformed
// position is logged, but the screen's lines are kept.
WindowSettings LoadWindowSettings()
{
    const std::string path = WindowPositionPath();
    if (path.empty())
        return {};
    // The first run has no file yet; that needs no message.
    if (!SDL_GetPathInfo(path.c_str(), nullptr))
        return {};
    size_t size = 0;
    void* data = SDL_LoadFile(path.c_str(), &size);
    if (!data) {
        SDL_Log("Couldn't read the window position from %s: %s", path.c_str(), SDL_GetError());
        return {};
    }
    // Built from the reported size, and copied before the buffer is freed.
    const std::string text(static_cast<const char*>(data), size);
    SDL_free(data);
    WindowSettings settings = ReadWindowSettings(text);
    if (!settings.position)
        SDL_Log("Couldn't read the window position from %s: not \"position <x> <y>\"", path.c_str());
    return settings;
}

std::optional<SDL_Point> LoadWindowPosition()
{
    return LoadWindowSettings().position;
}

// Rewrites the whole file, so `screen` must hold every line the screen wants to keep. False means
// nothing was saved.
bool SaveWindowPosition(SDL_Window* window, const std::string& screen)
{
    // A minimised window may report a place off every display, so the position saved earlier is
    // left in the file.
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED)
        return false;
    int x = 0, y = 0;
    if (!SDL_GetWindowPosition(window, &x, &y)) {
        SDL_Log("Couldn't read the window position: %s", SDL_GetError());
        return false;
    }
    const std::string path = WindowPositionPath();
    if (path.empty())
        return false;
    // Two 32-bit numbers take at most 11 characters each, so the line always fits.
    char line[64];
    std::snprintf(line, sizeof line, "position %d %d\n", x, y);
    const std::string text = line + screen;
    if (!SDL_SaveFile(path.c_str(), text.data(), text.size())) {
        SDL_Log("Couldn't save the window position to %s: %s", path.c_str(), SDL_GetError());
        return false;
    }
    return true;
}

} // namespace minaura
