#!/usr/bin/env bash
# Tries the README's set-up where nothing of it was ever installed: a minimal Debian of this
# machine's own suite, made with debootstrap from this machine's apt sources, in which a clean clone
# of HEAD runs `make run` as root until its window shows, then `make test`; the Debian package made
# there is then installed with apt into a second, untouched minimal root and started. Each phase's
# wall and CPU time is printed. The minimal root is kept as a tarball in the dependency cache, so a
# second run starts in seconds. Needs root (debootstrap, chroot, mounts in a private namespace).
# Usage: scripts/fresh-check.sh
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
REPO=$(cd "$HERE/.." && pwd)
. "$HERE/deps-lib.sh"

[ "$(id -u)" -eq 0 ] || { say "fresh-check needs root (debootstrap and chroot)"; exit 1; }

# --- What the check itself needs on this machine -------------------------------------------------
step "installing debootstrap and the X tools the check watches the windows with"
install_packages debootstrap xvfb xdotool imagemagick

. /etc/os-release
SUITE=${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}
ARCH=$(dpkg --print-architecture)
MIRROR=$(find_mirror) || { say "no Debian mirror found in the apt sources"; exit 1; }
TARBALL=$CACHE_ROOT/fresh-root-$SUITE-$ARCH.tar.gz
WORK=$CACHE_ROOT/fresh-check
# Only this script's namespace ever sees the roots' mounts, so removing them never reaches the host.
rm -rf "$WORK"
mkdir -p "$WORK"

pids=""
cleanup() {
    local pid
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$WORK/root" "$WORK/installed"
}
trap 'rc=$?; cleanup; [ $rc -ne 0 ] && say "FAILED during: ${STEP:-start} (exit $rc)"' EXIT

# Runs "name command..." and prints its wall and CPU time (the command's children included).
timed() {
    local name=$1 start end before after; shift
    start=$(date +%s.%N)
    before=$(cpu_seconds)
    "$@"
    end=$(date +%s.%N)
    after=$(cpu_seconds)
    printf 'fresh-check: %-34s wall %7.1f s   cpu %7.1f s\n' "$name" "$(minus "$end" "$start")" \
        "$(minus "$after" "$before")" | tee -a "$WORK/times" >&2
}
minus() { awk -v a="$1" -v b="$2" 'BEGIN { print a - b }'; }
# User and system time of this shell's finished children, in seconds.
cpu_seconds() {
    awk -v hz="$(getconf CLK_TCK)" '{ print ($16 + $17) / hz }' /proc/$$/stat
}

# --- The minimal root, made once ------------------------------------------------------------------
make_tarball() {
    local fresh=$WORK/debootstrap
    rm -rf "$fresh"
    shown --quiet debootstrap --variant=minbase "$SUITE" "$fresh" "$MIRROR"
    tar -C "$fresh" -czf "$TARBALL.part" .
    mv "$TARBALL.part" "$TARBALL"
    rm -rf "$fresh"
}
if [ ! -f "$TARBALL" ]; then
    step "making a minimal $SUITE root with debootstrap from $MIRROR"
    timed "minimal root (debootstrap)" make_tarball
fi

# Unpacks the minimal root into $1 and gives it this machine's apt sources, keys and settings and
# its name server; services never start inside.
unpack_root() {
    local root=$1 file
    mkdir -p "$root"
    tar -C "$root" -xzf "$TARBALL"
    rm -f "$root/etc/apt/sources.list"
    [ -f /etc/apt/sources.list ] && cp /etc/apt/sources.list "$root/etc/apt/"
    for file in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] && cp "$file" "$root/etc/apt/sources.list.d/"
    done
    cp -a /etc/apt/apt.conf.d/. "$root/etc/apt/apt.conf.d/"
    for file in /usr/share/keyrings /etc/apt/trusted.gpg.d /etc/apt/keyrings; do
        [ -d "$file" ] && mkdir -p "$root$file" && cp -an "$file/." "$root$file/"
    done
    cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
    printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
    chmod +x "$root/usr/sbin/policy-rc.d"
}

# The home of the root user of the minimal root $1, where the clone lives as a newcomer's would.
root_home() { awk -F: '$1 == "root" { print $6 }' "$1/etc/passwd"; }

# Runs a shell command as root inside the root $1 with DISPLAY set, in a mount namespace of its own
# holding /proc, /sys and /dev.
in_root() {
    local root=$1; shift
    ROOT_HOME=$(root_home "$root") unshare --mount --propagation private bash -c '
        set -e
        root=$1; shift
        mount -t proc proc "$root/proc"
        mount --rbind /sys "$root/sys"
        mount --rbind /dev "$root/dev"
        exec chroot "$root" /usr/bin/env -i HOME="$ROOT_HOME" PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            TERM=dumb LANG=C.UTF-8 DISPLAY="$DISPLAY" /bin/bash -c "$1"' in_root "$root" "$1"
}

