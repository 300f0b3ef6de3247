# Shared by the bootstrap scripts (sourced, not run): the pinned source versions, the packages both
# need, the cache root, messages, apt taken in turns, the mirror lookup, the source-only apt entries
# and the choice of source versions.

SDL_PIN=3.2.10+ds-1
IMAGE_PIN=3.2.4+ds-1+deb13u1
IMGUI_PIN=1.92.2b+ds-1
GTEST_PIN=1.16.0-1

# Names how the dependencies are configured, and is part of every prefix's name: a change to the
# options below takes a new prefix instead of a stale one built with other options.
DEPS_CONFIG=lean2

# Debian's own optimisation level for its packages: -O3 took a fifth longer to build SDL and
# Minaura draws nothing that needs it.
RELEASE_FLAGS=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG")

# Only what Minaura uses of SDL: video (X11, Wayland, offscreen), render, events, storage.
# Audio, GPU, camera, haptics, sensors, power, dialogs, Vulkan, KMS/DRM and the HID game
# controller drivers stay out. The joystick core stays: SDL 3.2's joystick code refers to its
# virtual joystick driver even when the subsystem is off, and that driver comes with HIDAPI.
SDL_LEAN_OPTIONS=(
    -DSDL_AUDIO=OFF -DSDL_GPU=OFF -DSDL_CAMERA=OFF -DSDL_HAPTIC=OFF -DSDL_SENSOR=OFF
    -DSDL_POWER=OFF -DSDL_DIALOG=OFF -DSDL_VULKAN=OFF -DSDL_KMSDRM=OFF -DSDL_PIPEWIRE=OFF
    -DSDL_HIDAPI_JOYSTICK=OFF -DSDL_HIDAPI_LIBUSB=OFF
    -DSDL_TESTS=OFF -DSDL_TEST_LIBRARY=OFF -DSDL_EXAMPLES=OFF -DSDL_INSTALL_TESTS=OFF
)
# SDL3_image reads and writes PNG only, through its own stb_image.
IMAGE_PNG_OPTIONS=(
    -DSDLIMAGE_VENDORED=OFF -DSDLIMAGE_SAMPLES=OFF -DSDLIMAGE_TESTS=OFF -DSDLIMAGE_BACKEND_STB=ON
    -DSDLIMAGE_PNG=ON -DSDLIMAGE_AVIF=OFF -DSDLIMAGE_BMP=OFF -DSDLIMAGE_GIF=OFF -DSDLIMAGE_JPG=OFF
    -DSDLIMAGE_JXL=OFF -DSDLIMAGE_LBM=OFF -DSDLIMAGE_PCX=OFF -DSDLIMAGE_PNM=OFF -DSDLIMAGE_QOI=OFF
    -DSDLIMAGE_SVG=OFF -DSDLIMAGE_TGA=OFF -DSDLIMAGE_TIF=OFF -DSDLIMAGE_WEBP=OFF -DSDLIMAGE_XCF=OFF
    -DSDLIMAGE_XPM=OFF -DSDLIMAGE_XV=OFF
)

# What the build, the tests, the packages and the UI font need from the machine's own suite, on
# Linux and for the Windows build alike.
APT_PACKAGES=(
    build-essential cmake ninja-build pkg-config dpkg-dev xz-utils
    libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxfixes-dev libxi-dev libxss-dev
    libxtst-dev libxkbcommon-dev libwayland-dev wayland-protocols libdecor-0-dev
    libegl-dev libgl-dev libgles-dev libdrm-dev libgbm-dev libdbus-1-dev libudev-dev
    libgtest-dev libbenchmark-dev libxxhash-dev libtsl-ordered-map-dev fonts-play clang libclang-rt-dev
    desktop-file-utils appstream xvfb openbox xdotool x11-utils imagemagick lintian
)

CACHE_ROOT=${MINAURA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/minaura}
mkdir -p "$CACHE_ROOT"
STEP=""
say() { printf 'bootstrap: %s\n' "$*" >&2; }
step() { STEP=$1; say "$1"; }
trap 'rc=$?; [ $rc -ne 0 ] && say "FAILED during: ${STEP:-start} (exit $rc)"' EXIT

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# The Linux and the Windows set-up may run side by side: they take apt in turns, and wait for any
# other apt on the machine rather than fail.
apt_get() { flock "$CACHE_ROOT/apt.lock" $SUDO apt-get -o DPkg::Lock::Timeout=600 "$@"; }

# The named packages not installed yet, each once, one per line.
missing_packages() {
    dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "$@" 2>/dev/null \
        | awk '$1 == "ii" { print $2 }' | sort -u | comm -13 - <(printf '%s\n' "$@" | sort -u)
}

