// Finding the program's read-only files, so it starts the same from a build folder, from another
// working directory or from a desktop menu.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace minaura {

// The folders searched for assets, in order: the working directory (empty), the executable's
// folder, then the installed data folder. Each non-empty one ends in a path separator.
std::vector<std::string> AssetFolders();

// The first folder + name that is a regular file. When there is none, the bare name comes back,
// so the caller's failure message names the file it wanted.
std::string FindAsset(std::string_view name, const std::vector<std::string>& folders);
std::string FindAsset(std::string_view name);

} // namespace minaura
