// Text cut to a width with an ellipsis.
#include "screen/TextFit.h"

#include <imgui.h>

namespace minaura {

namespace {

float Width(std::string_view text)
{
    return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
}

} // namespace

std::string FitWithEllipsis(std::string_view text, float width)
{
    if (Width(text) <= width)
        return std::string(text);
    constexpr std::string_view ellipsis = "...";
    const float room = width - Width(ellipsis);
    // Widths grow with the prefix, so the longest fitting prefix is found by halving.
    size_t low = 0, high = text.size();
    while (low < high) {
        const size_t mid = (low + high + 1) / 2;
        if (Width(text.substr(0, mid)) <= room)
            low = mid;
        else
            high = mid - 1;
    }
    // A cut inside a UTF-8 sequence moves back to where that character starts.
    while (low > 0 && low < text.size() && (static_cast<unsigned char>(text[low]) & 0xC0) == 0x80)
        --low;
    // Blanks before the ellipsis would read as a gap.
    while (low > 0 && text[low - 1] == ' ')
        --low;
    return std::string(text.substr(0, low)) + std::string(ellipsis);
}

} // namespace minaura
