#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while.
#   scripts/fuzz.sh [seconds per target, default 300] [target names...]
# Environment: TRESVAN_FUZZ_DIR (build folder, default build-fuzz), FUZZ_PARALLEL (targets
# run side by side, one core each; default 1, at most the machine's cores).
# Inputs that crash are copied into fuzz/corpus/<target>/ as regression inputs for the replay
# tests; new coverage stays in the build folder's working corpus.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-300}
shift || true
dir=${TRESVAN_FUZZ_DIR:-$top/build-fuzz}
parallel=${FUZZ_PARALLEL:-1}
[ "$parallel" -gt "$(nproc)" ] && parallel=$(nproc)

"$top/scripts/deps.sh" fuzz
CC=clang CXX=clang++ cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTRESVAN_FUZZ=ON -DTRESVAN_BUILD_UI=ON -DTRESVAN_BUILD_TESTS=OFF >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for src in "$top"/fuzz/fuzz_*.cpp "$top"/fuzz/core/fuzz_*.cpp; do
        name=$(basename "$src" .cpp)
        targets+=("${name#fuzz_}")
    done
fi
cmake --build "$dir" -j6 --target "${targets[@]/#/fuzz_}"

run_one() {
    local t=$1
    local seeds="$top/fuzz/corpus/$t" work="$dir/fuzz/corpus/$t" artifacts="$dir/fuzz/artifacts/$t"
    mkdir -p "$seeds" "$work" "$artifacts"
    local dict=()
    [ -f "$top/fuzz/$t.dict" ] && dict=(-dict="$top/fuzz/$t.dict")
    echo "== fuzz_$t for ${seconds}s"
    local rc=0
    "$dir/fuzz/fuzz_$t" "$work" "$seeds" "${dict[@]}" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" \
        >"$dir/fuzz/$t.log" 2>&1 || rc=$?
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$dir/fuzz/$t.log" | sed "s/^/fuzz_$t /" || true
    local found=0
    for f in "$artifacts"/crash-* "$artifacts"/timeout-* "$artifacts"/oom-* "$artifacts"/leak-*; do
        [ -e "$f" ] || continue
        cp -n "$f" "$seeds/"
        rm -f "$f" # kept: a later run reports only what it finds itself
        echo "fuzz_$t: kept $(basename "$f") in fuzz/corpus/$t/ (log: $dir/fuzz/$t.log)"
        found=1
    done
    [ $rc -eq 0 ] && [ $found -eq 0 ]
}

status=0
pids=()
for t in "${targets[@]}"; do
    run_one "$t" &
    pids+=($!)
    if [ ${#pids[@]} -ge "$parallel" ]; then
        wait "${pids[0]}" || status=1
        pids=("${pids[@]:1}")
    fi
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status
