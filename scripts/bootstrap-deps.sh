#!/usr/bin/env bash
# Installs the build tools from the machine's own suite and builds SDL 3, SDL3_image and
# Dear ImGui from Debian's source packages into a versioned cache prefix outside the checkout.
# Prints the prefix on its last line of standard output; everything else goes to stderr.
set -euo pipefail

. "$(dirname "$0")/deps-lib.sh"

# The packages the build, the tests and the UI font need from the machine's own suite.
APT_PACKAGES=(
    build-essential cmake ninja-build pkg-config dpkg-dev xz-utils
    libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxfixes-dev libxi-dev libxss-dev
    libxtst-dev libxkbcommon-dev libwayland-dev wayland-protocols libdecor-0-dev
    libegl-dev libgl-dev libgles-dev libdrm-dev libgbm-dev libdbus-1-dev libudev-dev
    libgtest-dev libbenchmark-dev libxxhash-dev libtsl-ordered-map-dev fonts-play clang libclang-rt-dev
    desktop-file-utils appstream xvfb openbox xdotool x11-utils imagemagick
)

# --- Reuse a complete prefix without touching the network ---------------------------------
STAMP_NAME=sdl-$(upstream "$SDL_PIN")_image-$(upstream "$IMAGE_PIN")_imgui-$(upstream "$IMGUI_PIN")
if [ -f "$CACHE_ROOT/$STAMP_NAME/.complete" ] && [ -z "${MINAURA_REBUILD:-}" ]; then
    # Packages added to the list since the prefix was built are still installed.
    missing=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${APT_PACKAGES[@]}" 2>/dev/null \
        | awk '$1 == "ii" { print $2 }' | sort | comm -13 - <(printf '%s\n' "${APT_PACKAGES[@]}" | sort))
    if [ -n "$missing" ]; then
        step "installing packages added since the last set-up"
        # shellcheck disable=SC2086
        $SUDO apt-get install -y -q --no-install-recommends $missing >&2 \
            || { $SUDO apt-get update -q >&2 && $SUDO apt-get install -y -q --no-install-recommends $missing >&2; }
    fi
    say "dependencies ready in $CACHE_ROOT/$STAMP_NAME"
    STEP=""
    printf '%s\n' "$CACHE_ROOT/$STAMP_NAME"
    exit 0
fi

step "installing build packages with apt-get"
$SUDO apt-get update -q >&2
$SUDO apt-get install -y -q --no-install-recommends "${APT_PACKAGES[@]}" >&2

step "adding source-only entries for trixie and sid"
add_source_entries

step "choosing source versions"
SDL_VER=$(pick_version libsdl3 "$SDL_PIN")
IMAGE_VER=$(pick_version libsdl3-image "$IMAGE_PIN")
IMGUI_VER=$(pick_version imgui "$IMGUI_PIN")
say "libsdl3 $SDL_VER, libsdl3-image $IMAGE_VER, imgui $IMGUI_VER"

PREFIX=$CACHE_ROOT/sdl-$(upstream "$SDL_VER")_image-$(upstream "$IMAGE_VER")_imgui-$(upstream "$IMGUI_VER")
if [ -f "$PREFIX/.complete" ] && [ -z "${MINAURA_REBUILD:-}" ]; then
    say "dependencies ready in $PREFIX"
    STEP=""
    printf '%s\n' "$PREFIX"
    exit 0
fi
WORK=$CACHE_ROOT/work
rm -rf "$WORK" "$PREFIX"
mkdir -p "$WORK" "$PREFIX"

step "fetching source packages (checked against the signed index)"
(cd "$WORK" && apt-get source -q --download-only \
    "libsdl3=$SDL_VER" "libsdl3-image=$IMAGE_VER" "imgui=$IMGUI_VER" >&2)

step "unpacking sources"
unpack_source "$WORK" libsdl3
unpack_source "$WORK" libsdl3-image
unpack_source "$WORK" imgui

step "building SDL 3"
cmake -S "$WORK/libsdl3" -B "$WORK/build-sdl" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_INSTALL_LIBDIR=lib \
    -DSDL_TESTS=OFF -DSDL_TEST_LIBRARY=OFF -DSDL_EXAMPLES=OFF -DSDL_INSTALL_TESTS=OFF >"$WORK/sdl.log" 2>&1 \
    || { tail -n 30 "$WORK/sdl.log" >&2; exit 1; }
cmake --build "$WORK/build-sdl" >>"$WORK/sdl.log" 2>&1 || { tail -n 30 "$WORK/sdl.log" >&2; exit 1; }
cmake --install "$WORK/build-sdl" >>"$WORK/sdl.log" 2>&1 || { tail -n 30 "$WORK/sdl.log" >&2; exit 1; }

step "building SDL3_image"
cmake -S "$WORK/libsdl3-image" -B "$WORK/build-image" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_PREFIX_PATH="$PREFIX" \
    -DSDLIMAGE_VENDORED=OFF -DSDLIMAGE_SAMPLES=OFF -DSDLIMAGE_TESTS=OFF \
    -DSDLIMAGE_AVIF=OFF -DSDLIMAGE_JXL=OFF -DSDLIMAGE_TIF=OFF -DSDLIMAGE_WEBP=OFF \
    -DSDLIMAGE_BACKEND_STB=ON >"$WORK/image.log" 2>&1 || { tail -n 30 "$WORK/image.log" >&2; exit 1; }
cmake --build "$WORK/build-image" >>"$WORK/image.log" 2>&1 || { tail -n 30 "$WORK/image.log" >&2; exit 1; }
cmake --install "$WORK/build-image" >>"$WORK/image.log" 2>&1 || { tail -n 30 "$WORK/image.log" >&2; exit 1; }

step "placing Dear ImGui sources"
mkdir -p "$PREFIX/imgui"
cp -a "$WORK/imgui/." "$PREFIX/imgui/"
rm -rf "$PREFIX/imgui/debian"

touch "$PREFIX/.complete"
rm -rf "$WORK"
STEP=""
say "dependencies ready in $PREFIX"
printf '%s\n' "$PREFIX"
