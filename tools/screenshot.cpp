// Renders the result view headless with a few sample materials, two of which explain the scan,
// and saves it as a PNG.
#include "screen/Minaura.h"
#include "shell/Engine.h"

#include <SDL3_image/SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Forwards to the real screen and grabs the window once the animation has run a while.
struct Camera {
    int32_t& value;
    double& time;
    std::string& material;
    int32_t& quantity;
    minaura::Database& database;
    minaura::Minaura& screen;
    minaura::Engine& engine;
    std::string output;
    int frame = 0;
    bool saved = false;

    void RenderResult()
    {
        screen.RenderResult();
        // The last presented frame is still in the window surface until this frame renders.
        if (++frame == 40) {
            SDL_Surface* shot = SDL_RenderReadPixels(engine.renderer, nullptr);
            saved = shot && IMG_SavePNG(shot, output.c_str());
            if (!saved)
                SDL_Log("Couldn't save %s: %s", output.c_str(), SDL_GetError());
            SDL_DestroySurface(shot);
            SDL_Event quit{};
            quit.type = SDL_EVENT_QUIT;
            SDL_PushEvent(&quit);
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: screenshot <output.png>\n");
        return 2;
    }
    // Headless, and with a throw-away user storage so no real samples are read or written.
    setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    std::string storage = (std::filesystem::temp_directory_path() / "minaura-shot-XXXXXX").string();
    if (!mkdtemp(storage.data()))
        return 1;
    setenv("XDG_DATA_HOME", storage.c_str(), 1);

    bool saved = false;
    {
        minaura::Engine engine("Minaura", 480, 700);
        if (!engine.Started())
            return 1;
        minaura::Minaura screen(engine.renderer);
        // Gold at 3000 a unit and Iron at 2000 both explain 12000; Quantanium misses.
        const minaura::Database::Sample samples[] = {
            {1, 6840, 1, "Quantanium"}, {2, 13690, 2, "Quantanium"}, {3, 9000, 3, "Gold"}, {4, 6000, 3, "Iron"}};
        for (const auto& sample : samples)
            screen.database.AddSample(sample);
        screen.value = 12000;
        const minaura::Prediction prediction = screen.database.Predict(screen.value);
        screen.quantity = prediction.quantity;
        screen.material = prediction.material;
        screen.time = 0.25;
        Camera camera{screen.value, screen.time, screen.material, screen.quantity, screen.database, screen, engine,
            argv[1]};
        engine.Run(camera);
        saved = camera.saved;
    }
    std::filesystem::remove_all(storage);
    return saved ? 0 : 1;
}
