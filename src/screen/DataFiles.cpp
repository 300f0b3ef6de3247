// The data row of the statistics view: exporting the samples and opening their folder.
#include "screen/DataFiles.h"

#include "database/CsvExport.h"
#include "database/FileSystem.h"

#include <SDL3/SDL.h>
#include <imgui.h>

namespace minaura {

namespace {

// Builds file URLs from paths and runs the two buttons that export the samples and open their
// folder. The path is first brought to forward slashes, then its start decides how the URL begins,
// and the rest is copied or percent-encoded byte by byte. Nothing is kept between frames: a press
// does its work at once and the result comes back in that same frame. Failure lines take their
// reason from SDL_GetError(), so it has to be read before another SDL call can replace it.
bool Unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

bool DriveLetter(std::string_view path)
{
    // The 0 for an empty path lies outside both letter ranges, and the size is checked before
    // path[1] is read.
    const unsigned char first = path.empty() ? 0 : static_cast<unsigned char>(path[0]);
    return path.size() >= 2 && path[1] == ':' && ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'));
}

} // namespace

std::string FileUrl(std::string_view path)
{
    std::string slashed(path);
    for (char& c : slashed)
        if (c == '\\')
            c = '/';
    std::string url = "file://";
    std::string_view rest = slashed;
    if (rest.starts_with("//")) {
        // A network share: its server is the URL's host.
        rest.remove_prefix(2);
    } else if (!rest.starts_with("/")) {
        url += '/';
    }
    const bool drive = DriveLetter(rest);
    static constexpr char hex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < rest.size(); ++i) {
        // Unsigned, so a byte above 127 still gives two indexes from 0 to 15: 0xC3 becomes "%C3",
        // a blank (0x20) "%20".
        const auto c = static_cast<unsigned char>(rest[i]);
        if (Unreserved(c) || c == '/' || (drive && i == 1)) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

std::string DataFolder()
{
    SystemFiles files;
    return files.Folder();
}

DataOutcome ExportSamples(const Database& database)
{
    const size_t n = database.samples.size();
    if (const std::optional<std::string> path = ExportCsv(database))
        return {"Exported " + (n == 1 ? std::string("1 sample") : std::to_string(n) + " samples") + " to " + *path, false};
    return {std::string("Couldn't export the samples: ") + SDL_GetError(), true};
}

namespace {

constexpr const char* exportLabel = "Export CSV";
constexpr const char* folderLabel = "Data folder";

} // namespace

float DataButtonsWidth()
{
    const ImGuiStyle& style = ImGui::GetStyle();
    // Four paddings are the left and right sides of two buttons; the one spacing is what SameLine
    // puts between them.
    return ImGui::CalcTextSize(exportLabel).x + ImGui::CalcTextSize(folderLabel).x + 4.0f * style.FramePadding.x +
           style.ItemSpacing.x;
}

std::optional<DataOutcome> DrawDataButtons(const Database& database)
{
    std::optional<DataOutcome> outcome;
    if (ImGui::Button(exportLabel))
        outcome = ExportSamples(database);
    // Refers to the item submitted last, so it must stay directly behind its button.
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Write every sample to %s beside data.txt, for a spreadsheet", exportFileName);
    ImGui::SameLine();
    if (ImGui::Button(folderLabel)) {
        // Opening the folder successfully leaves the outcome empty, so only a failure gives a line
        // here.
        const std::string folder = DataFolder();
        if (folder.empty())
            outcome = DataOutcome{std::string("Couldn't find the data folder: ") + SDL_GetError(), true};
        else if (!SDL_OpenURL(FileUrl(folder).c_str()))
            outcome = DataOutcome{"Couldn't open " + folder + ": " + SDL_GetError(), true};
    }
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Open %s", DataFolder().c_str());
    return outcome;
}

} // namespace minaura
