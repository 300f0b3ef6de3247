// The predictor screen: statistics view, result view with the tinted rock, and sample recording.
#include "screen/Minaura.h"
#include "assets/Assets.h"
#include "database/Diagnostics.h"
#include "database/Guards.h"
#include "database/Outliers.h"
#include "database/UserStorage.h"
#include "screen/DataFiles.h"
#include "screen/Palette.h"
#include "screen/Shortcuts.h"

#include <SDL3_image/SDL_image.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace minaura {

namespace {

constexpr int frameSize = 128;
constexpr float rockSize = 256.0f;
const ImVec4 quantaniumTint{0.847f, 1.0f, 0.0f, 1.0f};
const ImVec4 unknownTint{0.5f, 0.5f, 0.5f, 1.0f};
// How long the feedback line of an action stays.
constexpr double noticeSeconds = 5.0;
// How often a shown window looks whether data.txt changed: a size and a time, no read.
constexpr double lookSeconds = 1.5;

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

// A "(?)" at the right end of the line whose tooltip names the keys and actions a new user would
// not find on the panel, and where the samples live. The keyboard walk reaches it too, and shows
// the tooltip while it stands on it.
void DrawHelpMark()
{
    static const std::string keys = std::string(
        "Type a scan value; from 3000 on, Minaura names the likely material.\n"
        "Enter: go to the material field; Enter there records the sample.\n"
        "Tab: complete a known material name; on a whole name, go on to Add.\n"
        "Tab / Shift+Tab: walk the fields, keypad, rows, list and buttons; Space or Enter takes the one walked to; "
        "Escape goes back to the value.\n"
        "Alt+1 / Alt+2 / Alt+3: take that candidate row.\n"
        "Escape: set the value to 0. Backspace: drop its last digit.\n"
        "An entry asked about: Enter records it, Escape goes back, Tab takes the name suggested.\n") +
        commandKeyName + "+Z / " + commandKeyName + "+Y: undo / redo the last recording, edit, deletion or import.\n"
        "X beside a sample (click a material to open it): delete the sample.\n"
        "Click a sample to edit it: Enter keeps the change, Escape drops it.\n"
        "An opened material's name field renames it (a name in the list merges); X beside it deletes it.\n" +
        commandKeyName + "+F: filter the materials by name.\n" +
        commandKeyName + "+Q: close; samples not saved yet are saved or kept first.\n"
        "Drop a file of samples on the window, or name it on the command line, to import it.\n";
    const char* mark = "(?)";
    ImGui::SameLine();
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize(mark).x);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::TextDisabled("%s", mark);
    ImGui::SetCursorScreenPos(at);
    ImGui::InvisibleButton("##help", ImGui::CalcTextSize(mark));
    if (ImGui::IsItemHovered()) {
        const std::string help = keys + "Your samples: " + DataFolder() + "data.txt";
        // Wrapped to the window, which is narrower than the longest line.
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetIO().DisplaySize.x - 4.0f * ImGui::GetStyle().WindowPadding.x);
        ImGui::TextUnformatted(help.c_str());
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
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
        // Locked texture memory may hold anything; a frame the sheet covers whole is all copied.
        if (x + frameSize > sheet->w || sheet->h < frameSize)
            SDL_FillSurfaceRect(pixels, nullptr, 0);
        SDL_BlitSurface(sheet, &source, pixels, nullptr);
        SDL_UnlockTexture(texture);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        cut.push_back(texture);
    }
    return cut;
}

