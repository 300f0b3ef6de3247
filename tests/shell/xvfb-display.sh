# Sourced by the shell tests: start_display starts Xvfb on a free display among :70 to :79 with the
# screen size given ("1280x1600"), adds its process to $pids for the caller's cleanup, sets DISPLAY
# and returns non-zero when no display was free. Logs go to $work/xvfb.log. start_program starts
# the program under test on it, and wait_exit waits for it to end cleanly.
start_display() {
    display=""
    for n in 70 71 72 73 74 75 76 77 78 79; do
        [ -e "/tmp/.X$n-lock" ] && continue
        # No reset when the last client leaves: the check below is a client, and a program that
        # connects while the server resets itself can find no display ("No available video device").
        Xvfb ":$n" -screen 0 "${1}x24" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
        xvfb=$!
        # Another test (of this suite or of another run on the machine) may take the same number at
        # the same moment, and its display answers too: the display is ours only once the lock file
        # holds our server's process id, which a busy machine can take seconds to get to.
        for _ in $(seq 1 30); do
            kill -0 "$xvfb" 2>/dev/null || break
            if [ "$(tr -d ' \n' 2>/dev/null <"/tmp/.X$n-lock")" = "$xvfb" ] \
                && DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1; then
                display=":$n"
                break
            fi
            sleep 0.2
        done
        if [ -n "$display" ]; then
            pids="$pids $xvfb"
            break
        fi
        kill "$xvfb" 2>/dev/null
    done
    [ -n "$display" ] || return 1
    export DISPLAY=$display
}

# Starts $program from / with its output in $work/program.log, adds it to $pids, and sets
# programPid and window (its visible "Minaura" window); fails when no window comes within 20 s.
start_program() {
    (cd / && exec "$program") >"$work/program.log" 2>&1 &
    programPid=$!
    pids="$pids $programPid"
    window=""
    for _ in $(seq 1 100); do
        window=$(xdotool search --limit 1 --onlyvisible --pid "$programPid" --name '^Minaura$' 2>/dev/null)
        [ -n "$window" ] && break
        kill -0 "$programPid" 2>/dev/null || break
        sleep 0.2
    done
    [ -n "$window" ] || { cat "$work/program.log"; fail "no Minaura window appeared within 20 seconds"; }
}

# Waits up to 20 s for the program started by start_program to end after $1 (what asked it to),
# and fails unless it ended with status 0.
wait_exit() {
    for _ in $(seq 1 100); do
        kill -0 "$programPid" 2>/dev/null || break
        sleep 0.2
    done
    if kill -0 "$programPid" 2>/dev/null; then
        cat "$work/program.log"; kill "$programPid"; fail "the program did not stop within 20 s of $1"
    fi
    wait "$programPid"; status=$?
    [ "$status" -eq 0 ] || { cat "$work/program.log"; fail "the program exited with $status after $1"; }
}
