#!/usr/bin/env bash
# Runs every fuzz target built in BUILD for SECONDS each, from the seeds in fuzz/corpus/common and,
# where there is one, the target's own fuzz/corpus/<target>.
# With a WORK folder, new inputs collect in WORK/<target> across runs; without one they go to a
# temporary folder that is removed. The seed corpus in the checkout is never written.
# Usage: fuzz/run.sh BUILD SECONDS [WORK]
set -euo pipefail
build=$1 seconds=$2 work=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

status=0
for bin in "$build"/fuzz/fuzz_*; do
    [ -x "$bin" ] || continue
    name=${bin##*/fuzz_}
    corpus=${work:+$work/$name}
    corpus=${corpus:-$scratch/$name}
    mkdir -p "$corpus" "$build/fuzz-artifacts"
    log=$scratch/$name.log
    seeds=("$here/corpus/common")
    [ -d "$here/corpus/$name" ] && seeds+=("$here/corpus/$name")
    # Standard error of the code under test goes nowhere; libFuzzer keeps its own report stream.
    if "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=2 -print_final_stats=1 \
        -artifact_prefix="$build/fuzz-artifacts/$name-" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "fuzz $name: ${runs:-?} executions in ${seconds} s, no findings"
    else
        status=1
        echo "fuzz $name: FINDING (input kept in $build/fuzz-artifacts/)"
        grep -v '^#\|^INFO' "$log" | head -n 60
    fi
done
exit $status
