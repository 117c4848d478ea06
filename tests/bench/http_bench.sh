#!/usr/bin/env bash
# A 200 MiB download over loopback from the test server, streamed to a file by our HTTP client
# and by `curl -o` in the same run. Targets: at least 70 % of curl's speed, peak memory < 32 MiB.
# Usage: tests/bench/http_bench.sh [build folder]   (needs http_bench_download and virovudized-test-server built)
set -euo pipefail
build=${1:-build}
server_program=$build/tests/server/virovudized-test-server
download_program=$build/tests/http/http_bench_download
size_mib=200
rounds=3

work=$(mktemp -d)
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

head -c $((size_mib * 1024 * 1024)) /dev/urandom > "$work/pack.zip"
"$server_program" --file /pack.zip="$work/pack.zip" > "$work/server.out" 2>/dev/null &
server_pid=$!
for _ in $(seq 100); do grep -q '^listening on ' "$work/server.out" && break; sleep 0.05; done
url="$(sed -n 's/^listening on //p' "$work/server.out")/pack.zip"

seconds() { date +%s.%N; }
best_curl=999999 best_ours=999999 peak_kib=0
for round in $(seq $rounds); do
  start=$(seconds); curl -s -o "$work/by_curl" "$url"; end=$(seconds)
  best_curl=$(echo "t=$end - $start; if (t < $best_curl) t else $best_curl" | bc -l)
  start=$(seconds); kib=$("$download_program" "$url" "$work/by_ours"); end=$(seconds)
  best_ours=$(echo "t=$end - $start; if (t < $best_ours) t else $best_ours" | bc -l)
  (( kib > peak_kib )) && peak_kib=$kib
  cmp -s "$work/pack.zip" "$work/by_ours" || { echo "round $round: downloaded file differs"; exit 1; }
done

curl_speed=$(echo "$size_mib / $best_curl" | bc -l)
our_speed=$(echo "$size_mib / $best_ours" | bc -l)
ratio=$(echo "100 * $our_speed / $curl_speed" | bc -l)
printf 'curl -o:  %8.1f MiB/s (best of %d)\n' "$curl_speed" $rounds
printf 'ours:     %8.1f MiB/s (best of %d), %.0f %% of curl\n' "$our_speed" $rounds "$ratio"
printf 'peak RSS: %8.1f MiB\n' "$(echo "$peak_kib / 1024" | bc -l)"
ok=1
(( $(echo "$ratio >= 70" | bc -l) )) || { echo "below 70 % of curl's speed"; ok=0; }
(( peak_kib < 32 * 1024 )) || { echo "peak memory not below 32 MiB"; ok=0; }
(( ok ))