# Installs those of the named packages that are missing; the index is updated only when the
# install fails without it.
install_packages() {
    local missing
    missing=$(missing_packages "$@")
    [ -n "$missing" ] || return 0
    # shellcheck disable=SC2086
    apt_get install -y -q --no-install-recommends $missing >&2 \
        || { apt_get update -q >&2 && apt_get install -y -q --no-install-recommends $missing >&2; }
}

# Finds the URI of the Debian mirror that the machine's own apt sources already use.
find_mirror() {
    local files=() f
    [ -f /etc/apt/sources.list ] && files+=(/etc/apt/sources.list)
    for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && files+=("$f")
    done
    [ ${#files[@]} -gt 0 ] || return 1
    # One-line form: "deb [opts] URI suite components".
    awk '
        /^[[:space:]]*deb[[:space:]]/ {
            i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
            if ($(i) !~ /security/ && $(i+2) ~ /main/) { print $(i); exit }
        }' "${files[@]}" | head -n1 | grep . && return 0
    # deb822 form: a stanza with "URIs:" and a "Components:" line holding main.
    awk '
        BEGIN { RS = ""; FS = "\n" }
        {
            uri = ""; ok = 0; deb = 0
            for (j = 1; j <= NF; j++) {
                if ($j ~ /^URIs:/) { split($j, a, /[[:space:]]+/); uri = a[2] }
                if ($j ~ /^Types:.*(^|[[:space:]])deb([[:space:]]|$)/) deb = 1
                if ($j ~ /^Components:.*main/) ok = 1
            }
            if (deb && ok && uri != "" && uri !~ /security/) { print uri; exit }
        }' "${files[@]}" | head -n1 | grep .
}

# The sources come from newer suites than the machine's; only their deb-src entries are added.
# With "--no-update" the caller runs the one apt-get update itself.
add_source_entries() {
    local mirror
    mirror=$(find_mirror) || { say "no Debian mirror found in the apt sources"; return 1; }
    $SUDO tee /etc/apt/sources.list.d/minaura-deps-src.sources >/dev/null <<SOURCES
Types: deb-src
URIs: $mirror
Suites: trixie sid
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    [ "${1:-}" = --no-update ] || apt_get update -q >&2
}

# The source entries and a fresh index, unless the index already offers the pinned SDL.
ensure_source_index() {
    if ! apt-cache showsrc libsdl3 2>/dev/null | grep -q '^Version:'; then
        add_source_entries
    fi
}

# Builds one CMake project from an unpacked source, logged; the remaining arguments configure it.
build_project() {
    local source=$1 build=$2 log=$3; shift 3
    logged "$log" cmake -S "$source" -B "$build" -G Ninja "${RELEASE_FLAGS[@]}" "$@"
    logged "$log" cmake --build "$build"
    logged "$log" cmake --install "$build"
}

# Holds the named lock file for the rest of the script: two set-ups of the same prefix take turns.
hold_lock() {
    exec 8>"$1"
    flock 8
}

# Picks the pinned version if the index has it, else the newest of the same minor series.
pick_version() {
    local pkg=$1 pin=$2 series versions
    series=$(printf '%s' "$pin" | sed -E 's/^([0-9]+\.[0-9]+)\..*/\1/')
    versions=$(apt-cache showsrc "$pkg" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -u)
    if printf '%s\n' "$versions" | grep -qxF "$pin"; then
        printf '%s\n' "$pin"; return 0
    fi
    local best=""
    for v in $versions; do
        case "$v" in
            "$series".*)
                if [ -z "$best" ] || dpkg --compare-versions "$v" gt "$best"; then best=$v; fi ;;
        esac
    done
    if [ -z "$best" ]; then
        say "no source of $pkg $series.x in the index (pinned $pin; offered: ${versions:-none})"
        return 1
    fi
    say "$pkg $pin has left the index; using $best"
    printf '%s\n' "$best"
}

upstream() { printf '%s' "$1" | sed -E 's/^[0-9]+://; s/-[^-]*$//'; }

# Unpacks the source package fetched into $1 as $1/<package>.
unpack_source() {
    local work=$1 pkg=$2 dsc
    dsc=$(ls "$work"/"${pkg}"_*.dsc | head -n1)
    dpkg-source --no-check -x "$dsc" "$work/$pkg" >&2
}

# Runs one build command with its output in a log; on failure shows the log's end.
logged() {
    local log=$1; shift
    "$@" >>"$log" 2>&1 || { tail -n 30 "$log" >&2; return 1; }
}
