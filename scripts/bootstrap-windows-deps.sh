#!/usr/bin/env bash
# Installs the Windows cross tools, Wine and the X tools the Windows tests use, and cross-builds
# SDL 3, SDL3_image and googletest as static 64-bit Windows libraries from the same Debian source
# packages as the Linux build, into a versioned cache prefix that also holds the Dear ImGui sources.
# Prints the prefix on its last line of standard output; everything else goes to stderr.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/deps-lib.sh"

# Cross compiler and resource compiler, Wine to run the tests, and a virtual X server with xdotool
# for the UI tests and the smoke test, and wixl and msitools for the installer. CMake itself packs and unpacks the zip.
WINDOWS_APT_PACKAGES=(
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
    wine wine64 xvfb xdotool wixl msitools
)

# The Linux prefix comes first: its script installs the common tools and the source entries, and
# its Dear ImGui sources are the ones the Windows build compiles.
LINUX_PREFIX=$("$HERE/bootstrap-deps.sh" | tail -n1)

prefix_name() { printf 'win64-sdl-%s_image-%s_imgui-%s_gtest-%s_%s' \
    "$(upstream "$1")" "$(upstream "$2")" "$(upstream "$3")" "$(upstream "$4")" "$DEPS_CONFIG"; }

missing_tools() {
    local tool
    for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres wine Xvfb xdotool wixl msiinfo; do
        command -v "$tool" >/dev/null || return 0
    done
    return 1
}

# --- Reuse a complete prefix without touching the network ---------------------------------
PREFIX=$CACHE_ROOT/$(prefix_name "$SDL_PIN" "$IMAGE_PIN" "$IMGUI_PIN" "$GTEST_PIN")
if [ -f "$PREFIX/.complete" ] && [ -z "${MINAURA_REBUILD:-}" ] && ! missing_tools; then
    say "Windows dependencies ready in $PREFIX"
    STEP=""
    printf '%s\n' "$PREFIX"
    exit 0
fi

step "installing the Windows cross tools and Wine with apt-get"
$SUDO apt-get install -y -q --no-install-recommends "${WINDOWS_APT_PACKAGES[@]}" >&2 || {
    $SUDO apt-get update -q >&2
    $SUDO apt-get install -y -q --no-install-recommends "${WINDOWS_APT_PACKAGES[@]}" >&2
}

step "choosing source versions"
if ! apt-cache showsrc googletest 2>/dev/null | grep -q '^Version:'; then add_source_entries; fi
SDL_VER=$(pick_version libsdl3 "$SDL_PIN")
IMAGE_VER=$(pick_version libsdl3-image "$IMAGE_PIN")
IMGUI_VER=$(pick_version imgui "$IMGUI_PIN")
GTEST_VER=$(pick_version googletest "$GTEST_PIN")
say "libsdl3 $SDL_VER, libsdl3-image $IMAGE_VER, imgui $IMGUI_VER, googletest $GTEST_VER"

PREFIX=$CACHE_ROOT/$(prefix_name "$SDL_VER" "$IMAGE_VER" "$IMGUI_VER" "$GTEST_VER")
if [ -f "$PREFIX/.complete" ] && [ -z "${MINAURA_REBUILD:-}" ]; then
    say "Windows dependencies ready in $PREFIX"
    STEP=""
    printf '%s\n' "$PREFIX"
    exit 0
fi
if [ "$(upstream "$IMGUI_VER")" != "$(basename "$LINUX_PREFIX" | sed -E 's/.*_imgui-//; s/_[^_]*$//')" ]; then
    say "the Linux prefix $LINUX_PREFIX holds another Dear ImGui than $IMGUI_VER"
    exit 1
fi
WORK=$CACHE_ROOT/work-win64
rm -rf "$WORK" "$PREFIX"
mkdir -p "$WORK" "$PREFIX"

step "fetching source packages (checked against the signed index)"
(cd "$WORK" && apt-get source -q --download-only \
    "libsdl3=$SDL_VER" "libsdl3-image=$IMAGE_VER" "googletest=$GTEST_VER" >&2)

step "unpacking sources"
unpack_source "$WORK" libsdl3
unpack_source "$WORK" libsdl3-image
unpack_source "$WORK" googletest

CROSS=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$HERE/../cmake/mingw-w64.cmake"
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_PREFIX_PATH="$PREFIX"
    -DBUILD_SHARED_LIBS=OFF)

# Debian's repack drops the precompiled Direct3D shaders and no shader compiler is packaged, so
# the Direct3D renderers and the GPU API stay out; OpenGL and the software renderer remain.
step "cross-building SDL 3 (video and render only)"
logged "$WORK/sdl.log" cmake -S "$WORK/libsdl3" -B "$WORK/build-sdl" "${CROSS[@]}" \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON "${SDL_LEAN_OPTIONS[@]}" \
    -DSDL_RENDER_D3D=OFF -DSDL_RENDER_D3D11=OFF -DSDL_RENDER_D3D12=OFF
logged "$WORK/sdl.log" cmake --build "$WORK/build-sdl"
logged "$WORK/sdl.log" cmake --install "$WORK/build-sdl"

step "cross-building SDL3_image (PNG only)"
logged "$WORK/image.log" cmake -S "$WORK/libsdl3-image" -B "$WORK/build-image" "${CROSS[@]}" \
    "${IMAGE_PNG_OPTIONS[@]}" -DSDLIMAGE_BACKEND_WIC=OFF
logged "$WORK/image.log" cmake --build "$WORK/build-image"
logged "$WORK/image.log" cmake --install "$WORK/build-image"

step "cross-building googletest"
logged "$WORK/gtest.log" cmake -S "$WORK/googletest" -B "$WORK/build-gtest" "${CROSS[@]}" \
    -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
logged "$WORK/gtest.log" cmake --build "$WORK/build-gtest"
logged "$WORK/gtest.log" cmake --install "$WORK/build-gtest"

step "placing Dear ImGui sources"
mkdir -p "$PREFIX/imgui"
cp -a "$LINUX_PREFIX/imgui/." "$PREFIX/imgui/"

touch "$PREFIX/.complete"
rm -rf "$WORK"
STEP=""
say "Windows dependencies ready in $PREFIX"
printf '%s\n' "$PREFIX"
