#!/usr/bin/env bash
# Unpacking and full-copy speed against unzip and cp, and peak memory while unpacking a 1 GiB entry.
# Usage: tests/bench/archive_bench.sh [build folder]   (not run by CTest)
# Unpacking runs on every core; the same pack is also unpacked on two cores only (taskset).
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
driver_best_of_3() {  # like best_of_3 for the driver, from the time it reports (unpacking only, not loading the archive)
  local best=""
  for _ in 1 2 3; do
    eval "$cleanup"
    local out
    out=$("$@")
    best=$(python3 -c "t=float('$(sed -n 's/^seconds //p' <<<"$out")'); b='$best'; print(min(t, float(b)) if b else t)")
  done
  echo "$best"
}
ratio() { python3 -c "print(f'{100*$1/$2:.0f} %')"; }

make_pack() {  # make_pack <folder> <files> <smallest> <largest>: half text, half random bytes per file
  python3 - "$@" <<'PY'
import os, random, sys
root = os.path.join(sys.argv[1], "zozevozezad-client")
files, smallest, largest = map(int, sys.argv[2:5])
words = b"block stone entity chunk render texture sound model forge mod config asset ".split()
rng = random.Random(7)
for i in range(files):
    folder = os.path.join(root, ["mods", "assets", "libraries", "versions", "config"][i % 5], f"group{i % 40}")
    os.makedirs(folder, exist_ok=True)
    size = rng.randint(smallest, largest)
    text = b" ".join(rng.choice(words) for _ in range(size // 12 + 1))
    with open(os.path.join(folder, f"file{i}.bin"), "wb") as f:
        f.write(text[: size // 2] + os.urandom(size - size // 2))
PY
}

bench_unpack() {  # bench_unpack <files> <smallest> <largest>
  rm -rf "$work/pack" "$work/pack.zip"
  make_pack "$work/pack" "$@"
  (cd "$work/pack" && zip -q -r -6 "$work/pack.zip" zozevozezad-client)
  echo "pack: $(du -sm "$work/pack" | cut -f1) MiB in $(find "$work/pack" -type f | wc -l) files, archive $(du -m "$work/pack.zip" | cut -f1) MiB"
  cleanup='rm -rf "$work/unzipped" "$TMPDIR"/.tmp*'
  local unzip_time ours_time two_time
  unzip_time=$(best_of_3 unzip -q "$work/pack.zip" -d "$work/unzipped")
  ours_time=$(driver_best_of_3 "$driver" unpack "$work/pack.zip")
  two_time=$(driver_best_of_3 taskset -c 0,1 "$driver" unpack "$work/pack.zip")
  echo "unpack on $(nproc) cores: unzip -q ${unzip_time}s, unpack_client ${ours_time}s -> $(ratio "$unzip_time" "$ours_time") of unzip's speed"
  echo "unpack on 2 cores: unpack_client ${two_time}s -> $(ratio "$unzip_time" "$two_time") of unzip's speed"
}

echo "Pack of about 3000 files, about 300 MiB..."
bench_unpack 3000 60000 150000
echo "The same pack with bzip2 entries..."
python3 - "$work/pack" "$work/pack-bzip2.zip" <<'PY'
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[2], "w", compression=zipfile.ZIP_BZIP2, compresslevel=9) as z:
    for folder, _, files in os.walk(sys.argv[1]):
        for name in sorted(files):
            path = os.path.join(folder, name)
            z.write(path, os.path.relpath(path, sys.argv[1]))
PY
rm -rf "$TMPDIR"/.tmp*
bzip2_out=$("$driver" unpack "$work/pack-bzip2.zip")
rm -rf "$TMPDIR"/.tmp* "$work/pack-bzip2.zip"
echo "bzip2 pack: unpack_client $(sed -n 's/^seconds //p' <<<"$bzip2_out")s, peak resident memory $(($(sed -n 's/^peak_rss_kib //p' <<<"$bzip2_out") / 1024)) MiB"
echo "Pack of 30000 files, about 30 MiB..."
bench_unpack 30000 400 1700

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
