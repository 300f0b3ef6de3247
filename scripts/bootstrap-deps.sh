#!/usr/bin/env bash
# Installs the build tools from the machine's own suite and builds SDL 3, SDL3_image and
# Dear ImGui from Debian's source packages into a versioned cache prefix outside the checkout.
# Prints the prefix on its last line of standard output; everything else goes to stderr.
set -euo pipefail

. "$(dirname "$0")/deps-lib.sh"

# --- Reuse a complete prefix without touching the network ---------------------------------
prefix_name() { printf 'sdl-%s_image-%s_imgui-%s_%s' "$(upstream "$1")" "$(upstream "$2")" "$(upstream "$3")" \
    "$DEPS_CONFIG"; }
STAMP_NAME=$(prefix_name "$SDL_PIN" "$IMAGE_PIN" "$IMGUI_PIN")
if [ -f "$CACHE_ROOT/$STAMP_NAME/.complete" ] && [ -z "${MINAURA_REBUILD:-}" ]; then
    # Packages added to the list since the prefix was built are still installed.
    if [ -n "$(missing_packages "${APT_PACKAGES[@]}")" ]; then
        step "installing packages added since the last set-up"
        install_packages "${APT_PACKAGES[@]}"
    fi
    say "dependencies ready in $CACHE_ROOT/$STAMP_NAME"
    STEP=""
    printf '%s\n' "$CACHE_ROOT/$STAMP_NAME"
    exit 0
fi

# One index update serves both the packages and the source entries.
step "adding source-only entries for trixie and sid"
add_source_entries --no-update
apt_get update -q

step "installing build packages with apt-get"
install_packages "${APT_PACKAGES[@]}"

step "choosing source versions"
SDL_VER=$(pick_version libsdl3 "$SDL_PIN")
IMAGE_VER=$(pick_version libsdl3-image "$IMAGE_PIN")
IMGUI_VER=$(pick_version imgui "$IMGUI_PIN")
say "libsdl3 $SDL_VER, libsdl3-image $IMAGE_VER, imgui $IMGUI_VER"

PREFIX=$CACHE_ROOT/$(prefix_name "$SDL_VER" "$IMAGE_VER" "$IMGUI_VER")
hold_lock "$PREFIX.lock"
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
(cd "$WORK" && shown apt-get source -q --download-only \
    "libsdl3=$SDL_VER" "libsdl3-image=$IMAGE_VER" "imgui=$IMGUI_VER")

step "unpacking sources"
unpack_source "$WORK" libsdl3
unpack_source "$WORK" libsdl3-image
unpack_source "$WORK" imgui

INSTALL=(-DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_PREFIX_PATH="$PREFIX")

step "building SDL 3 (video and render only)"
sdl_libc_answers "$WORK/libsdl3" "${CC:-cc}" "$WORK/sdl-libc.cmake"
build_project "$WORK/libsdl3" "$WORK/build-sdl" "$WORK/sdl.log" -C "$WORK/sdl-libc.cmake" \
    "${SDL_BUILD_HOOK[@]}" "${INSTALL[@]}" "${SDL_LEAN_OPTIONS[@]}"

step "building SDL3_image (PNG only)"
build_project "$WORK/libsdl3-image" "$WORK/build-image" "$WORK/image.log" "${INSTALL[@]}" "${IMAGE_PNG_OPTIONS[@]}"

step "placing Dear ImGui sources"
mkdir -p "$PREFIX/imgui"
cp -a "$WORK/imgui/." "$PREFIX/imgui/"
rm -rf "$PREFIX/imgui/debian"

touch "$PREFIX/.complete"
rm -rf "$WORK"
STEP=""
say "dependencies ready in $PREFIX"
printf '%s\n' "$PREFIX"
