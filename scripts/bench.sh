#!/usr/bin/env bash
# Builds an optimised tree (Release: -O3, NDEBUG, no debug information) beside the everyday one and runs
# every benchmark; each prints its ratio to a baseline of the same run.
# Arguments name the benchmarks to run (xbase localsql archive open insert policy); none runs them all.
# MEDAROK_BENCH_DEMO=DIR (a `medarok-cli demo DIR --scale N` directory) adds the join of its stays with
# its insured persons to `localsql`.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
"$root/scripts/setup-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMEDAROK_BENCHMARKS=ON
cmake --build "$build" -j "$(nproc)" --target bench_xbase bench_localsql bench_archive bench_policy_lookup medarok-cli
wanted=("$@")
[ ${#wanted[@]} -eq 0 ] && wanted=(xbase localsql archive open insert policy)

for bench in "${wanted[@]}"; do
    echo "== $bench"
    case "$bench" in
    xbase) "$build/tests/xbase/bench_xbase" ;;
    localsql) "$build/tests/localsql/bench_localsql" ;;
    archive) "$build/tests/archive/bench_archive" ;;
    policy) "$build/tests/db/bench_policy_lookup" ;;
    open)
        # The whole opening of a directory the size of a large hospital's (2,000,000 insured persons,
        # 100,000 stays), run twice: the first run may still build indexes the demo leaves to it.
        dir="$(mktemp -d)"
        trap 'rm -rf "$dir"' EXIT
        "$build/src/cli/medarok-cli" demo "$dir/data" --scale 1000 >/dev/null
        "$build/src/cli/medarok-cli" open "$dir/data" >/dev/null
        "$build/src/cli/medarok-cli" open "$dir/data"
        ;;
    insert) "$root/scripts/insert-loop.sh" "$build/src/cli/medarok-cli" 1000 ;;
    *)
        echo "unknown benchmark: $bench (xbase, localsql, archive, open, insert, policy)" >&2
        exit 2
        ;;
    esac
done
