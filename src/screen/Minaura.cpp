// The predictor screen: statistics view, result view with the tinted rock, and sample recording.
#include "screen/Minaura.h"
#include "shell/Assets.h"

#include <SDL3_image/SDL_image.h>
#include <imgui_stdlib.h>

#include <cmath>
#include <cstddef>
#include <iostream>
#include <sstream>
#include <utility>

namespace minaura {

namespace {

constexpr int frameSize = 128;
constexpr int32_t resultThreshold = 3000;
constexpr float imageSize = 256.0f;
const ImVec4 quantaniumTint{0.847f, 1.0f, 0.0f, 1.0f};
const ImVec4 unknownTint{0.5f, 0.5f, 0.5f, 1.0f};
const ImVec4 errorColour{0.8f, 0.0f, 0.0f, 1.0f};

// 12 frames a second; a clock outside the 32-bit range restarts the strip rather than
// reaching an undefined conversion.
size_t FrameIndex(double time, size_t count)
{
    const double step = std::trunc(12.0 * time);
    int64_t k = 0;
    if (step >= -2147483648.0 && step <= 2147483647.0)
        k = static_cast<int64_t>(step);
    const auto n = static_cast<int64_t>(count);
    return static_cast<size_t>(((k % n) + n) % n);
}

void DrawFrame(SDL_Texture* texture, float size, const ImVec4& tint)
{
    ImGui::ImageWithBg(ImTextureRef(static_cast<ImTextureID>(reinterpret_cast<intptr_t>(texture))),
        ImVec2(size, size), ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f), ImVec4(0.0f, 0.0f, 0.0f, 0.0f), tint);
}

int CompleteMaterial(ImGuiInputTextCallbackData* data)
{
    auto* screen = static_cast<Minaura*>(data->UserData);
    std::ostringstream line;
    line << "Current buffer is " << data->Buf << '\n';
    std::cerr << line.str();
    const std::string match = screen->database.MatchMaterialPrefix(std::string_view(data->Buf));
    if (!match.empty()) {
        data->DeleteChars(0, data->BufTextLen);
        data->InsertChars(0, match.data(), match.data() + match.size());
    }
    return 0;
}

// One frame per 128-pixel step across the sheet, holding exactly the sheet's pixels; where the
// sheet ends inside a frame the rest of the frame is zero. Each frame is copied, unblended, straight
// from the sheet into the texture's own memory: no surface is made per frame and nothing is
// converted twice, which is most of what cutting would cost at start.
std::vector<SDL_Texture*> CutFrames(SDL_Renderer* renderer, SDL_Surface* sheet)
{
    std::vector<SDL_Texture*> cut;
    SDL_SetSurfaceBlendMode(sheet, SDL_BLENDMODE_NONE);
    for (int x = 0; x < sheet->w; x += frameSize) {
        SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                                 frameSize, frameSize);
        SDL_Surface* pixels = nullptr;
        if (!texture || !SDL_LockTextureToSurface(texture, nullptr, &pixels)) {
            SDL_Log("Couldn't make a rock frame: %s", SDL_GetError());
            SDL_DestroyTexture(texture);
            continue;
        }
        SDL_Rect source{x, 0, frameSize, frameSize};
        SDL_FillSurfaceRect(pixels, nullptr, 0);
        SDL_BlitSurface(sheet, &source, pixels, nullptr);
        SDL_UnlockTexture(texture);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        cut.push_back(texture);
    }
    return cut;
}

} // namespace

uint64_t MaterialHash(std::string_view name)
{
    constexpr uint64_t m = 0xc6a4a7935bd1e995ull;
    constexpr uint64_t seed = 0xc70f6907ull;
    const auto mix = [](uint64_t v) { return v ^ (v >> 47); };

    const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
    const size_t length = name.size();
    uint64_t h = seed ^ (uint64_t(length) * m);

    const size_t whole = length & ~size_t(7);
    for (size_t i = 0; i < whole; i += 8) {
        uint64_t w = 0;
        for (int b = 7; b >= 0; --b)
            w = (w << 8) | bytes[i + b];
        h = (h ^ (mix(w * m) * m)) * m;
    }
    if (length & 7) {
        uint64_t t = 0;
        for (size_t b = length; b > whole; --b)
            t = (t << 8) | bytes[b - 1];
        h = (h ^ t) * m;
    }
    return mix(mix(h) * m);
}

ImVec4 MaterialTint(const std::string& material)
{
    if (material == "Unknown")
        return unknownTint;
    if (material == "Quantanium")
        return quantaniumTint;
    const float hue = static_cast<float>(MaterialHash(material) % 360) / 360.0f;
    ImVec4 tint{0.0f, 0.0f, 0.0f, 1.0f};
    ImGui::ColorConvertHSVtoRGB(hue, 0.6f, 0.9f, tint.x, tint.y, tint.z);
    return tint;
}

