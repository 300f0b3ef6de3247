#!/usr/bin/env bash
# Smoke test of the Windows package: unpacks the zip (or takes an installed folder) and plays the
# real minaura.exe under Wine on a virtual X display (both set up by scripts/wine-run.sh): finds its
# window, types a scan value, records a sample under a material name, and checks after a restart
# that the sample was loaded; then opens it with a file whose name the ANSI code page cannot hold,
# as "Open with" does, and checks that the file's sample is imported.
# Usage (through the runner): smoke.sh Minaura-<version>-win64.zip
#                             smoke.sh --installed FOLDER WORK_DIR
set -euo pipefail

[ -n "${WINEPREFIX:-}" ] && [ -n "${DISPLAY:-}" ] || { echo "run me through scripts/wine-run.sh" >&2; exit 2; }

fail() { echo "smoke: FAILED: $*" >&2; exit 1; }
say() { echo "smoke: $*" >&2; }

installed=""
if [ "$1" = --installed ]; then
    installed=1
    folder=$2
    work=$3
    rm -rf "$work"
    mkdir -p "$work"
else
    zip=$1
    work=$(dirname "$zip")/smoke
    rm -rf "$work"
    mkdir -p "$work"
    (cd "$work" && cmake -E tar xf "$zip")
    folder=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'Minaura-*-win64')
    [ -n "$folder" ] || fail "the zip holds no Minaura-<version>-win64 folder"
fi
for file in minaura.exe rocks.png Orbitron-Bold.ttf minaura.png README.txt licenses/mingw-w64-runtime.txt \
    licenses/GCC-runtime-libraries.txt; do
    [ -f "$folder/$file" ] || fail "the package lacks $file"
done

# The throwaway prefix's user storage starts empty, so the first run predicts from no samples.
storage="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/minaura"
rm -rf "$storage"

pid=""
stop_program() {
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
}
trap stop_program EXIT

# Waits up to $2 seconds for the exact line $1 in the program's stderr, whose lines end in CR LF.
wait_for_line() {
    local line=$1 seconds=$2 i
    for ((i = 0; i < seconds * 10; ++i)); do
        tr -d '\r' <"$err" | grep -xF -- "$line" >/dev/null && return 0
        sleep 0.1
    done
    return 1
}
# Waits up to $2 seconds for a line matching the pattern $1.
wait_for_prefix() {
    local prefix=$1 seconds=$2 i
    for ((i = 0; i < seconds * 10; ++i)); do
        tr -d '\r' <"$err" | grep "^$prefix" >/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# Starts the program from its folder, as Explorer does, with the arguments after $1, and finds its
# window. The zip's first run draws with the renderer the program picks itself: OpenGL, here Mesa's
# software rasteriser, whose vsync a virtual display ignores, so it draws as fast as a core allows.
# The later runs and the installed copy of the same program test loading, opening files and
# installing; SDL's software renderer keeps them to the display's rate, at a third of the CPU time.
start_program() {
    err=$work/stderr-$1.txt
    local renderer=()
    if [ -n "$installed" ] || [ "$1" != 1 ]; then renderer=(SDL_RENDER_DRIVER=software); fi
    (cd "$folder" && exec env "${renderer[@]}" wine minaura.exe "${@:2}" 2>"$err") &
    pid=$!
    # Polled: Wine makes and drops helper windows, which can fail a search that lists them.
    window=""
    local i
    for ((i = 0; i < 120; ++i)); do
        sleep 0.5
        window=$(xdotool search --onlyvisible --name '^Minaura$' 2>/dev/null | head -n1) || true
        [ -z "$window" ] || break
    done
    [ -n "$window" ] || fail "no visible window titled Minaura within 60 s; stderr was: $(cat "$err")"
    local geometry
    geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
    [ "$geometry" = 480x700 ] || fail "the window is $geometry, expected 480x700"
    xdotool windowfocus --sync "$window"
    # The first frames build the font atlas; keys sent before the loop runs would be lost.
    sleep 2
}

# Closes the window as a user does (Alt+F4) and waits for the program to end.
close_program() {
    xdotool key --clearmodifiers alt+F4
    local i
    for ((i = 0; i < 300; ++i)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "the program did not end within 30 s of Alt+F4"
    wait "$pid" || fail "the program ended with status $?"
    pid=""
}

say "first run"
start_program 1
xdotool type --delay 100 8000
wait_for_line "Likely 2x Unknown (error 0.2%)" 20 ||
    fail "expected the line \"Likely 2x Unknown (error 0.2%)\" after typing 8000; stderr was: $(cat "$err")"
# The material field is right of the quantity, above "Add" at the bottom of the panel; a sample
# needs a real name, so the predicted "Unknown" is replaced. Enter in the field records.
xdotool mousemove --window "$window" 340 645 click 1
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 100 Quartz
xdotool key Return
wait_for_prefix "Added new sample: [0-9a-f]* 8000 2 Quartz$" 20 ||
    fail "expected \"Added new sample: <id> 8000 2 Quartz\" after naming the material; stderr was: $(cat "$err")"
close_program
[ -f "$storage/database/data.txt" ] || fail "no data.txt in the user storage after recording"

say "second run"
start_program 2
wait_for_prefix "Added new sample: [0-9a-f]* 8000 2 Quartz$" 20 ||
    fail "expected the recorded sample to be loaded at start; stderr was: $(cat "$err")"
xdotool type --delay 100 8000
wait_for_line "Likely 2x Quartz (error 0%)" 20 ||
    fail "expected \"Likely 2x Quartz (error 0%)\" from the loaded sample; stderr was: $(cat "$err")"
close_program

say "third run, opening a file with a Cyrillic name"
# Wine reads the Unix command line in the locale's encoding, so the name reaches it whole only in
# a UTF-8 locale; Windows' ANSI code page there is still 1252, which has no Cyrillic letters.
named="образец.txt"
printf '5a 6000 2 Pyrite\n' >"$work/$named"
LC_ALL=C.UTF-8 start_program 3 "$(LC_ALL=C.UTF-8 winepath -w "$work/$named")"
wait_for_prefix "Added new sample: 5a 6000 2 Pyrite$" 20 ||
    fail "expected the sample of $named imported at start; stderr was: $(cat "$err")"
close_program
say "ok"
