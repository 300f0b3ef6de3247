// The predictor screen: the current scan, its result, the sample database and the rock frames.
#pragma once

#include "database/Database.h"

#include <SDL3/SDL.h>
#include <imgui.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace minaura {

class Minaura {
public:
    int32_t value = 0;
    double time = 0.0;
    std::string material;
    int32_t quantity = 0;
    Database database;
    std::vector<SDL_Texture*> frames;

    explicit Minaura(SDL_Renderer* renderer);
    ~Minaura() = default;

    void RenderResult();
    // Records the current entry and clears it; false when nothing was recorded or the save failed.
    bool AddSample();

private:
    bool Recordable() const;
    void RenderStatistics();
    void RenderEntry();
};

// The 64-bit MurmurHash64A with the standard library's string seed.
uint64_t MaterialHash(std::string_view name);
// The colour a material's rock is drawn in.
ImVec4 MaterialTint(const std::string& material);

} // namespace minaura
