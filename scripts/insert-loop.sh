#!/usr/bin/env bash
# Times N single-row inserts into the stay table of a fresh demo directory, one medarok-cli process a row,
# as a program saving cards one by one would. Usage: insert-loop.sh MEDAROK_CLI [N]
set -euo pipefail
cli="$1"
rows="${2:-1000}"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
"$cli" demo "$dir/data" >/dev/null
start=$(date +%s.%N)
for ((i = 1; i <= rows; i++)); do
    "$cli" sql "$dir/data" "insert into stacion (id, tip_stac, family) values ($((100000 + i)), 1, 'Тест')" >/dev/null
done
end=$(date +%s.%N)
echo "$rows inserts: $(echo "$end - $start" | bc) s"
