// The screen's text colours, chosen to stand out at least 4.5:1 against the panel.
#pragma once

#include <imgui.h>

namespace minaura {

inline constexpr ImVec4 errorColour{1.0f, 0.2f, 0.2f, 1.0f};
inline constexpr ImVec4 warningColour{1.0f, 0.7f, 0.2f, 1.0f};

} // namespace minaura
