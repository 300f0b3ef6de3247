// Start-up and tear-down of SDL, the window and renderer, and the UI context with its backends.
#include "shell/Engine.h"

namespace minaura {

Engine::Engine(const std::string& title, int width, int height) : width(width), height(height), title(title)
{
    // SDL: video only.
    if (!SDL_Init(SDL_INIT_VIDEO)) {
        SDL_Log("Couldn't initialize SDL: %s", SDL_GetError());
        return;
    }
    sdlStarted = true;

    // A borderless, fixed-size window with its renderer.
    if (!SDL_CreateWindowAndRenderer(this->title.c_str(), width, height, SDL_WINDOW_BORDERLESS, &window, &renderer)) {
        SDL_Log("Couldn't create window and renderer: %s", SDL_GetError());
        return;
    }

    // Vsync paces the loop; without it the program still works, only busier.
    if (!SDL_SetRenderVSync(renderer, 1))
        SDL_Log("Couldn't enable vsync: %s", SDL_GetError());

    // UI context, dark style, and the two SDL 3 backends.
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::StyleColorsDark();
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

Engine::~Engine()
{
    // Reverse order of construction, skipping whatever never started.
    if (rendererStarted)
        ImGui_ImplSDLRenderer3_Shutdown();
    if (platformStarted)
        ImGui_ImplSDL3_Shutdown();
    if (ImGui::GetCurrentContext())
        ImGui::DestroyContext();
    if (renderer)
        SDL_DestroyRenderer(renderer);
    if (window)
        SDL_DestroyWindow(window);
    if (sdlStarted)
        SDL_Quit();
}

} // namespace minaura
