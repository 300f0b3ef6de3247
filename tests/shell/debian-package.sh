#!/bin/sh
# Builds the Debian package from the build folder with the script `make deb` uses, checks it with
# lintian (no errors), unpacks it with dpkg-deb -x into a temporary folder, and runs what it holds:
# `usr/bin/minaura --version`, with SDL found in usr/lib/minaura through the program's run path,
# then the program's window on a virtual X display, with its assets found.
# Usage: debian-package.sh BUILD_DIR VERSION
build=$1
version=$2
here=$(cd "$(dirname "$0")" && pwd)

fail() { echo "FAIL: $*"; exit 1; }
for tool in dpkg-deb lintian Xvfb xdotool readelf ldd; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing; scripts/bootstrap-deps.sh installs it"
done

work=$(mktemp -d)
pids=""
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

# --- The package ------------------------------------------------------------------------------
# Compressed quickly: xz took half the test's time on a sanitizer build, and the test only unpacks it.
package=$(sh "$here/../../packaging/debian/make-deb.sh" "$build" "$work" --quick 2>"$work/make-deb.log") \
    || { cat "$work/make-deb.log"; fail "make-deb.sh failed"; }
[ "$(basename "$package")" = "minaura_${version}_$(dpkg --print-architecture).deb" ] \
    || fail "expected minaura_${version}_<arch>.deb, got $(basename "$package")"
lintian --no-tag-display-limit "$package" >"$work/lintian.log" 2>&1
grep '^E:' "$work/lintian.log" && fail "lintian reported errors (above)"
grep -q "^Depends:.*libc6" <<EOF2 || fail "the package's dependencies lack libc6: $(dpkg-deb -f "$package" Depends)"
Depends: $(dpkg-deb -f "$package" Depends)
EOF2
# SDL opens the X11 or the Wayland libraries at run time; the package must name them itself.
for want in "libx11-6 | libwayland-client0" "libxext6 | libxkbcommon0" "libxi6 | libwayland-egl1"; do
    dpkg-deb -f "$package" Depends | grep -qF "$want" \
        || fail "the package's dependencies lack \"$want\": $(dpkg-deb -f "$package" Depends)"
done
dpkg-deb -f "$package" Recommends | grep -qF "libdecor-0-0" \
    || fail "the package should recommend libdecor-0-0: $(dpkg-deb -f "$package" Recommends)"
dpkg-deb -f "$package" Depends | grep -q -i sdl && fail "the package depends on a system SDL: $(dpkg-deb -f "$package" Depends)"

root=$work/root
dpkg-deb -x "$package" "$root" || fail "dpkg-deb -x failed"
for file in usr/bin/minaura usr/share/minaura/rocks.png usr/share/minaura/Orbitron-Bold.ttf usr/share/minaura/minaura.png \
    usr/share/applications/org.minaura.Minaura.desktop usr/share/metainfo/org.minaura.Minaura.metainfo.xml \
    usr/share/icons/hicolor/256x256/apps/org.minaura.Minaura.png usr/share/licenses/minaura/LICENSE \
    usr/share/doc/minaura/copyright usr/share/doc/minaura/changelog.gz; do
    [ -f "$root/$file" ] || fail "expected /$file in the package"
done
ls "$root"/usr/lib/minaura/libSDL3.so.* "$root"/usr/lib/minaura/libSDL3_image.so.* >/dev/null 2>&1 \
    || fail "expected the SDL libraries in /usr/lib/minaura"

# --- The unpacked program -----------------------------------------------------------------------
program=$root/usr/bin/minaura
readelf -d "$program" | grep -q 'R.*PATH.*\[\$ORIGIN/../lib/minaura\]' \
    || fail "the program's run path should be \$ORIGIN/../lib/minaura: $(readelf -d "$program" | grep PATH)"
for lib in libSDL3.so libSDL3_image.so; do
    path=$(ldd "$program" | awk -v lib="$lib" 'index($1, lib) == 1 { print $3 }')
    [ -n "$path" ] && [ "$(realpath "$path")" = "$(realpath "$root/usr/lib/minaura/$(basename "$path")")" ] \
        || fail "$lib should come from the package's usr/lib/minaura: $(ldd "$program" | grep SDL)"
done
# Sanitizer builds: libraries outside the project (D-Bus, X11) keep allocations at exit.
export ASAN_OPTIONS=detect_leaks=0
out=$("$program" --version 2>"$work/err"); status=$?
[ "$status" -eq 0 ] || fail "--version should exit 0, got $status: $(cat "$work/err")"
[ "$out" = "Minaura $version" ] || fail "--version should print \"Minaura $version\", got \"$out\""

. "$here/xvfb-display.sh"
start_display 1280x1024 || fail "no free X display among :70 to :79"
export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
start_program
# The font loads before the first frame, the rock sheet when the result view first shows it.
# No window manager runs here, so the window is given the focus directly (activating needs one).
xdotool windowfocus --sync "$window" || fail "could not give the window the keyboard focus"
xdotool type --delay 50 5000
for _ in $(seq 1 50); do
    grep -q '^Likely ' "$work/program.log" && break
    sleep 0.2
done
grep -q '^Likely ' "$work/program.log" || { cat "$work/program.log"; fail "typing 5000 should predict (a \"Likely ...\" line)"; }
sleep 1
grep -i "couldn't load" "$work/program.log" && fail "the unpacked program did not find its assets (above)"
kill -TERM "$programPid"
wait_exit "SIGTERM"

warnings=$(grep -c '^W:' "$work/lintian.log")
echo "ok: $(basename "$package") built, lintian without errors ($warnings warnings), unpacked program ran and found its assets"
sed -n 's/^W: /lintian warning: /p' "$work/lintian.log"
