#!/bin/sh
# Runs a Windows test program under Wine, or a command that starts one, in its own copy of a
# throwaway Wine prefix inside the build folder (made on first use) and on a virtual X display of
# its own (:80 to :89), so runs can go side by side. Wine and the display are stopped and the copy
# removed when it ends; the exit status is that of the program or command.
#   wine-run.sh --prefix DIR program.exe [args...]
#   wine-run.sh --prefix DIR --command command [args...]   (WINEPREFIX and DISPLAY set for it)
#   wine-run.sh --prefix DIR --prepare                      (only makes the prefix)
set -eu

[ "${1:-}" = --prefix ] && [ $# -ge 3 ] || { echo "usage: $0 --prefix DIR [--command] program [args...] | --prefix DIR --prepare" >&2; exit 2; }
prefix=$2
shift 2
case $prefix in /*) ;; *) prefix=$PWD/$prefix ;; esac

export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko: nothing under test uses .NET or HTML, and Wine would offer to download them.
# No menu builder: it turns the installer's Start menu shortcut into a desktop menu entry and icons
# in the real home folder, and costs 0.7 s of CPU time at each start.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# The tests clear the program's user storage only where this says the prefix is a throwaway one.
export MINAURA_THROWAWAY_WINEPREFIX=1

# The prefix is made once per build folder; the lock keeps two first runs from both making it.
mkdir -p "$(dirname "$prefix")"
(
    flock 9
    if [ ! -f "$prefix/.minaura-ready" ]; then
        rm -rf "$prefix"
        echo "wine-run: making the Wine prefix $prefix" >&2
        DISPLAY= wineboot --init >/dev/null 2>&1
        wineserver --wait
        # Wine links Desktop, Documents and the like to the home folder; plain folders keep whatever
        # a test saves there inside the throwaway prefix. Later starts leave them as they are.
        for folder in "$prefix"/drive_c/users/*/*; do
            if [ -L "$folder" ]; then rm "$folder" && mkdir "$folder"; fi
        done
        touch "$prefix/.minaura-ready"
    fi
) 9>"$prefix.lock"
[ "$1" != --prepare ] || exit 0

# Each run's own copy: every test clears the program's user storage, and the end of one run stops
# its Wine server, which must not stop another run's.
own_prefix=$(mktemp -d "$prefix-run.XXXXXX")
cp -a "$prefix/." "$own_prefix/"
export WINEPREFIX="$own_prefix"

# A display of its own among :80 to :89, so parallel runs and other users of X do not meet.
xvfb_pid=""
display=""
stop() {
    wineserver --kill 2>/dev/null || true
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    [ -z "${ready_file:-}" ] || rm -f "$ready_file"
    rm -rf "$own_prefix"
}
trap stop EXIT
trap 'exit 130' INT TERM HUP
ready_file=$(mktemp)
for n in 80 81 82 83 84 85 86 87 88 89; do
    [ -e "/tmp/.X$n-lock" ] && continue
    : >"$ready_file"
    Xvfb ":$n" -nolisten tcp -screen 0 1280x1024x24 -displayfd 3 3>"$ready_file" >/dev/null 2>&1 &
    xvfb_pid=$!
    # Xvfb writes the display number once it accepts clients, or ends if the number is taken.
    tries=0
    while [ ! -s "$ready_file" ] && kill -0 "$xvfb_pid" 2>/dev/null && [ $tries -lt 200 ]; do
        sleep 0.05
        tries=$((tries + 1))
    done
    if [ -s "$ready_file" ]; then
        display=":$n"
        break
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
done
[ -n "$display" ] || { echo "wine-run: no free X display among :80 to :89" >&2; exit 1; }
export DISPLAY="$display"

status=0
if [ "$1" = --command ]; then
    shift
    "$@" || status=$?
else
    wine "$@" || status=$?
fi
exit $status
