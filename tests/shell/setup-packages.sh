#!/usr/bin/env bash
# The set-up's package logic (missing_packages and install_packages of scripts/deps-lib.sh), run
# under the bootstrap scripts' own strict mode against stand-ins for dpkg-query and apt-get that
# play a machine's package states and record what they were asked.
# Usage: setup-packages.sh DEPS_LIB
set -u
lib=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# --- Stand-ins ------------------------------------------------------------------------------------
# $work/state holds "<status> <package>" lines (ii, iU, rc); a package not there is unknown to dpkg,
# which dpkg-query reports on standard error and with exit status 1, as on a fresh machine.
mkdir -p "$work/bin"
cat >"$work/bin/dpkg-query" <<'EOF'
#!/bin/sh
echo "dpkg-query $*" >>"$FAKE/calls.raw"
status=0
for arg in "$@"; do
    case "$arg" in -*) continue ;; esac
    line=$(awk -v p="$arg" '$2 == p { print; exit }' "$FAKE/state")
    if [ -n "$line" ]; then
        # ${db:Status-Abbrev} is three characters wide: "ii " then the separator the format adds.
        printf '%s  %s\n' "${line%% *}" "$arg"
    else
        echo "dpkg-query: no packages found matching $arg" >&2
        status=1
    fi
done
exit $status
EOF
# Records "install <packages>" or "update"; $FAKE/mode says how installing goes: ok, stale (fails
# until the index was updated) or broken (always fails, with apt's own reason).
cat >"$work/bin/apt-get" <<'EOF'
#!/bin/sh
verb="" packages=""
skip=""
for arg in "$@"; do
    if [ -n "$skip" ]; then skip=""; continue; fi
    case "$arg" in
        -o) skip=1 ;;
        -*) ;;
        *) if [ -z "$verb" ]; then verb=$arg; else packages="$packages $arg"; fi ;;
    esac
done
echo "$verb$packages" >>"$FAKE/calls"
case "$verb" in
    update) echo "Reading package lists..."; touch "$FAKE/updated"; exit 0 ;;
    install)
        mode=$(cat "$FAKE/mode")
        if [ "$mode" = broken ] || { [ "$mode" = stale ] && [ ! -e "$FAKE/updated" ]; }; then
            echo "Reading package lists..."
            for p in $packages; do echo "E: Package '$p' has no installation candidate"; done
            exit 100
        fi
        for p in $packages; do
            grep -v " $p\$" "$FAKE/state" >"$FAKE/state.new"; echo "ii $p" >>"$FAKE/state.new"
            mv "$FAKE/state.new" "$FAKE/state"
        done
        echo "Setting up $packages" ;;
esac
EOF
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*

# --- Cases ----------------------------------------------------------------------------------------
# name | installed states | packages asked for | apt mode | apt calls expected (;-separated) | exit
cases=$(cat <<'EOF'
fresh machine, nothing ever installed|                   |cmake wixl libxxhash-dev     |ok    |install cmake libxxhash-dev wixl                            |0
every state: ii, iU, rc and unknown  |ii cmake;iU wixl;rc lintian|cmake wixl lintian xvfb|ok    |install lintian wixl xvfb                                   |0
everything installed already         |ii cmake;ii xvfb    |cmake xvfb                  |ok    |                                                            |0
a package named twice                |ii cmake            |xvfb cmake xvfb             |ok    |install xvfb                                                |0
stale index: fails, update, succeeds |                    |wixl xvfb                   |stale |install wixl xvfb;update;install wixl xvfb                  |0
apt fails for good                   |ii cmake            |cmake wixl                  |broken|install wixl;update;install wixl                            |1
EOF
)

trim() { sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' <<<"$1"; }
while IFS='|' read -r name states packages mode expected status; do
    name=$(trim "$name"); states=$(trim "$states"); packages=$(trim "$packages")
    mode=$(trim "$mode"); expected=$(trim "$expected"); status=$(trim "$status")
    fake=$work/case; rm -rf "$fake"; mkdir -p "$fake/cache"
    tr ';' '\n' <<<"$states" | grep . >"$fake/state"
    echo "$mode" >"$fake/mode"; : >"$fake/calls"
    # shellcheck disable=SC2086
    FAKE=$fake MINAURA_CACHE=$fake/cache PATH="$work/bin:$PATH" LC_ALL=C bash -c '
        set -euo pipefail
        . "$0"
        step "installing build packages with apt-get"
        install_packages "$@"
        [ -z "$(missing_packages "$@")" ] || { echo "still missing: $(missing_packages "$@")" >&2; exit 3; }
        STEP=""' "$lib" $packages >"$fake/out" 2>&1
    got=$?
    calls=$(paste -sd ';' "$fake/calls")
    [ "$calls" = "$expected" ] || fail "$name: expected apt-get calls \"$expected\", got \"$calls\""
    if [ "$status" -eq 0 ]; then
        [ "$got" -eq 0 ] || fail "$name: expected success, got exit $got: $(cat "$fake/out")"
    else
        [ "$got" -ne 0 ] || fail "$name: expected a failure, got success"
        # The failure names the command and repeats apt's own reason, then the step.
        for want in "command failed (exit 100): flock" "apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends wixl" \
            "its last lines of output:" "    E: Package 'wixl' has no installation candidate" \
            "FAILED during: installing build packages with apt-get"; do
            grep -qF -- "$want" "$fake/out" || fail "$name: expected \"$want\" in the output, got: $(cat "$fake/out")"
        done
        [ "$(grep -c "command failed" "$fake/out")" -eq 1 ] \
            || fail "$name: expected the failure reported once, got: $(grep "command failed" "$fake/out")"
    fi
    echo "ran: $name"
done <<<"$cases"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "ok: the set-up's package logic"
