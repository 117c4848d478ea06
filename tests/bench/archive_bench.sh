#!/usr/bin/env bash
# Unpacking and full-copy speed against unzip and cp, and peak memory while unpacking a 1 GiB entry.
# Usage: tests/bench/archive_bench.sh [build folder]   (not run by CTest)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target archive_bench_driver -j4 >/dev/null
driver=$build/tests/download/archive_bench_driver

work=$(mktemp -d "${TMPDIR:-/tmp}/archive-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"

now() { date +%s.%N; }
best_of_3() {  # prints the best wall time of three runs of "$@" (each run after the cleanup in $cleanup)
  local best=""
  for _ in 1 2 3; do
    eval "$cleanup"
    local start end
    start=$(now); "$@" >/dev/null; end=$(now)
    best=$(python3 -c "t=$end-$start; b='$best'; print(min(t, float(b)) if b else t)")
  done
  echo "$best"
}
ratio() { python3 -c "print(f'{100*$1/$2:.0f} %')"; }

echo "Building the pack (about 3000 deflate files, about 300 MiB)..."
python3 - "$work/pack" <<'PY'
import os, random, sys
root = os.path.join(sys.argv[1], "zozevozezad-client")
words = b"block stone entity chunk render texture sound model forge mod config asset ".split()
rng = random.Random(7)
for i in range(3000):
    folder = os.path.join(root, ["mods", "assets", "libraries", "versions", "config"][i % 5], f"group{i % 40}")
    os.makedirs(folder, exist_ok=True)
    size = rng.randint(60_000, 150_000)
    text = b" ".join(rng.choice(words) for _ in range(size // 12))
    with open(os.path.join(folder, f"file{i}.bin"), "wb") as f:
        f.write(text[: size // 2] + os.urandom(size // 2))
PY
(cd "$work/pack" && zip -q -r -6 "$work/pack.zip" zozevozezad-client)
echo "pack: $(du -sm "$work/pack" | cut -f1) MiB in $(find "$work/pack" -type f | wc -l) files, archive $(du -m "$work/pack.zip" | cut -f1) MiB"

cleanup='rm -rf "$work/unzipped" "$TMPDIR"/.tmp*'
unzip_time=$(best_of_3 unzip -q "$work/pack.zip" -d "$work/unzipped")
ours_time=$(best_of_3 "$driver" unpack "$work/pack.zip")
echo "unpack: unzip -q ${unzip_time}s, unpack_client ${ours_time}s -> $(ratio "$unzip_time" "$ours_time") of unzip's speed (target >= 90 %)"

rm -rf "$work/unzipped" && unzip -q "$work/pack.zip" -d "$work/unzipped"
source=$work/unzipped/zozevozezad-client
cp -a "$source" "$work/pristine"
# full_copy moves what it can out of its source, so each run starts from a fresh one.
cleanup='rm -rf "$work/copy" "$source" && cp -a "$work/pristine" "$source"'
cp_time=$(best_of_3 cp -r "$source" "$work/copy")
full_time=$(best_of_3 "$driver" copy "$source" "$work/copy")
echo "copy: cp -r ${cp_time}s, full_copy ${full_time}s -> $(ratio "$cp_time" "$full_time") of cp's speed (target >= 90 %)"
rm -rf "$work/copy" "$work/unzipped" "$work/pristine" "$work/pack" "$work/pack.zip"

echo "Building an archive with one 1 GiB entry..."
python3 - "$work/big.zip" <<'PY'
import sys, zipfile
block = bytes(range(256)) * 4096
with zipfile.ZipFile(sys.argv[1], "w", compression=zipfile.ZIP_DEFLATED) as z, z.open("zozevozezad-client/big.bin", "w") as e:
    for _ in range(1024):
        e.write(block)
PY
peak=$("$driver" unpack "$work/big.zip" | sed -n 's/^peak_rss_kib //p')
echo "1 GiB entry: peak resident memory $((peak / 1024)) MiB (${peak} KiB; target < 16 MiB)"
