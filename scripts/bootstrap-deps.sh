#!/usr/bin/env bash
# Installs the build tools from the machine's own suite and builds SDL 3, SDL3_image and
# Dear ImGui from Debian's source packages into a versioned cache prefix outside the checkout.
# Prints the prefix on its last line of standard output; everything else goes to stderr.
set -euo pipefail

. "$(dirname "$0")/deps-lib.sh"

# The packages the build, the tests, the Debian package and the UI font need from the machine's
# own suite.
APT_PACKAGES=(
    build-essential cmake ninja-build pkg-config dpkg-dev xz-utils
    libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxfixes-dev libxi-dev libxss-dev
    libxtst-dev libxkbcommon-dev libwayland-dev wayland-protocols libdecor-0-dev
    libegl-dev libgl-dev libgles-dev libdrm-dev libgbm-dev libdbus-1-dev libudev-dev
    libgtest-dev libbenchmark-dev libxxhash-dev libtsl-ordered-map-dev fonts-play clang libclang-rt-dev
    desktop-file-utils appstream xvfb openbox xdotool x11-utils imagemagick lintian
)

# --- Reuse a complete prefix without touching the network ---------------------------------
prefix_name() { printf 'sdl-%s_image-%s_imgui-%s_%s' "$(upstream "$1")" "$(upstream "$2")" "$(upstream "$3")" \
    "$DEPS_CONFIG"; }
STAMP_NAME=$(prefix_name "$SDL_PIN" "$IMAGE_PIN" "$IMGUI_PIN")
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

# One index update serves both the packages and the source entries.
step "adding source-only entries for trixie and sid"
add_source_entries --no-update
$SUDO apt-get update -q >&2

step "installing build packages with apt-get"
$SUDO apt-get install -y -q --no-install-recommends "${APT_PACKAGES[@]}" >&2

step "choosing source versions"
SDL_VER=$(pick_version libsdl3 "$SDL_PIN")
IMAGE_VER=$(pick_version libsdl3-image "$IMAGE_PIN")
IMGUI_VER=$(pick_version imgui "$IMGUI_PIN")
say "libsdl3 $SDL_VER, libsdl3-image $IMAGE_VER, imgui $IMGUI_VER"

PREFIX=$CACHE_ROOT/$(prefix_name "$SDL_VER" "$IMAGE_VER" "$IMGUI_VER")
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

step "building SDL 3 (video and render only)"
logged "$WORK/sdl.log" cmake -S "$WORK/libsdl3" -B "$WORK/build-sdl" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_INSTALL_LIBDIR=lib "${SDL_LEAN_OPTIONS[@]}"
logged "$WORK/sdl.log" cmake --build "$WORK/build-sdl"
logged "$WORK/sdl.log" cmake --install "$WORK/build-sdl"

step "building SDL3_image (PNG only)"
logged "$WORK/image.log" cmake -S "$WORK/libsdl3-image" -B "$WORK/build-image" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_PREFIX_PATH="$PREFIX" "${IMAGE_PNG_OPTIONS[@]}"
logged "$WORK/image.log" cmake --build "$WORK/build-image"
logged "$WORK/image.log" cmake --install "$WORK/build-image"

step "placing Dear ImGui sources"
mkdir -p "$PREFIX/imgui"
cp -a "$WORK/imgui/." "$PREFIX/imgui/"
rm -rf "$PREFIX/imgui/debian"

touch "$PREFIX/.complete"
rm -rf "$WORK"
STEP=""
say "dependencies ready in $PREFIX"
printf '%s\n' "$PREFIX"
