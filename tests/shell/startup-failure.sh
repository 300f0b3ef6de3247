#!/bin/sh
# A video subsystem that cannot start must give one clear line and a non-zero exit, not a crash.
# Usage: startup-failure.sh [launcher...] program
storage=$(mktemp -d)
trap 'rm -rf "$storage"' EXIT
output=$(SDL_VIDEO_DRIVER=no-such-driver XDG_DATA_HOME="$storage" "$@" 2>&1)
status=$?
if [ "$status" -ne 1 ]; then
    echo "expected exit status 1, got $status; output was:"; echo "$output"; exit 1
fi
case "$output" in
    "Couldn't initialize SDL: "?*) ;;
    *) echo "expected one line \"Couldn't initialize SDL: <reason>\", got:"; echo "$output"; exit 1 ;;
esac
if [ "$(printf '%s\n' "$output" | wc -l)" -ne 1 ]; then
    echo "expected exactly one line, got:"; echo "$output"; exit 1
fi
echo "ok: $output"
