#!/bin/sh
# Installs the build into a temporary prefix, validates the desktop entry and the AppStream
# metadata, checks the command line, then starts the installed program from / on a virtual X
# display under a window manager: the rock must be drawn, the title bar must start a window move,
# the minimise button must minimise it, the close button must end it with status 0, and on a
# display scaled by 2 the window must be twice as large.
# Usage: installed-program.sh BUILD_DIR VERSION APP_ID
build=$1
version=$2
appId=$3

fail() { echo "FAIL: $*"; exit 1; }
for tool in cmake desktop-file-validate appstreamcli Xvfb openbox xdotool xprop xev import identify; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing; scripts/bootstrap-deps.sh installs it"
done

work=$(mktemp -d)
pids=""
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
prefix=$work/prefix

# --- The installed tree ------------------------------------------------------------------------
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install failed"; }
for file in bin/minaura share/minaura/rocks.png share/minaura/Orbitron-Bold.ttf share/minaura/minaura.png \
    "share/applications/$appId.desktop" "share/metainfo/$appId.metainfo.xml" share/licenses/minaura/LICENSE; do
    [ -f "$prefix/$file" ] || fail "expected $file in the installed tree"
done
for size in 16 24 32 48 64 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$appId.png
    [ -f "$icon" ] || fail "expected the ${size}x${size} icon"
    [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "the ${size}x${size} icon has another size"
done
desktop-file-validate "$prefix/share/applications/$appId.desktop" || fail "desktop-file-validate rejected the entry"
appstreamcli validate --no-net "$prefix/share/metainfo/$appId.metainfo.xml" >"$work/appstream.log" 2>&1 \
    || { cat "$work/appstream.log"; fail "appstreamcli rejected the metadata"; }

# --- The command line --------------------------------------------------------------------------
program=$prefix/bin/minaura
# Sanitizer builds: libraries outside the project (D-Bus, X11) keep allocations at exit.
export ASAN_OPTIONS=detect_leaks=0
out=$("$program" --version 2>"$work/err"); status=$?
[ "$status" -eq 0 ] || fail "--version should exit 0, got $status"
[ "$out" = "Minaura $version" ] || fail "--version should print \"Minaura $version\", got \"$out\""
[ ! -s "$work/err" ] || fail "--version wrote to stderr: $(cat "$work/err")"
out=$("$program" --help 2>"$work/err"); status=$?
[ "$status" -eq 0 ] || fail "--help should exit 0, got $status"
case "$out" in "usage: minaura"*) ;; *) fail "--help should print the usage first, got \"$out\"" ;; esac
[ ! -s "$work/err" ] || fail "--help wrote to stderr: $(cat "$work/err")"
for args in "--bogus:--bogus" "--version extra:extra" "-x file.txt:-x"; do
    named=${args#*:}
    args=${args%%:*}
    # shellcheck disable=SC2086
    out=$("$program" $args 2>"$work/err"); status=$?
    [ "$status" -eq 2 ] || fail "\"minaura $args\" should exit 2, got $status"
    [ -z "$out" ] || fail "\"minaura $args\" wrote to stdout: $out"
    [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "^minaura: unknown argument \"$named\"; usage: minaura" "$work/err" \
        || fail "\"minaura $args\" should name \"$named\" and give the usage in one line on stderr, got: $(cat "$work/err")"
done

# --- A display of its own, in the range kept for this test ---------------------------------------
. "$(dirname "$0")/xvfb-display.sh"
start_display 1280x1600 || fail "no free X display among :70 to :79"
openbox >"$work/openbox.log" 2>&1 &
pids="$pids $!"
# Moving and minimising are the window manager's work, so it must be up before the window maps; on
# a loaded machine it can take seconds.
for _ in $(seq 1 150); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.2
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "the window manager did not start within 30 s: $(cat "$work/openbox.log")"

# Everything per-user lives in the temporary folder.
export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# Starts the installed program and gives its first frames a moment.
start() {
    start_program
    sleep 1
}

# Mean brightness (0 to 1) of a rectangle of the window, from a screenshot.
brightness() {
    import -window "$window" "$work/shot.png" || fail "could not take a screenshot"
    identify -format '%[fx:mean]' "$work/shot.png[$1]"
}

position() { xdotool getwindowgeometry "$window" | awk '/Position:/ { print $2 }'; }


start
geometry=$(xdotool getwindowgeometry "$window" | awk '/Geometry:/ { print $2 }')
[ "$geometry" = "480x700" ] || fail "the window should be 480x700 at scale 1, got $geometry"
icon=$(xprop -id "$window" -f _NET_WM_ICON 32c ' = $0x$1' _NET_WM_ICON)
[ "${icon#*= }" = "64x64" ] || fail "the window should show the 64x64 icon, got: $icon"

# The statistics view shows no rock; the scan value 5000 brings the grey "Unknown" rock.
rock=100x100+190+400
empty=$(brightness "$rock")
xdotool windowactivate --sync "$window" && xdotool type --delay 50 5000
for _ in 1 2 3 4 5 6 7 8 9 10; do
    sleep 0.5
    drawn=$(brightness "$rock")
    awk -v d="$drawn" 'BEGIN { exit !(d > 0.2) }' && break
done
awk -v e="$empty" -v d="$drawn" 'BEGIN { exit !(e < 0.1 && d > 0.2) }' \
    || { cat "$work/program.log"; fail "expected the rock drawn at $rock: mean brightness $empty before, $drawn after 5000"; }

# Pressing the title bar hands the drag to the window manager (_NET_WM_MOVERESIZE, seen by
# listening on the root window); pressing its buttons does not. Whether the manager then follows
# the pointer is its own business, and on a loaded Xvfb it sometimes loses the race for the
# pointer grab, so the move itself is only reported.
xev -root -event substructure >"$work/root-events.log" 2>&1 &
xevPid=$!
pids="$pids $xevPid"
sleep 0.5
moveRequests() { grep -c '_NET_WM_MOVERESIZE' "$work/root-events.log"; }
before=$(position)
xdotool mousemove --window "$window" 100 12 && sleep 0.2 && xdotool mousedown 1
for _ in $(seq 1 10); do
    xdotool mousemove_relative 4 3 && sleep 0.2
    [ "$(moveRequests)" -gt 0 ] && break
done
xdotool mousemove_relative 20 15 && sleep 0.3 && xdotool mouseup 1 && sleep 0.5
after=$(position)
[ "$(moveRequests)" -eq 1 ] || fail "pressing the title bar should ask the window manager to move the window once; root saw $(moveRequests) requests"
if [ "$before" != "$after" ]; then moved="moved $before -> $after"; else moved="the window manager did not follow"; fi

# The minimise button, left of the close button, makes the window iconic.
xdotool mousemove --window "$window" 440 13 click 1
for _ in $(seq 1 25); do
    xprop -id "$window" WM_STATE | grep -q 'Iconic' && break
    sleep 0.2
done
xprop -id "$window" WM_STATE | grep -q 'Iconic' || fail "the minimise button should minimise the window"
[ "$(moveRequests)" -eq 1 ] || fail "the minimise button should not start a move"
kill "$xevPid"

# Restored, the close button ends the program.
xdotool windowactivate --sync "$window"
for _ in $(seq 1 25); do
    xprop -id "$window" WM_STATE | grep -q 'Normal' && break
    sleep 0.2
done
sleep 0.5
xdotool mousemove --window "$window" 465 13 click 1
wait_exit "a click on the close button"

# On a display scaled by 2 the window is twice the size.
export SDL_VIDEO_X11_SCALING_FACTOR=2
start
geometry=$(xdotool getwindowgeometry "$window" | awk '/Geometry:/ { print $2 }')
[ "$geometry" = "960x1400" ] || fail "the window should be 960x1400 at scale 2, got $geometry"
kill -TERM "$programPid"
wait_exit "SIGTERM"

# --- Uninstall -------------------------------------------------------------------------------
sh "$(dirname "$0")/../../scripts/uninstall.sh" "$build" >"$work/uninstall.log" 2>&1 \
    || { cat "$work/uninstall.log"; fail "uninstall failed"; }
left=$(find "$prefix" -type f)
[ -z "$left" ] || fail "uninstall left files behind: $left"
for folder in share/minaura lib/minaura share/licenses/minaura; do
    [ ! -e "$prefix/$folder" ] || fail "uninstall left the folder $folder"
done

echo "ok: installed tree valid, uninstalled, rock drawn ($empty -> $drawn), title bar drag requested ($moved), minimised, closed"