std::string_view TrimmedView(std::string_view name)
{
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const size_t first = name.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return name.substr(first, name.find_last_not_of(blanks) - first + 1);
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

namespace {

// What the storage says once about how saves work here (no locks on its file system), added to
// the line that stays in the statistics view until dismissed.
void TakeStorageNotice(std::string& line)
{
    const std::string told = UserStorage::Default().TakeNotice();
    if (!told.empty())
        line = line.empty() ? told : line + " " + told;
}

} // namespace

Minaura::Minaura(SDL_Renderer* renderer) : rockRenderer(renderer)
{
    // The samples recorded in earlier runs, when there are any.
    LoadStop damage;
    if (std::optional<Database> loaded = Database::FromUserStorage(&damage))
        database = std::move(*loaded);
    ShowDamage(damage);

    // Samples an earlier run could not save, kept beside data.txt; saved now, the files go.
    keptName = UserStorage::NewKeptName();
    std::vector<std::pair<std::string, std::string>> kept;
    if (const size_t taken = UserStorage::Default().TakeInKept(database, kept); taken > 0) {
        const bool saved = Save();
        if (saved)
            UserStorage::Default().RemoveKept(kept);
        Notify((taken == 1 ? std::string("1 sample") : std::to_string(taken) + " samples") +
                   " that an earlier run could not save " + (saved ? "taken in and saved" : "taken in"),
               Tone::Warning);
    } else if (!kept.empty()) {
        // Every one of them is in data.txt already.
        UserStorage::Default().RemoveKept(kept);
    }
    // A data.txt that is there but cannot be read says so now, not at the first save.
    if (!damage.unreadable.empty())
        damageLine = "data.txt cannot be read, so nothing will be saved: " + damage.unreadable;
    TakeStorageNotice(damageLine);

    // The UI font; the first font added becomes the default. A missing file must not abort,
    // so the toolkit's load error is turned into a log line and its built-in font stays.
    ImFontConfig config;
    config.Flags |= ImFontFlags_NoLoadError;
    if (!ImGui::GetIO().Fonts->AddFontFromFileTTF(FindAsset("Orbitron-Bold.ttf").c_str(), 21.0f, &config))
        SDL_Log("Couldn't load Orbitron-Bold.ttf, using the built-in font");
}

void Minaura::ShowDamage(const LoadStop& met)
{
    if (met.skipped == 0)
        return;
    damageLine = met.skipped == 1 ? "data.txt has 1 unreadable line, line " + std::to_string(met.line) + "; it was skipped. "
                                  : "data.txt has " + std::to_string(met.skipped) + " unreadable lines, the first at line " +
                                        std::to_string(met.line) + "; they were skipped. ";
    damageLine += met.keptAs.empty() ? "No copy of the file could be kept, so nothing will be saved over it."
                                     : "The whole file is kept as " + met.keptAs + ".";
}

void Minaura::LookAtFile()
{
    lookNow = false;
    nextLook = time + lookSeconds;
    LoadStop met;
    const UserStorage::Refreshed refreshed = UserStorage::Default().Refresh(database, &met);
    ShowDamage(met);
    const MergeChanges& c = refreshed.changes;
    if (!refreshed.failed && c.Any()) {
        std::string line = "data.txt changed elsewhere:";
        auto part = [&line, first = true](size_t n, const char* what) mutable {
            if (n == 0)
                return;
            line += (first ? " " : ", ") + std::to_string(n) + (n == 1 ? " sample " : " samples ") + what;
            first = false;
        };
        part(c.added, "added");
        part(c.replaced, "changed");
        part(c.removed, "removed");
        Notify(line);
    }
}

// The rock animation: the sheet cut into 128 x 128 frames, left to right.
void Minaura::LoadRock()
{
    if (rockLoaded)
        return;
    rockLoaded = true;
    SDL_Surface* sheet = IMG_Load(FindAsset("rocks.png").c_str());
    if (!sheet) {
        SDL_Log("Couldn't load rocks.png, showing no rock: %s", SDL_GetError());
        return;
    }
    frames = CutFrames(rockRenderer, sheet);
    SDL_DestroySurface(sheet);
}

bool Minaura::HandleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_EVENT_KEY_DOWN:
        // Ctrl+F reaches the filter from anywhere, a field being edited included; the list shows
        // with the value at 0.
        if (CommandOf(event.key) == Command::Find) {
            value = 0;
            sampleList.FocusFilter();
            return true;
        }
        // A text field being edited keeps its keys, its own undo among them.
        if (ItemHoldsKeyboard())
            return false;
        // Enter again records what was asked about, also outside the material field; Escape
        // withdraws it and keeps the value.
        if (question && (event.key.key == SDLK_RETURN || event.key.key == SDLK_KP_ENTER)) {
            AddSample();
            return true;
        }
        if (question && event.key.key == SDLK_ESCAPE) {
            question.reset();
            return true;
        }
        // Alt+1 to Alt+3 take a candidate row, as a click on it does.
        if (const int row = RowChord(event.key); row >= 0) {
            if (value > predictFrom)
                candidateRows.Choose(database, value, static_cast<size_t>(row), quantity, material);
            return true;
        }
        switch (CommandOf(event.key)) {
        case Command::Undo:
            Undo();
            return true;
        case Command::Redo:
            Redo();
            return true;
        case Command::None:
        case Command::Find:
            break;
        }
        // Enter on an item of the keyboard walk activates that item instead.
        if ((event.key.key == SDLK_RETURN || event.key.key == SDLK_KP_ENTER) && value > predictFrom && !WalkOnItem())
            focusMaterial = true;
        return false;
    case SDL_EVENT_QUIT:
        // Every way of closing ends in a quit event; the loop ends only when nothing is lost.
        return !MayClose();
    case SDL_EVENT_WINDOW_FOCUS_GAINED:
        // Another window may have saved while this one was in the background.
        lookNow = true;
        return false;
    case SDL_EVENT_DROP_BEGIN:
        return true;
    case SDL_EVENT_DROP_FILE:
        if (event.drop.data)
            drops.Add(event.drop.data, database);
        return true;
    case SDL_EVENT_DROP_COMPLETE:
        if (drops.Pending())
            FinishDrop();
        return true;
    default:
        return false;
    }
}

