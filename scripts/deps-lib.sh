# Shared by the bootstrap scripts (sourced, not run): the pinned source versions, the packages both
# need, the cache root, messages, apt taken in turns, the mirror lookup, the source-only apt entries
# and the choice of source versions.

SDL_PIN=3.2.10+ds-1
IMAGE_PIN=3.2.4+ds-1+deb13u1
IMGUI_PIN=1.92.2b+ds-1
GTEST_PIN=1.16.0-1

# Names how the dependencies are configured, and is part of every prefix's name: a change to the
# options below takes a new prefix instead of a stale one built with other options.
DEPS_CONFIG=lean3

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
# Gives SDL's maths library files the precompiled header the rest of SDL is built with.
SDL_BUILD_HOOK=(-DCMAKE_PROJECT_INCLUDE="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/cmake/sdl-libm-pch.cmake")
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
REPORTED=""
say() { printf 'bootstrap: %s\n' "$*" >&2; }
step() { STEP=$1; say "$1"; }
# Names the command that failed and repeats the end of its output ($2, a log), so the reason is the
# last thing on screen; the first report wins, the callers that fail after it add nothing.
report_failure() {
    local rc=$1 log=$2; shift 2
    [ -z "$REPORTED" ] || return 0
    REPORTED=1
    say "command failed (exit $rc): $*"
    if [ -s "$log" ]; then
        say "its last lines of output:"
        tail -n 25 "$log" | sed 's/^/    /' >&2
    fi
}
# A command that fails outside the helpers below is still named (errtrace carries the trap into
# functions and command substitutions).
set -E
trap 'report_failure $? /dev/null "$BASH_COMMAND"' ERR
trap 'rc=$?; [ $rc -ne 0 ] && say "FAILED during: ${STEP:-start} (exit $rc)"' EXIT

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# The Linux and the Windows set-up may run side by side: they take apt in turns, and wait for any
# other apt on the machine rather than fail.
# apt-get, through `shown` (so "--quiet" first only keeps its output).
apt_get() {
    local quiet=()
    [ "${1:-}" != --quiet ] || { quiet=(--quiet); shift; }
    shown "${quiet[@]}" flock "$CACHE_ROOT/apt.lock" $SUDO apt-get -o DPkg::Lock::Timeout=600 "$@"
}

# Runs a command with its output on standard error (with "--quiet" first, only in a log); a
# failure is reported with the output's end. Returns the command's status.
shown() {
    local quiet="" log rc=0
    [ "${1:-}" != --quiet ] || { quiet=1; shift; }
    log=$(mktemp)
    if [ -n "$quiet" ]; then
        "$@" >"$log" 2>&1 || rc=$?
    else
        "$@" 2>&1 | tee "$log" >&2 || rc=${PIPESTATUS[0]}
    fi
    [ "$rc" -eq 0 ] || report_failure "$rc" "$log" "$@"
    rm -f "$log"
    return "$rc"
}

# The named packages not fully installed yet, each once, one per line. dpkg-query fails for any
# name dpkg never heard of (every package a fresh machine never installed): that is an answer, not
# an error, so its status is not taken; only "ii" counts as installed ("iU" half-installed and
# "rc" removed with its configuration left are missing).
missing_packages() {
    local status
    status=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "$@" 2>/dev/null || true)
    comm -23 <(printf '%s\n' "$@" | sort -u) <(awk '$1 == "ii" { print $2 }' <<<"$status" | sort -u)
}

# Installs those of the named packages that are missing; the index is updated only when the
# install fails without it. The first attempt's failure is expected where the index is stale, so
# only the attempt after the update reports one.
install_packages() {
    local missing
    missing=$(missing_packages "$@")
    [ -n "$missing" ] || return 0
    # shellcheck disable=SC2086
    if ! REPORTED=1 apt_get install -y -q --no-install-recommends $missing; then
        say "installing failed; updating the package index and trying again"
        apt_get update -q
        apt_get install -y -q --no-install-recommends $missing
    fi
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
    [ "${1:-}" = --no-update ] || apt_get update -q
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
    # As many compilers as cores, fewer while the machine is busy already (the Linux and the Windows
    # set-up may build side by side; one build alone stays under the limit): more compilers than
    # cores took a sixth more CPU time.
    logged "$log" cmake --build "$build" -j "$(nproc)" -- -l "$(( $(nproc) + 1 ))"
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
    shown --quiet dpkg-source --no-check -x "$dsc" "$work/$pkg"
}

# Runs one build command with its output in a log; on failure shows the log's end.
logged() {
    local log=$1 rc=0; shift
    "$@" >>"$log" 2>&1 || rc=$?
    [ "$rc" -eq 0 ] || report_failure "$rc" "$log" "$@"
    return "$rc"
}

# The items of a `set(NAME item item ...)` list in a CMakeLists.txt, one per line.
cmake_list_items() {
    awk -v name="$2" '
        !inside && $0 ~ "^[[:space:]]*set\\(" name "([[:space:]]|$)" { inside = 1; sub(/.*set\(/, ""); sub(name, "") }
        inside { done = sub(/\).*/, ""); n = split($0, w, /[[:space:]]+/); for (i = 1; i <= n; i++) if (w[i] != "") print w[i]; if (done) exit }
    ' "$1"
}

