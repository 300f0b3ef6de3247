// Start-up and tear-down of SDL, the window and renderer, and the UI context with its backends;
// the window's desktop side: title bar dragging, minimising, icon, display scale, settings file.
#include "shell/Engine.h"
#include "assets/Assets.h"
#include "shell/WindowPlacement.h"

#include <SDL3_image/SDL_image.h>
#include <imgui_internal.h>

#include <utility>

namespace minaura {

namespace {

// Half-open, so an empty rectangle holds no point.
bool Inside(const SDL_FRect& rect, SDL_FPoint point)
{
    return point.x >= rect.x && point.x < rect.x + rect.w && point.y >= rect.y && point.y < rect.y + rect.h;
}

SDL_HitTestResult SDLCALL HitTest(SDL_Window*, const SDL_Point* area, void* data)
{
    const auto* engine = static_cast<const Engine*>(data);
    return HitTestRegion(engine->titleBar, SDL_FPoint{static_cast<float>(area->x), static_cast<float>(area->y)});
}

SDL_FRect ToRect(ImVec2 min, float width, float height)
{
    return SDL_FRect{min.x, min.y, width, height};
}

// Drawn and handled like the toolkit's own close button, which the title bar already holds.
bool MinimiseButton(const SDL_FRect& place)
{
    const ImRect box(ImVec2(place.x, place.y), ImVec2(place.x + place.w, place.y + place.h));
    const ImGuiID id = ImGui::GetID("#MINIMISE");
    // The title bar lies outside the content's clip rectangle, which also bounds hovering.
    ImGui::PushClipRect(box.Min, box.Max, false);
    // The desktop's own keys minimise; the keyboard walk starts at the value field instead.
    const bool visible = ImGui::ItemAdd(box, id, nullptr, ImGuiItemFlags_NoNav);
    bool hovered = false;
    bool held = false;
    const bool pressed = ImGui::ButtonBehavior(box, id, &hovered, &held);
    if (visible) {
        ImDrawList* draw = ImGui::GetWindowDrawList();
        if (hovered)
            draw->AddRectFilled(
                box.Min, box.Max, ImGui::GetColorU32(held ? ImGuiCol_ButtonActive : ImGuiCol_ButtonHovered));
        // The close button's cross spans this extent; the bar sits below its centre.
        const ImVec2 centre = box.GetCenter();
        const float extent = box.GetWidth() * 0.5f * 0.7071f - 1.0f;
        const float y = centre.y - 0.5f + extent * 0.5f;
        draw->AddLine(ImVec2(centre.x - 0.5f - extent, y), ImVec2(centre.x - 0.5f + extent, y),
            ImGui::GetColorU32(ImGuiCol_Text), 1.0f);
    }
    ImGui::PopClipRect();
    return pressed;
}

} // namespace

bool detail::ToolkitInputPending()
{
    return !ImGui::GetCurrentContext()->InputEventsQueue.empty();
}

SDL_HitTestResult HitTestRegion(const TitleBarLayout& layout, SDL_FPoint point)
{
    if (Inside(layout.closeButton, point) || Inside(layout.minimiseButton, point))
        return SDL_HITTEST_NORMAL;
    if (Inside(layout.bar, point))
        return SDL_HITTEST_DRAGGABLE;
    return SDL_HITTEST_NORMAL;
}

Engine::Engine(const std::string& title, int width, int height) : width(width), height(height), title(title)
{
    // Names the program to the desktop, which matches the window to its menu entry and icon.
    SDL_SetAppMetadata(this->title.c_str(), MINAURA_VERSION, MINAURA_APP_ID);

    // SDL: video only.
    if (!SDL_Init(SDL_INIT_VIDEO)) {
        SDL_Log("Couldn't initialize SDL: %s", SDL_GetError());
        return;
    }
    sdlStarted = true;

    // On a scaled display the window grows with the scale, as far as its display has room; at 1
    // it keeps its exact size. It opens where the last run left it.
    WindowSettings saved = LoadWindowSettings();
    screenSettings = std::move(saved.screen);
    const WindowPlacement placement = PlaceWindow(width, height, saved.position);
    scale = placement.scale;
    this->width = placement.width;
    this->height = placement.height;

    // A borderless, fixed-size window with its renderer, shown once it stands in its place.
    if (!SDL_CreateWindowAndRenderer(this->title.c_str(), this->width, this->height,
            SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIGH_PIXEL_DENSITY | SDL_WINDOW_HIDDEN, &window, &renderer)) {
        SDL_Log("Couldn't create window and renderer: %s", SDL_GetError());
        return;
    }
    ShowPlaced(window, placement);
    SetIcon();
    if (!SDL_SetWindowHitTest(window, HitTest, this))
        SDL_Log("Couldn't make the title bar move the window: %s", SDL_GetError());

    // Vsync paces the loop; without it the program still works, only busier.
    if (!SDL_SetRenderVSync(renderer, 1))
        SDL_Log("Couldn't enable vsync: %s", SDL_GetError());

    StartToolkit();
}

void Engine::StartToolkit()
{
    // UI context, dark style scaled with the display, and the two SDL 3 backends.
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    PlaceSettings();
    ImGui::StyleColorsDark();
    // Every item is reached with Tab, Shift+Tab and the arrows, and taken with Space or Enter.
    // The walk does not count as taking the keyboard: the value's keys still work beside it.
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    ImGui::GetIO().ConfigNavCaptureKeyboard = false;
    if (scale != 1.0f) {
        ImGuiStyle& style = ImGui::GetStyle();
        style.ScaleAllSizes(scale);
        style.FontScaleDpi = scale;
    }
    if (!ImGui_ImplSDL3_InitForSDLRenderer(window, renderer)) {
        SDL_Log("Couldn't initialize the UI platform backend: %s", SDL_GetError());
        return;
    }
    platformStarted = true;
    if (!ImGui_ImplSDLRenderer3_Init(renderer)) {
        SDL_Log("Couldn't initialize the UI renderer backend: %s", SDL_GetError());
        return;
    }
    rendererStarted = true;
}

void Engine::StopToolkit()
{
    // Reverse order of StartToolkit, skipping whatever never started.
    if (rendererStarted)
        ImGui_ImplSDLRenderer3_Shutdown();
    if (platformStarted)
        ImGui_ImplSDL3_Shutdown();
    if (ImGui::GetCurrentContext())
        ImGui::DestroyContext();
    rendererStarted = false;
    platformStarted = false;
}

Engine::~Engine()
{
    // Reverse order of construction, skipping whatever never started.
    StopToolkit();
    if (renderer)
        SDL_DestroyRenderer(renderer);
    if (window) {
        SaveWindowPosition(window, screenSettings);
        SDL_DestroyWindow(window);
    }
    if (sdlStarted)
        SDL_Quit();
}

// The same picture as the desktop's icon; without it the window only lacks an icon.
void Engine::SetIcon()
{
    SDL_Surface* icon = IMG_Load(FindAsset("minaura.png").c_str());
    if (!icon) {
        SDL_Log("Couldn't load the window icon minaura.png: %s", SDL_GetError());
        return;
    }
    if (!SDL_SetWindowIcon(window, icon))
        SDL_Log("Couldn't set the window icon: %s", SDL_GetError());
    SDL_DestroySurface(icon);
}

// The toolkit's settings go to the per-user preferences folder, never into the working
// directory; without that folder they are simply not kept.
void Engine::PlaceSettings()
{
    ImGuiIO& io = ImGui::GetIO();
    char* folder = SDL_GetPrefPath("minaura", "settings");
    if (!folder) {
        SDL_Log("Couldn't find a folder for the UI settings, not keeping them: %s", SDL_GetError());
        io.IniFilename = nullptr;
        return;
    }
    settingsPath = std::string(folder) + "imgui.ini";
    SDL_free(folder);
    io.IniFilename = settingsPath.c_str();
}

// Called right after the panel's Begin, while the title bar's layout is current.
void Engine::DrawTitleBarButtons()
{
    const ImGuiWindow* panel = ImGui::GetCurrentWindow();
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImRect bar = panel->TitleBarRect();
    const float size = ImGui::GetFontSize();
    // The close button's place as the toolkit lays it out, and the minimise button one step left.
    const ImVec2 close(bar.Max.x - style.FramePadding.x - size, bar.Min.y + style.FramePadding.y);
    const ImVec2 minimise(close.x - style.ItemInnerSpacing.x - size, close.y);
    titleBar.bar = ToRect(bar.Min, bar.GetWidth(), bar.GetHeight());
    titleBar.closeButton = ToRect(close, size, size);
    titleBar.minimiseButton = ToRect(minimise, size, size);
    if (MinimiseButton(titleBar.minimiseButton) && !SDL_MinimizeWindow(window))
        SDL_Log("Couldn't minimise the window: %s", SDL_GetError());
}

void Engine::PresentFrame()
{
    ImGui::Render();
    // SDL leaves the back buffer undefined after each present, so every frame starts from the
    // panel's background as it looks over black. The panel draws none itself: a clear is a plain
    // fill, where the software renderer blends a filled rectangle pixel by pixel.
    const ImVec4 background = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    SDL_SetRenderDrawColorFloat(renderer, background.x * background.w, background.y * background.w,
                                background.z * background.w, 1.0f);
    SDL_RenderClear(renderer);
    ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData(), renderer);
    SDL_RenderPresent(renderer);
}

} // namespace minaura