void Minaura::RenderResult()
{
    ++frameCount;
    if (lookNow || time >= nextLook || time < nextLook - lookSeconds)
        LookAtFile();
    if (closeAsked > 0)
        DrawCloseQuestion();
    // Files dropped without a closing event (some platforms send none) end with their frame's events.
    if (drops.Pending())
        FinishDrop();
    // A question is about one entry: any change to it, or leaving the result view, drops it.
    if (question && (value <= predictFrom || !(question->entry == Entry())))
        question.reset();
    if (value <= predictFrom)
        RenderStatistics();
    else
        RenderEntry();
}

void Minaura::RenderStatistics()
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const float width = ImGui::GetContentRegionAvail().x;
    const auto wrappedHeight = [](const std::string& text, float wrapWidth) {
        return ImGui::CalcTextSize(text.c_str(), nullptr, false, wrapWidth).y;
    };

    // Enter asks for the material field only while it shows.
    focusMaterial = false;

    // The lines under the list; the list takes whatever height they leave.
    const float dismissWidth = ImGui::CalcTextSize("Dismiss").x + 2.0f * style.FramePadding.x;
    float below = 2 * (ImGui::GetFrameHeight() + style.ItemSpacing.y) + FeedbackHeight(width);
    if (!damageLine.empty())
        below += std::max(ImGui::GetFrameHeight(), wrappedHeight(damageLine, width - dismissWidth - style.ItemSpacing.x)) +
                 style.ItemSpacing.y;

    const SampleList::Request request = sampleList.Render(database, ImGui::GetContentRegionAvail().y - below - style.ItemSpacing.y);
    switch (request.kind) {
    case SampleList::Request::Kind::None: break;
    case SampleList::Request::Kind::DeleteSample: DeleteSample(request.id); break;
    case SampleList::Request::Kind::Edit: EditSample(request.edit); break;
    case SampleList::Request::Kind::Rename: RenameMaterial(request.material, request.newName); break;
    case SampleList::Request::Kind::EraseMaterial: EraseMaterial(request.material); break;
    case SampleList::Request::Kind::Refused: Notify(request.refusal, Tone::Error); break;
    }

    const auto wrapped = [](const ImVec4& colour, const std::string& text) {
        ImGui::PushStyleColor(ImGuiCol_Text, colour);
        ImGui::TextWrapped("%s", text.c_str());
        ImGui::PopStyleColor();
    };
    DrawFeedback();
    if (!damageLine.empty()) {
        if (ImGui::Button("Dismiss", ImVec2(dismissWidth, 0.0f)))
            damageLine.clear();
        ImGui::SameLine();
        wrapped(warningColour, damageLine);
    }

    // The filter stands before the counts, which say how many samples it lets through.
    sampleList.DrawFilter(std::trunc(width * 0.45f));
    if (!database.samples.empty())
        ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    if (const std::optional<size_t> matching = sampleList.MatchingSamples())
        ImGui::Text("%zu of %zu samples match", *matching, database.samples.size());
    else
        ImGui::Text("%d samples loaded", static_cast<int32_t>(database.samples.size()));
    // The data buttons share the mean's line, right-aligned before the "(?)", so the list keeps
    // its rows.
    ImGui::AlignTextToFramePadding();
    ImGui::Text("%.0f mean scan value", MeanUnitValue(database));
    ImGui::SameLine();
    const float helpWidth = ImGui::CalcTextSize("(?)").x + ImGui::GetStyle().ItemSpacing.x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() +
                         std::max(0.0f, ImGui::GetContentRegionAvail().x - DataButtonsWidth() - helpWidth));
    if (const std::optional<DataOutcome> done = DrawDataButtons(database))
        Notify(done->line, done->error ? Tone::Error : Tone::Plain);
    DrawHelpMark();
}