# Compiles and links, side by side, every test program in folder $1, with the compiler $2 and the
# libraries after it; a program that builds leaves its <name>.exe.
run_checks() {
    local programs=("$1"/*.c)
    [ -e "${programs[0]}" ] || return 0
    export CHECK_CC=$2; shift 2
    export CHECK_LIBS="$*"
    printf '%s\0' "${programs[@]}" | xargs -0 -r -n 1 -P "$(nproc)" sh -c \
        '"$CHECK_CC" -D_GNU_SOURCE=1 "$0" -o "${0%.c}.exe" $CHECK_LIBS >/dev/null 2>&1' || true
}

# The cache variable SDL's CMakeLists.txt keeps a header's or a function's answer in.
libc_variable() {
    local name=${1^^}
    printf 'LIBC_HAS_%s' "${name//[.\/]/_}"
}

# Writes to $1 the test program of CMake's check_symbol_exists for the functions after the first
# argument (one program can ask about several), with the headers in the array `available`.
symbol_program() {
    local program=$1 name; shift
    {
        printf '/* */\n'
        printf '#include <%s>\n' "${available[@]}"
        printf '\nint main(int argc, char** argv)\n{\n  int found = 0;\n  (void)argv;\n  (void)argc;\n'
        for name in "$@"; do
            printf '#ifndef %s\n  found += ((int*)(&%s))[argc];\n#endif\n' "$name" "$name"
        done
        printf '  return found;\n}\n'
    } >"$program"
}

# SDL's configure asks about its C library's headers and functions one at a time, each a CMake
# try_compile of a fifth of a second: a third of the whole configure, on one core. The same
# questions (the test programs, flags and libraries of CMake's check_include_file and
# check_symbol_exists, over the lists in SDL's own CMakeLists.txt) are answered here, and the
# answers go into the initial cache file $3 for `cmake -C`; whatever is not answered there, the
# configure still asks itself.
# The headers are checked one by one on every core. The functions are asked together: one program
# that builds answers yes for all it names; the functions its errors name are set aside, each
# checked alone, and the rest asked again. If errors name none of them, each function is checked
# alone.
sdl_libc_answers() {
    local source=$1 cc=$2 cache=$3 work headers symbols name log
    local libm=() available=() rest=() alone=() named=() kept=()
    : >"$cache"
    headers=$(cmake_list_items "$source/CMakeLists.txt" headers_to_check)
    symbols=$(cmake_list_items "$source/CMakeLists.txt" symbols_to_check)
    [ -n "$headers" ] && [ -n "$symbols" ] || return 0
    work=$(mktemp -d)
    mkdir "$work/headers" "$work/functions"

    for name in $headers; do
        printf '#include <%s>\n\nint main(void)\n{\n  return 0;\n}\n' "$name" \
            >"$work/headers/$(libc_variable "$name").c"
    done
    run_checks "$work/headers" "$cc"
    for name in $headers; do
        [ -e "$work/headers/$(libc_variable "$name").exe" ] && available+=("$name")
    done
    [ ${#available[@]} -gt 0 ] || { rm -rf "$work"; return 0; }

    # SDL links the function checks with libm when there is one.
    printf 'char pow(void);\nint main(void)\n{\n  pow();\n  return 0;\n}\n' >"$work/libm.c"
    "$cc" "$work/libm.c" -o "$work/libm.exe" -lm >/dev/null 2>&1 && libm=(-lm)

    # Each round sets aside at least one function, so the rounds end.
    read -r -a rest <<<"$(printf '%s ' $symbols)"
    while [ ${#rest[@]} -gt 0 ]; do
        symbol_program "$work/together.c" "${rest[@]}"
        if log=$(LC_ALL=C "$cc" -D_GNU_SOURCE=1 "$work/together.c" -o "$work/together.exe" "${libm[@]}" 2>&1); then
            for name in "${rest[@]}"; do touch "$work/functions/$(libc_variable "$name").exe"; done
            rest=()
            break
        fi
        named=() kept=()
        for name in "${rest[@]}"; do
            if grep -q "[\`']$name'" <<<"$log"; then named+=("$name"); else kept+=("$name"); fi
        done
        [ ${#named[@]} -gt 0 ] || break
        alone+=("${named[@]}")
        rest=("${kept[@]}")
    done
    for name in "${alone[@]}" "${rest[@]}"; do
        symbol_program "$work/functions/$(libc_variable "$name").c" "$name"
    done
    run_checks "$work/functions" "$cc" "${libm[@]}"

    # shellcheck disable=SC2086
    { libc_answers "$work/headers" $headers; libc_answers "$work/functions" $symbols; } >"$cache"
    rm -rf "$work"
}

# One cache line per header or function named after folder $1: yes where its program built.
libc_answers() {
    local folder=$1 name; shift
    for name in "$@"; do
        name=$(libc_variable "$name")
        printf 'set(%s "%s" CACHE INTERNAL "")\n' "$name" "$([ -e "$folder/$name.exe" ] && printf 1)"
    done
}
