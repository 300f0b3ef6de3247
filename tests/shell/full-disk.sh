#!/bin/sh
# Plays the program on a really full file system (a small tmpfs in a private mount namespace): a
# sample recorded when data.txt cannot be saved must survive closing the window, kept in its own
# file while a little room is left, and be in data.txt after the next start once there is room.
# Usage: full-disk.sh PROGRAM
program=$1

fail() { echo "FAIL: $*"; exit 1; }
skip() { echo "skipped: $*"; exit 0; }

# Mounting needs root and a mount namespace of our own, which containers often refuse.
if [ -z "$MINAURA_FULL_DISK_NAMESPACE" ]; then
    [ "$(id -u)" -eq 0 ] || skip "mounting a tmpfs needs root"
    unshare --mount --propagation private true 2>/dev/null || skip "unshare --mount is not permitted here"
    MINAURA_FULL_DISK_NAMESPACE=1 exec unshare --mount --propagation private sh "$0" "$@"
fi

[ -x "$program" ] || fail "expected the program as the argument, got \"$program\""
for tool in Xvfb xdotool dd truncate; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing; scripts/bootstrap-deps.sh installs it"
done

work=$(mktemp -d)
pids=""
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null; done
    umount "$work/data" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Everything per-user lives in the temporary folder; the data folder is the small tmpfs.
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/home/config
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
mount -t tmpfs -o size=512k,mode=700 minaura-full-disk "$XDG_DATA_HOME" 2>"$work/mount.log" \
    || skip "mounting a tmpfs failed: $(cat "$work/mount.log")"
folder=$XDG_DATA_HOME/minaura/database
mkdir -p "$folder"

# A data.txt of about 100 KiB: saving it again needs far more room than a file of one sample, so
# a little room left before closing lets the kept file be written while data.txt still fails.
awk 'BEGIN { for (i = 0; i < 4000; i++) printf "%x %d %d Granite\n", 4096 + i, 1000 + i % 5000, 1 + i % 3 }' \
    >"$folder/data.txt"
cp "$folder/data.txt" "$work/data-before.txt"

# Sanitizer builds: libraries outside the project (D-Bus, X11) keep allocations at exit.
export ASAN_OPTIONS=detect_leaks=0
. "$(dirname "$0")/xvfb-display.sh"
start_display 1280x1024 || fail "no free X display among :70 to :79"

lines() { grep -c "$1" "$work/program.log"; }
# Waits up to 30 s for at least $2 lines matching $1 in the program's output.
waitLines() {
    for _ in $(seq 1 150); do
        [ "$(lines "$1")" -ge "$2" ] && return 0
        sleep 0.2
    done
    cat "$work/program.log"
    fail "expected $2 lines matching \"$1\" in the program's output within 30 s, got $(lines "$1")"
}
keptFiles() { find "$folder" -name 'data.txt.unsaved-*'; }

start_program

# Filling the file system only now, with the window up, leaves no room for any save.
dd if=/dev/zero of="$XDG_DATA_HOME/filler" bs=4k >"$work/dd.log" 2>&1 \
    && fail "dd should have run out of room on the 512 KiB tmpfs: $(cat "$work/dd.log")"
grep -q 'No space left' "$work/dd.log" || fail "dd should have stopped for lack of room, said: $(cat "$work/dd.log")"

# Typed as a person would: the value, Return to the material field with its text selected, the
# name, Return to record. Each step waits a moment so the field has its focus. Without a window
# manager, focusing is the way to get the keys.
xdotool windowfocus --sync "$window" || fail "could not focus the window"
xdotool type --delay 50 8000
sleep 0.5
xdotool key Return
sleep 0.5
xdotool type --delay 50 Quartz
sleep 0.5
xdotool key Return
waitLines 'Added new sample: .* 8000 [0-9]* Quartz$' 1
sample=$(sed -n 's/.*Added new sample: \(.* 8000 [0-9]* Quartz\)$/\1/p' "$work/program.log" | head -n 1)
waitLines 'Failed to write to user storage' 1
waitLines 'Unable to keep the unsaved samples' 1
grep 'Failed to write to user storage' "$work/program.log" | grep -qi 'space' \
    || fail "the save should fail for lack of space, said: $(grep 'Failed to write' "$work/program.log")"

# Closing with no room at all: one more save and keep, both failing, and the window asks instead.
kill -TERM "$programPid"
waitLines 'Failed to write to user storage' 2
waitLines 'Unable to keep the unsaved samples' 2
# Room for a file of one sample, far too little for data.txt.
truncate -s -16k "$XDG_DATA_HOME/filler" || fail "could not shrink the filler"
kill -0 "$programPid" 2>/dev/null \
    || { cat "$work/program.log"; fail "with nothing saved or kept the window should stay open, but the program ended"; }
[ -z "$(keptFiles)" ] || fail "no kept file could be written on the full disk, found: $(keptFiles)"

# Closing again: data.txt still does not fit, the kept file does, so the program ends.
kill -TERM "$programPid"
wait_exit "SIGTERM with room for the kept file"
[ "$(lines 'Failed to write to user storage')" -ge 3 ] \
    || { cat "$work/program.log"; fail "closing should have tried to save data.txt once more"; }
cmp -s "$folder/data.txt" "$work/data-before.txt" || fail "data.txt should be unchanged after the failed saves"
kept=$(keptFiles)
[ "$(echo "$kept" | grep -c .)" -eq 1 ] || fail "expected one data.txt.unsaved-* file beside data.txt, found: \"$kept\""
case "$(basename "$kept")" in
    data.txt.unsaved-[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]) ;;
    *) fail "the kept file should be named data.txt.unsaved-<16 hex digits>, got $(basename "$kept")" ;;
esac
[ "$(cat "$kept")" = "$sample" ] || fail "the kept file should hold \"$sample\", held \"$(cat "$kept")\""

# With room again, the next start takes the sample in, saves it and removes the kept file.
rm -f "$XDG_DATA_HOME/filler"
: >"$work/program.log"
start_program
for _ in $(seq 1 150); do
    grep -qxF "$sample" "$folder/data.txt" && [ -z "$(keptFiles)" ] && break
    sleep 0.2
done
grep -qxF "$sample" "$folder/data.txt" || { cat "$work/program.log"; fail "data.txt should hold \"$sample\" after the next start"; }
[ -z "$(keptFiles)" ] || fail "the kept file should be gone once its sample is saved, found: $(keptFiles)"
[ "$(wc -l <"$folder/data.txt")" -eq 4001 ] \
    || fail "data.txt should hold the 4000 earlier samples and the kept one, held $(wc -l <"$folder/data.txt") lines"
kill -TERM "$programPid"
wait_exit "SIGTERM after the sample was saved"

echo "ok: save failed on the full tmpfs, the window asked with nothing kept, closed once \"$sample\" was kept, the next start saved it"