float Minaura::FeedbackHeight(float width) const
{
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    float height = 0.0f;
    for (const std::string* line : {question ? &question->text : nullptr, notice.Showing(time) ? &notice.text : nullptr, &unsavedLine})
        if (line && !line->empty())
            height += ImGui::CalcTextSize(line->c_str(), nullptr, false, width).y + spacing;
    return height;
}

void Minaura::DrawFeedback()
{
    const auto wrapped = [](const ImVec4& colour, const std::string& text) {
        ImGui::PushStyleColor(ImGuiCol_Text, colour);
        ImGui::TextWrapped("%s", text.c_str());
        ImGui::PopStyleColor();
    };
    if (question)
        wrapped(warningColour, question->text);
    if (notice.Showing(time)) {
        if (notice.until < 0.0 && frameCount > notice.frame)
            notice.until = time + noticeSeconds;
        wrapped(notice.tone == Tone::Error     ? errorColour
                : notice.tone == Tone::Warning ? warningColour
                                               : ImGui::GetStyle().Colors[ImGuiCol_Text],
                notice.text);
    }
    if (!unsavedLine.empty())
        wrapped(errorColour, unsavedLine);
}

void Minaura::RenderEntry()
{
    const float a = ImGui::GetContentRegionAvail().x;
    // Sizes in pixels follow the display scale, as the font and the style do; 1 on most displays.
    const float scale = ImGui::GetStyle().FontScaleDpi;
    const float imageSize = rockSize * scale;
    candidateRows.Render(database, value, quantity, material, frames.empty() ? 0.0f : imageSize);

    // The rock, behind it the Quantanium pulse; no rock when the sheet could not be loaded.
    LoadRock();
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

    // The feedback lines over the lower edge of the rock, on a strip of the panel's colour: the
    // rows below keep their place, and the panel has no room for more rows.
    if (const float feedback = FeedbackHeight(a); feedback > 0.0f && !frames.empty()) {
        const ImVec2 below = ImGui::GetCursorScreenPos();
        const float top = below.y - ImGui::GetStyle().ItemSpacing.y - feedback;
        const ImVec4 panel = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(below.x, top), ImVec2(below.x + a, below.y),
            ImGui::ColorConvertFloat4ToU32(ImVec4(panel.x * panel.w, panel.y * panel.w, panel.z * panel.w, 1.0f)));
        ImGui::SetCursorScreenPos(ImVec2(below.x, top));
        DrawFeedback();
        ImGui::SetCursorScreenPos(below);
    } else if (feedback > 0.0f) {
        DrawFeedback();
    }

    // The error of the current entry, and why it cannot be recorded yet.
    const float e = database.GetError(value, quantity, material);
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::Dummy(ImVec2(0.0f, ImGui::GetContentRegionAvail().y - 3 * ImGui::GetFrameHeight() - 2 * style.ItemSpacing.y));
    const char* refusal = Refusal();
    const bool recordable = refusal == nullptr;
    if (quantityHint.Showing())
        ImGui::TextColored(errorColour, "%s", quantityHint.Text("Quantity").c_str());
    else if (!recordable)
        ImGui::TextColored(errorColour, "%s", refusal);
    else if (e > 0.00005f)
        // A match within the limit is an answer, not an error: only an entry that does not qualify
        // (or cannot be measured) is drawn in the error colour.
        ImGui::TextColored(double(e) < matchLimit ? ImGui::GetStyle().Colors[ImGuiCol_Text] : errorColour, "Error %0.2f%%",
                           e * 100.0f);
    else
        ImGui::Text(" ");

    // Quantity and material; Enter in the material field records, Tab completes its name.
    ImGui::PushItemWidth(200.0f * scale);
    InputInt32("##qty", quantity, 1, 100, quantityHint, 1);
    ImGui::PopItemWidth();
    ImGui::SameLine(0.0f, -1.0f);
    ImGui::PushItemWidth(ImGui::GetContentRegionAvail().x);
    // Enter pressed outside the fields goes on to the material, its text selected for replacing.
    if (focusMaterial) {
        ImGui::SetKeyboardFocusHere();
        focusMaterial = false;
    }
    // Selecting all on entry lets typing replace the predicted name instead of extending it. Tab
    // completes, except on a name it would complete to itself: there it walks on to "Add". While a
    // question stands, Escape answers it and leaves the name as it was asked about.
    const bool complete = !material.empty() && database.MatchMaterialPrefix(material) == material;
    const ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue |
                                      (question ? 0 : ImGuiInputTextFlags_EscapeClearsAll) |
                                      ImGuiInputTextFlags_AutoSelectAll |
                                      (complete ? 0 : ImGuiInputTextFlags_CallbackCompletion);
    if (ImGui::InputText("##material", &material, flags, CompleteMaterial, this) && recordable) {
        WriteMaterialChosen(material);
        AddSample();
    }
    // Escape in the field withdraws the question; the field gave the name back as it was asked about.
    if (question && ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGuiKey_Escape, false))
        question.reset();
    ImGui::PopItemWidth();

    ImGui::BeginDisabled(!recordable);
    if (ImGui::Button("Add", ImVec2(a, 0.0f)))
        AddSample();
    ImGui::EndDisabled();
}