# An X server for the windows of both roots: the roots reach it through its abstract socket, which
# a chroot shares with this machine.
display=""
for n in 90 91 92 93 94 95 96 97 98 99; do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    xvfb=$!
    sleep 1
    if kill -0 "$xvfb" 2>/dev/null && DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1; then
        pids="$pids $xvfb"; display=":$n"; break
    fi
    kill "$xvfb" 2>/dev/null || true
done
[ -n "$display" ] || { say "no free X display among :90 to :99"; exit 1; }
export DISPLAY=$display

# Waits for a visible "Minaura" window while the job $1 lives, saves a screenshot as $2, asks the
# program to quit and waits for the job; false when no window came or the job failed.
window_then_quit() {
    local job=$1 shot=$2 window="" status=0
    while kill -0 "$job" 2>/dev/null; do
        window=$(xdotool search --limit 1 --onlyvisible --name '^Minaura$' 2>/dev/null || true)
        [ -n "$window" ] && break
        sleep 1
    done
    [ -n "$window" ] || { wait "$job" || true; say "no Minaura window appeared"; return 1; }
    WINDOW_SHOWN=$(date +%s.%N)
    sleep 2
    import -window root "$shot"
    say "window shown; screenshot in $shot"
    # The program quits cleanly on SIGTERM, as on a close.
    kill -TERM "$(xdotool getwindowpid "$window")"
    wait "$job" || status=$?
    [ "$status" -eq 0 ] || say "the job ended with $status"
    return "$status"
}

# --- The README's set-up, from a clean clone of HEAD -----------------------------------------------
step "unpacking the minimal root and cloning HEAD into it"
ROOT=$WORK/root
unpack_root "$ROOT"
CLONE=$ROOT$(root_home "$ROOT")/minaura
git clone -q --no-local "$REPO" "$CLONE"
git -C "$CLONE" checkout -q --detach "$(git -C "$REPO" rev-parse HEAD)"
say "checked out $(git -C "$REPO" rev-parse --short HEAD)"

step "installing git and make, as the README asks first"
timed "apt-get install git make" \
    shown --quiet in_root "$ROOT" 'apt-get update -q && apt-get install -y -q git make'

step "make run (until the window shows)"
make_run() {
    in_root "$ROOT" 'cd ~/minaura && make run' >"$WORK/make-run.log" 2>&1 &
    local job=$! start
    start=$(date +%s.%N)
    window_then_quit "$job" "$WORK/make-run.png" || { tail -n 40 "$WORK/make-run.log" >&2; return 1; }
    printf 'fresh-check: %-34s wall %7.1f s\n' "make run: window shown after" \
        "$(minus "$WINDOW_SHOWN" "$start")" | tee -a "$WORK/times" >&2
}
timed "make run (to the window, closed)" make_run

step "make test"
make_test() {
    in_root "$ROOT" 'cd ~/minaura && make test' >"$WORK/make-test.log" 2>&1 \
        || { tail -n 60 "$WORK/make-test.log" >&2; return 1; }
    grep -E 'tests passed|fuzz|Total Test time' "$WORK/make-test.log" >&2 || true
}
timed "make test" make_test

step "make deb"
timed "make deb" shown --quiet in_root "$ROOT" 'cd ~/minaura && make deb'
cp "$CLONE"/build/minaura_*.deb "$WORK/"
package=$(basename "$(ls "$WORK"/minaura_*.deb)")

# --- The package on a machine that has nothing else --------------------------------------------
# Without recommended packages, so its Depends alone must bring what the program opens at run time.
step "installing $package into an untouched minimal root"
INSTALLED=$WORK/installed
unpack_root "$INSTALLED"
cp "$WORK/$package" "$INSTALLED/tmp/"
timed "apt-get install the package" shown --quiet in_root "$INSTALLED" \
    "apt-get update -q && apt-get install -y -q --no-install-recommends /tmp/$package"

step "starting the installed program"
run_installed() {
    in_root "$INSTALLED" 'export XDG_DATA_HOME=/tmp/data XDG_CONFIG_HOME=/tmp/config XDG_RUNTIME_DIR=/tmp/run
        mkdir -p /tmp/run && chmod 700 /tmp/run && cd / && exec minaura' >"$WORK/installed.log" 2>&1 &
    window_then_quit $! "$WORK/installed.png" || { cat "$WORK/installed.log" >&2; return 1; }
}
timed "installed program (to the window)" run_installed

STEP=""
say "passed; times:"
cat "$WORK/times" >&2