Minaura::Minaura(SDL_Renderer* renderer)
{
    // The samples recorded in earlier runs, when there are any.
    if (std::optional<Database> loaded = Database::FromUserStorage())
        database = std::move(*loaded);

    // The rock animation: the sheet cut into 128 x 128 frames, left to right.
    SDL_Surface* sheet = IMG_Load(FindAsset("rocks.png").c_str());
    if (!sheet) {
        SDL_Log("Couldn't load rocks.png, showing no rock: %s", SDL_GetError());
    } else {
        frames = CutFrames(renderer, sheet);
        SDL_DestroySurface(sheet);
    }

    // The UI font; the first font added becomes the default. A missing file must not abort,
    // so the toolkit's load error is turned into a log line and its built-in font stays.
    ImFontConfig config;
    config.Flags |= ImFontFlags_NoLoadError;
    if (!ImGui::GetIO().Fonts->AddFontFromFileTTF(FindAsset("Orbitron-Bold.ttf").c_str(), 21.0f, &config))
        SDL_Log("Couldn't load Orbitron-Bold.ttf, using the built-in font");
}

void Minaura::RenderResult()
{
    if (value <= resultThreshold)
        RenderStatistics();
    else
        RenderEntry();
}

void Minaura::RenderStatistics()
{
    const float spacingY = ImGui::GetStyle().ItemSpacing.y;
    ImGui::Dummy(ImVec2(0.0f, ImGui::GetContentRegionAvail().y - 2 * (ImGui::GetFrameHeight() + spacingY)));
    ImGui::Text("%d samples loaded", static_cast<int32_t>(database.samples.size()));
    ImGui::Text("%.0f mean scan value", MeanUnitValue(database));
}

void Minaura::RenderEntry()
{
    const float a = ImGui::GetContentRegionAvail().x;

    // The rock, behind it the Quantanium pulse; no rock when the sheet could not be loaded.
    if (!frames.empty()) {
        SDL_Texture* frame = frames[FrameIndex(time, frames.size())];
        if (material == "Quantanium") {
            const float y0 = ImGui::GetCursorScreenPos().y;
            const auto d = static_cast<float>(0.08f * std::sin(5.0 * ImGui::GetTime()) + 0.08f);
            const float s = (1.0f + d) * imageSize;
            ImGui::SetCursorPosX((a - s) * 0.5f);
            ImGui::SetCursorPosY(y0 - d * imageSize * 0.5f);
            DrawFrame(frame, s, ImVec4(quantaniumTint.x, quantaniumTint.y, quantaniumTint.z, 0.5f - d));
            ImGui::SetCursorPosY(y0);
        }
        ImGui::SetCursorPosX((a - imageSize) * 0.5f);
        DrawFrame(frame, imageSize, MaterialTint(material));
    }

    // The error of the current entry, and why it cannot be recorded yet.
    const float e = database.GetError(value, quantity, material);
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::Dummy(ImVec2(0.0f, ImGui::GetContentRegionAvail().y - 3 * ImGui::GetFrameHeight() - 2 * style.ItemSpacing.y));
    const bool recordable = Recordable();
    if (!recordable)
        ImGui::TextColored(errorColour, "Quantity must be at least 1");
    else if (e > 0.00005f)
        ImGui::TextColored(errorColour, "Error %0.2f%%", e * 100.0f);
    else
        ImGui::Text(" ");

    // Quantity and material; Enter in the material field records, Tab completes its name.
    ImGui::PushItemWidth(200.0f);
    ImGui::InputInt("##qty", &quantity, 1, 100, 0);
    ImGui::PopItemWidth();
    ImGui::SameLine(0.0f, -1.0f);
    ImGui::PushItemWidth(ImGui::GetContentRegionAvail().x);
    const ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_EscapeClearsAll |
                                      ImGuiInputTextFlags_CallbackCompletion;
    if (ImGui::InputText("##material", &material, flags, CompleteMaterial, this) && recordable) {
        std::ostringstream line;
        line << "Material chosen: " << material << '\n';
        std::cerr << line.str();
        AddSample();
    }
    ImGui::PopItemWidth();

    ImGui::BeginDisabled(!recordable);
    if (ImGui::Button("Add", ImVec2(a, 0.0f)))
        AddSample();
    ImGui::EndDisabled();
}

bool Minaura::Recordable() const
{
    // A quantity below 1 would make the material's mean infinite or negative for good.
    return quantity >= 1;
}

bool Minaura::AddSample()
{
    if (!Recordable())
        return false;
    const Database::Sample sample{Database::GenerateID(), value, quantity, material};
    database.AddSample(sample);
    value = 0;
    quantity = 0;
    material.clear();
    return database.WriteToUserStorage();
}

} // namespace minaura