const char* Minaura::Refusal() const
{
    return EntryRefusal(quantity, material);
}

const char* EntryRefusal(int32_t quantity, std::string_view material)
{
    // A quantity below 1 would make the material's mean infinite or negative for good; a sample
    // without a real name would teach a material nobody can choose.
    if (quantity < 1)
        return "Quantity must be at least 1";
    const std::string_view name = TrimmedView(material);
    if (name.empty() || std::ranges::equal(name, std::string_view("unknown"), {}, FoldAsciiCase))
        return "Name the material";
    // data.txt would refuse the line as damage.
    static_assert(materialLimit == 4096, "the refusal names the limit");
    if (name.size() > materialLimit)
        return "Name too long: at most 4096 bytes";
    return nullptr;
}

std::string TrimmedName(std::string_view name)
{
    return std::string(TrimmedView(name));
}

int Minaura::CompleteMaterial(ImGuiInputTextCallbackData* data)
{
    auto* screen = static_cast<Minaura*>(data->UserData);
    WriteCompletionAsked(data->Buf);
    // The known name a question suggested; the name changes, so the question goes.
    std::string match = screen->question ? screen->question->suggestion : std::string();
    if (match.empty())
        match = screen->database.MatchMaterialPrefix(std::string_view(data->Buf));
    if (!match.empty()) {
        data->DeleteChars(0, data->BufTextLen);
        data->InsertChars(0, match.data(), match.data() + match.size());
    }
    return 0;
}

