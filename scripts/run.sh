#!/usr/bin/env bash
# Builds the program and starts it on the demo data directory (made on first use), or on DIR if given.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh"
data="${1:-$root/build/demo-data}"
if [ ! -f "$data/Init.dbf" ] && "$root/build/src/cli/medarok-cli" --help 2>/dev/null | grep -q '^  demo '; then
    "$root/build/src/cli/medarok-cli" demo "$data"
fi
mkdir -p "$data"
cd "$data"
exec "$root/build/src/app/medarok"
