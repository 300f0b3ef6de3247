#!/usr/bin/env bash
# Installs the Windows cross tools, Wine and the X tools the Windows tests use, and cross-builds
# SDL 3, SDL3_image and googletest as static 64-bit Windows libraries from the same Debian source
# packages as the Linux build, into a versioned cache prefix that also holds the Dear ImGui sources.
# It needs nothing of the Linux set-up, so the two can run side by side.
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

prefix_name() { printf 'win64-sdl-%s_image-%s_imgui-%s_gtest-%s_%s' \
    "$(upstream "$1")" "$(upstream "$2")" "$(upstream "$3")" "$(upstream "$4")" "$DEPS_CONFIG"; }

# --- Reuse a complete prefix without touching the network ---------------------------------
PREFIX=$CACHE_ROOT/$(prefix_name "$SDL_PIN" "$IMAGE_PIN" "$IMGUI_PIN" "$GTEST_PIN")
if [ -f "$PREFIX/.complete" ] && [ -z "${MINAURA_REBUILD:-}" ] && [ -z "$(missing_packages "${APT_PACKAGES[@]}" "${WINDOWS_APT_PACKAGES[@]}")" ]; then
    say "Windows dependencies ready in $PREFIX"
    STEP=""
    printf '%s\n' "$PREFIX"
    exit 0
fi

step "installing the build tools, the Windows cross tools and Wine with apt-get"
install_packages "${APT_PACKAGES[@]}" "${WINDOWS_APT_PACKAGES[@]}"

step "choosing source versions"
ensure_source_index
SDL_VER=$(pick_version libsdl3 "$SDL_PIN")
IMAGE_VER=$(pick_version libsdl3-image "$IMAGE_PIN")
IMGUI_VER=$(pick_version imgui "$IMGUI_PIN")
GTEST_VER=$(pick_version googletest "$GTEST_PIN")
say "libsdl3 $SDL_VER, libsdl3-image $IMAGE_VER, imgui $IMGUI_VER, googletest $GTEST_VER"

PREFIX=$CACHE_ROOT/$(prefix_name "$SDL_VER" "$IMAGE_VER" "$IMGUI_VER" "$GTEST_VER")
hold_lock "$PREFIX.lock"
if [ -f "$PREFIX/.complete" ] && [ -z "${MINAURA_REBUILD:-}" ]; then
    say "Windows dependencies ready in $PREFIX"
    STEP=""
    printf '%s\n' "$PREFIX"
    exit 0
fi
WORK=$CACHE_ROOT/work-win64
rm -rf "$WORK" "$PREFIX"
mkdir -p "$WORK" "$PREFIX"

step "fetching source packages (checked against the signed index)"
(cd "$WORK" && shown apt-get source -q --download-only \
    "libsdl3=$SDL_VER" "libsdl3-image=$IMAGE_VER" "imgui=$IMGUI_VER" "googletest=$GTEST_VER")

step "unpacking sources"
unpack_source "$WORK" libsdl3
unpack_source "$WORK" libsdl3-image
unpack_source "$WORK" imgui
unpack_source "$WORK" googletest

CROSS=(-DCMAKE_TOOLCHAIN_FILE="$HERE/../cmake/mingw-w64.cmake"
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_PREFIX_PATH="$PREFIX"
    -DBUILD_SHARED_LIBS=OFF)

# Debian's repack drops the precompiled Direct3D shaders and no shader compiler is packaged, so
# the Direct3D renderers and the GPU API stay out; OpenGL and the software renderer remain. Without
# them DirectX serves only sound and game controllers, and stays out too (XInput stays: SDL's raw
# input joystick code, which the joystick core brings, needs it or DirectX).
step "cross-building SDL 3 (video and render only)"
# The C compiler cmake/mingw-w64.cmake names.
sdl_libc_answers "$WORK/libsdl3" x86_64-w64-mingw32-gcc-posix "$WORK/sdl-libc.cmake"
# The Windows headers that only the subsystems left out read (audio, camera, sensors) are answered
# here: SDL's configure checks each by compiling windows.h, two CPU-seconds apiece.
build_project "$WORK/libsdl3" "$WORK/build-sdl" "$WORK/sdl.log" -C "$WORK/sdl-libc.cmake" \
    "${SDL_BUILD_HOOK[@]}" "${CROSS[@]}" -DSDL_SHARED=OFF -DSDL_STATIC=ON "${SDL_LEAN_OPTIONS[@]}" \
    -DSDL_RENDER_D3D=OFF -DSDL_RENDER_D3D11=OFF -DSDL_RENDER_D3D12=OFF -DSDL_DIRECTX=OFF \
    -DHAVE_MMDEVICEAPI_H=0 -DHAVE_AUDIOCLIENT_H=0 -DHAVE_MFAPI_H=0 -DHAVE_SENSORSAPI_H=0

step "cross-building SDL3_image (PNG only)"
build_project "$WORK/libsdl3-image" "$WORK/build-image" "$WORK/image.log" "${CROSS[@]}" \
    "${IMAGE_PNG_OPTIONS[@]}" -DSDLIMAGE_BACKEND_WIC=OFF

step "cross-building googletest"
build_project "$WORK/googletest" "$WORK/build-gtest" "$WORK/gtest.log" "${CROSS[@]}" \
    -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON

step "placing Dear ImGui sources"
mkdir -p "$PREFIX/imgui"
cp -a "$WORK/imgui/." "$PREFIX/imgui/"
rm -rf "$PREFIX/imgui/debian"

touch "$PREFIX/.complete"
rm -rf "$WORK"
STEP=""
say "Windows dependencies ready in $PREFIX"
printf '%s\n' "$PREFIX"