Database::Sample Minaura::Entry() const
{
    return Database::Sample{0, value, quantity, TrimmedName(material)};
}

bool Minaura::Ask(const Database::Sample& entry)
{
    const std::string sample = DescribeSample(entry);
    if (const std::string near = NearMaterial(database, entry.material); !near.empty()) {
        question = Question{entry,
            "New material '" + entry.material + "'? Did you mean " + near + "? Tab takes " + near + ", Enter keeps '" +
                entry.material + "'",
            near};
    } else if (const std::optional<Doubt> doubt = DoubtEntry(database, entry)) {
        std::string difference;
        if (doubt->kind == Doubt::Kind::Unit) {
            const double deviation = (doubt->measured - doubt->reference) / std::fabs(doubt->reference);
            difference = DescribeOutlier(entry.material, Outlier{doubt->measured, RoundedCentre(doubt->reference), deviation});
        } else {
            char times[64];
            SDL_snprintf(times, sizeof times, "%.0f", doubt->measured / doubt->reference);
            difference = std::string(doubt->kind == Doubt::Kind::Value ? "value " : "quantity ") +
                         std::to_string(doubt->kind == Doubt::Kind::Value ? entry.value : entry.quantity) + " is " + times +
                         " times the largest recorded, " + std::to_string(static_cast<int64_t>(doubt->reference));
        }
        question = Question{entry, sample + ": " + difference + ". Enter again records it, Escape goes back", {}};
    } else {
        return false;
    }
    // The material field takes the keyboard again, for Tab, Enter or Escape.
    focusMaterial = true;
    return true;
}

bool Minaura::AddSample()
{
    if (Refusal())
        return false;
    Database::Sample sample = Entry();
    // Asked once: the same entry again is what the user means.
    const bool confirmed = question && question->entry == sample;
    question.reset();
    if (!confirmed && Ask(sample))
        return false;
    // Judged by the samples before it.
    const std::optional<Outlier> outlier = FindOutlier(database, sample, outlierMinimumCount);
    sample.id = database.AddNewSample(sample);
    history.Push(Change{Change::Kind::Recording, {sample}, {}});
    value = 0;
    quantity = 0;
    material.clear();
    const bool saved = Save();
    const std::string far = outlier ? ": " + DescribeOutlier(sample.material, *outlier) : "";
    Notify((saved ? "Saved " : "Recorded ") + DescribeSample(sample) + far, outlier ? Tone::Warning : Tone::Plain);
    return saved;
}

bool Minaura::DeleteSample(uint64_t id)
{
    const auto found = database.samples.find(id);
    if (found == database.samples.end())
        return false;
    const Database::Sample sample = found->second;
    database.DeleteSample(id);
    history.Push(Change{Change::Kind::Deletion, {sample}, {}});
    Save();
    Notify("Deleted " + DescribeSample(sample) + ", " + commandKeyName + "+Z undoes");
    return true;
}

void Minaura::Made(Change change)
{
    std::string line = MadeLine(change);
    history.Push(std::move(change));
    Save();
    Notify(std::move(line));
}

bool Minaura::EditSample(const Database::Replacement& edit)
{
    if (database.ReplaceSamples(std::span(&edit, 1)) == 0) {
        Notify("Not changed: the sample was changed or deleted meanwhile", Tone::Warning);
        return false;
    }
    Made(Replaced(Change::Kind::Edit, std::span(&edit, 1)));
    return true;
}

size_t Minaura::RenameMaterial(const std::string& from, const std::string& to)
{
    const bool merges = database.profiles.contains(to);
    const std::vector<Database::Replacement> renamed = database.RenameMaterial(from, to);
    if (renamed.empty())
        return 0;
    Made(Replaced(merges ? Change::Kind::Merge : Change::Kind::Rename, renamed));
    return renamed.size();
}

