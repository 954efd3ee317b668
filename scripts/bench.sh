#!/usr/bin/env bash
# Builds an optimised tree (Release: -O3, NDEBUG, no debug information) beside the everyday one and runs
# every benchmark; each prints its ratio to a baseline of the same run.
# Arguments name the benchmarks to run (xbase localsql archive export open insert policy registry insured); none runs them all.
# MEDAROK_BENCH_DEMO=DIR (a `medarok-cli demo DIR --scale N` directory) adds the join of its stays with
# its insured persons to `localsql`.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
"$root/scripts/setup-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMEDAROK_BENCHMARKS=ON
cmake --build "$build" -j "$(nproc)" --target bench_xbase bench_localsql bench_archive bench_export bench_policy_lookup bench_registry bench_insured_grid medarok-cli
wanted=("$@")
[ ${#wanted[@]} -eq 0 ] && wanted=(xbase localsql archive export open insert policy registry insured)

for bench in "${wanted[@]}"; do
    echo "== $bench"
    case "$bench" in
    xbase) "$build/tests/xbase/bench_xbase" ;;
    localsql) "$build/tests/localsql/bench_localsql" ;;
    archive) "$build/tests/archive/bench_archive" ;;
    export) "$build/tests/exchange/bench_export" ;;
    policy) "$build/tests/db/bench_policy_lookup" ;;
    registry) "$build/tests/registry/bench_registry" ;;
    insured)
        # The base of 3,000,000 persons is written on the first run; MEDAROK_BENCH_INSURED_DIR=DIR keeps it there.
        base="${MEDAROK_BENCH_INSURED_DIR:-}"
        if [ -z "$base" ]; then
            base="$(mktemp -d)"
            trap 'rm -rf "$base"' EXIT
        fi
        "$build/tests/refs/bench_insured_grid" "$base"
        ;;
    open)
        # The whole opening of a directory the size of a large hospital's (scale 1000: 2,000,000 insured persons,
        # 100,000 stays) against that of a small one (scale 100), each opened twice: the first run may still build
        # indexes the demo leaves to it. MEDAROK_BENCH_OPEN_DIR=DIR keeps the demo directories there (scale100/,
        # scale1000/) for later runs: making the large one takes a while.
        keep="${MEDAROK_BENCH_OPEN_DIR:-}"
        if [ -z "$keep" ]; then
            keep="$(mktemp -d)"
            trap 'rm -rf "$keep"' EXIT
        fi
        declare -A took
        for scale in 100 1000; do
            dir="$keep/scale$scale"
            [ -d "$dir" ] || "$build/src/cli/medarok-cli" demo "$dir" --scale "$scale" >/dev/null
            "$build/src/cli/medarok-cli" open "$dir" >/dev/null
            start=$(date +%s%N)
            "$build/src/cli/medarok-cli" open "$dir" >/dev/null
            took[$scale]=$(( ($(date +%s%N) - start) / 1000000 ))
            echo "open of a scale-$scale directory: ${took[$scale]} ms"
        done
        awk -v large="${took[1000]}" -v small="${took[100]}" \
            'BEGIN { printf "scale 1000 / scale 100: %.2fx (target: under 1000 ms and at most 15x)\n", large / small }'
        ;;
    insert) "$root/scripts/insert-loop.sh" "$build/src/cli/medarok-cli" 1000 ;;
    *)
        echo "unknown benchmark: $bench (xbase, localsql, archive, export, open, insert, policy, registry, insured)" >&2
        exit 2
        ;;
    esac
done
