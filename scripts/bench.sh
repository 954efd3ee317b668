#!/usr/bin/env bash
# Builds an optimised tree and runs every benchmark; each prints its ratio to a baseline of the same run.
# Arguments name the benchmarks to run (xbase localsql archive open policy); none runs them all.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh" -DMEDAROK_BENCHMARKS=ON
build="$root/build"
wanted=("$@")
[ ${#wanted[@]} -eq 0 ] && wanted=(xbase localsql archive open policy)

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
    *)
        echo "unknown benchmark: $bench (xbase, localsql, archive, open, policy)" >&2
        exit 2
        ;;
    esac
done