size_t Minaura::EraseMaterial(const std::string& name)
{
    std::vector<Database::Sample> erased = database.EraseMaterial(name);
    if (erased.empty())
        return 0;
    const size_t count = erased.size();
    Made(Change{Change::Kind::MaterialDeletion, std::move(erased), {}});
    return count;
}

std::string Minaura::Settings() const
{
    return SampleList::SortSetting(sampleList.SortOrder()) + "\n";
}

void Minaura::TakeSettings(std::string_view lines)
{
    while (!lines.empty()) {
        const size_t end = std::min(lines.find('\n'), lines.size());
        if (const std::optional<SampleList::Order> order = SampleList::ReadSortSetting(lines.substr(0, end)))
            sampleList.SetSortOrder(*order);
        lines.remove_prefix(std::min(end + 1, lines.size()));
    }
}

void Minaura::Undo()
{
    if (const std::optional<std::string> line = history.Undo(database)) {
        Save();
        Notify(*line);
    } else {
        Notify("Nothing to undo");
    }
}

void Minaura::Redo()
{
    if (const std::optional<std::string> line = history.Redo(database)) {
        Save();
        Notify(*line);
    } else {
        Notify("Nothing to redo");
    }
}

void Minaura::FinishDrop()
{
    DroppedFiles::Outcome outcome = drops.Finish();
    // Nothing changed unless something was added, and saving rebuilds the list.
    if (!outcome.change.samples.empty()) {
        history.Push(std::move(outcome.change));
        Save();
    }
    Notify(outcome.line, outcome.error ? Tone::Error : outcome.warning ? Tone::Warning : Tone::Plain);
}

bool Minaura::MayClose()
{
    if (closeConfirmed || unsavedLine.empty())
        return true;
    // One more try, which on failure also keeps the unsaved samples in their own file.
    if (Save() || keptWritten)
        return true;
    closeAsked = std::max<size_t>(UserStorage::Unsaved(database).size(), 1);
    return false;
}

void Minaura::DrawCloseQuestion()
{
    const std::string samples = closeAsked == 1 ? "1 sample" : std::to_string(closeAsked) + " samples";
    ImGui::PushStyleColor(ImGuiCol_Text, errorColour);
    ImGui::TextWrapped("%s", (samples + " could not be saved or kept. " + unsavedLine).c_str());
    ImGui::PopStyleColor();
    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    if (ImGui::Button("Save again") && (Save() || keptWritten)) {
        closeAsked = 0;
        SDL_PushEvent(&quit);
    }
    ImGui::SameLine();
    if (ImGui::Button(("Quit and lose " + samples).c_str())) {
        closeConfirmed = true;
        SDL_PushEvent(&quit);
    }
    ImGui::SameLine();
    if (ImGui::Button("Keep open"))
        closeAsked = 0;
}

bool Minaura::Save()
{
    LoadStop met;
    const bool saved = database.WriteToUserStorage(&met);
    ShowDamage(met);
    TakeStorageNotice(damageLine);
    if (saved) {
        unsavedLine.clear();
        if (keptWritten)
            keptWritten = !UserStorage::Default().KeepUnsaved(database, keptName);
        return true;
    }
    const std::string reason = SDL_GetError();
    unsavedLine = "Not saved: " + (reason.empty() ? std::string("the storage gave no reason") : reason);
    // A file of only the unsaved samples, which the next start takes in: a kill, or a close while
    // saving still fails, loses nothing. It is far smaller than data.txt, so it often fits where
    // data.txt did not.
    keptWritten = UserStorage::Default().KeepUnsaved(database, keptName);
    if (keptWritten)
        unsavedLine += " (kept as " + keptName + " until a save succeeds)";
    return false;
}

void Minaura::Notify(std::string text, Tone tone)
{
    notice = Notice{std::move(text), tone, frameCount};
}

std::string DescribeSample(const Database::Sample& sample)
{
    return std::to_string(sample.quantity) + "x " + sample.material + " (" + std::to_string(sample.value) + ")";
}

} // namespace minaura
