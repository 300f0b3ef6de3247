// Text cut to a width in the current font, ending in an ellipsis, never inside a UTF-8 character.
#pragma once

#include <string>
#include <string_view>

namespace minaura {

// `text` when it fits `width` pixels; otherwise its longest start that fits with "..." after it.
std::string FitWithEllipsis(std::string_view text, float width);

} // namespace minaura
