#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
"$root/scripts/build.sh" -DMEDAROK_WERROR=$werror
cd "$root/build"
ctest --output-on-failure -j "$(nproc)"
