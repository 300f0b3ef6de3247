// Asset lookup through SDL's file system calls, which take and give UTF-8 paths on every platform.
#include "assets/Assets.h"

#include <SDL3/SDL.h>

namespace minaura {

std::vector<std::string> AssetFolders()
{
    std::vector<std::string> folders{""};
    // SDL keeps the base path for the process's lifetime; it is null when the platform cannot tell.
    if (const char* base = SDL_GetBasePath()) {
        folders.emplace_back(base);
        // The data folder is given relative to the installed program, so an install under any
        // prefix finds its own assets.
        folders.push_back(std::string(base) + MINAURA_DATA_FROM_PROGRAM);
    }
    return folders;
}

std::string FindAsset(std::string_view name, const std::vector<std::string>& folders)
{
    for (const std::string& folder : folders) {
        std::string candidate = folder;
        candidate += name;
        SDL_PathInfo info;
        if (SDL_GetPathInfo(candidate.c_str(), &info) && info.type == SDL_PATHTYPE_FILE)
            return candidate;
    }
    return std::string(name);
}

std::string FindAsset(std::string_view name)
{
    return FindAsset(name, AssetFolders());
}

} // namespace minaura
