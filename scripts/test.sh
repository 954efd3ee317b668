#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
flags=(-DMEDAROK_WERROR=OFF)
# CI builds once from nothing on two cores: warnings fail it, and without debug information the build and the
# links of the test programs take far less time.
[ "${CI:-}" = "true" ] && flags=(-DMEDAROK_WERROR=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"
                                 "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG")
"$root/scripts/build.sh" "${flags[@]}"
cd "$root/build"
ctest --output-on-failure -j "$(nproc)"
