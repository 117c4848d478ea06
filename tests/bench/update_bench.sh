#!/usr/bin/env bash
# Client update speed against doing the same by hand, per phase, and peak memory.
# Usage: tests/bench/update_bench.sh [release build folder]   (`make bench`; not run by CTest)
#
# Serves seeded client packs with nginx on 127.0.0.1 and times, in alternating runs, the
# launcher's `update` against the hand pipeline (curl -o, unzip -q, cp -a of the unpacked client
# into the client folder; for a major update the client entries are removed first) and against
# unzip -q of the archive alone. The hand pipeline makes no backup; cleaning up after it is not
# timed. Scenarios: first install, minor and major update of a 300 MiB / 3000-file pack, a minor
# update of a 30 MiB / 30 000-file pack, and a minor update over a link limited to 20 MB/s
# (against curl -o alone at that rate). Phase times come from when the launcher's log lines
# arrive. BENCH_RUNS sets the runs per scenario (default 3); BENCH_SCRATCH the scratch folder,
# which must be on a real disk (default: inside the build folder). CPUS=N runs everything (the
# launcher, nginx, curl, unzip, cp) on processors 0 to N-1 only, through taskset.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build-bench}" && pwd)
cli=$build/src/main/virovudized-cli
for tool in nginx curl unzip zip /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (make bench-deps)" >&2; exit 1; }
done
[ -x "$cli" ] || { echo "missing: $cli" >&2; exit 1; }

scratch=${BENCH_SCRATCH:-$build/update-bench}
rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
cleanup() {
  if [ -f "$scratch/nginx/nginx.pid" ]; then kill "$(cat "$scratch/nginx/nginx.pid")" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

limit=()
if [ -n "${CPUS:-}" ]; then
  [[ $CPUS =~ ^[1-9][0-9]*$ ]] || { echo "CPUS must be a number of processors, not: $CPUS" >&2; exit 1; }
  command -v taskset >/dev/null || { echo "missing: taskset (util-linux)" >&2; exit 1; }
  processors=$(seq -s, 0 $((CPUS - 1)))
  limit=(taskset -c "$processors")
  echo "Limited to processors $processors (taskset -c $processors): the launcher, nginx, curl, unzip and cp alike."
fi

"${limit[@]}" python3 - "$cli" "$scratch" "${BENCH_RUNS:-3}" <<'PY'
import os, random, shutil, socket, statistics, subprocess, sys, time

cli, scratch, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
entries = ["asm", "assets", "config", "libraries", "scripts", "servers.dat", "mods", "versions", "start.sh", "start.bat"]

def make_tree(folder, files, mean_size, seed):
    """A client tree of `files` files spread over the client entries, half text, half noise."""
    rng = random.Random(seed)
    words = b"block stone entity chunk render texture sound model forge mod config asset ".split()
    text = b" ".join(rng.choice(words) for _ in range(300_000))
    groups = max(1, files // 75)
    for i in range(files):
        sub = os.path.join(folder, ["mods", "assets", "libraries", "versions", "config"][i % 5], f"group{i % groups}")
        os.makedirs(sub, exist_ok=True)
        size = rng.randint(mean_size * 6 // 10, mean_size * 14 // 10)
        start = rng.randrange(0, len(text) - size // 2)
        with open(os.path.join(sub, f"file{i}.bin"), "wb") as f:
            f.write(text[start:start + size // 2] + rng.randbytes(size - size // 2))
    for name, content in [("start.sh", b"#!/bin/sh\necho start\n"), ("start.bat", b"start\r\n"), ("servers.dat", b"servers")]:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(content)

def sh(*args, **kw):
    subprocess.run(args, check=True, **kw)

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]

www = os.path.join(scratch, "www")
packs = {"p300": (3000, 105_000), "p30k": (30_000, 1_000)}
print("Making the packs (seeded)...", flush=True)
for name, (files, size) in packs.items():
    for version, seed in (("new", 1), ("old", 2)):
        make_tree(os.path.join(scratch, name, version, "zozevozezad-client"), files, size, seed)
    os.makedirs(os.path.join(www, name))
    sh("zip", "-q", "-r", "-6", os.path.join(www, name, "pack.zip"), "zozevozezad-client", cwd=os.path.join(scratch, name, "new"))
    shutil.rmtree(os.path.join(scratch, name, "new"))
    mib = os.path.getsize(os.path.join(www, name, "pack.zip")) / 2**20
    print(f"  {name}: {files} files, archive {mib:.0f} MiB", flush=True)
# Player's own files beside the client entries.
saves = os.path.join(scratch, "saves")
make_tree(saves, 200, 20_000, 3)

prefix = os.path.join(scratch, "nginx")
os.makedirs(prefix)
port, slow_port = free_port(), free_port()
user = "user root;" if os.geteuid() == 0 else ""
with open(os.path.join(prefix, "nginx.conf"), "w") as f:
    f.write(f"""{user}
worker_processes 2; pid {prefix}/nginx.pid; error_log {prefix}/error.log;
events {{ worker_connections 64; }}
http {{
  access_log off; sendfile on; types {{ application/zip zip; application/json json; }}
  client_body_temp_path {prefix}/body; proxy_temp_path {prefix}/proxy; fastcgi_temp_path {prefix}/fastcgi;
  uwsgi_temp_path {prefix}/uwsgi; scgi_temp_path {prefix}/scgi;
  server {{ listen 127.0.0.1:{port}; root {www}; index meta.json; }}
  server {{ listen 127.0.0.1:{slow_port}; root {www}; index meta.json; limit_rate 20000000; }}
}}
""")
sh("nginx", "-p", prefix, "-c", os.path.join(prefix, "nginx.conf"))

scenarios = [  # name, pack, installed version, server version, mode, port
    ("first install", "p300", None, "1.6.0", "full", port),
    ("minor", "p300", "1.6.0", "1.7.0", "minor", port),
    ("major", "p300", "1.6.0", "2.0.0", "major", port),
    ("30 000 files", "p30k", "1.6.0", "1.7.0", "minor", port),
    ("throttled 20 MB/s", "p300", "1.6.0", "1.7.0", "minor", slow_port),
]
for i, (name, pack, _, server_version, _, p) in enumerate(scenarios):
    folder = os.path.join(www, f"s{i}")
    os.makedirs(folder)
    base = f"http://127.0.0.1:{p}"
    link = f"{base}/{pack}/pack.zip"
    with open(os.path.join(folder, "meta.json"), "w") as f:
        f.write('{"meta":{"serverName":"Bench","implementationName":"nginx","implementationVersion":"1",'
                '"links":{"homepage":"%s","register":"%s","launcher":{"linux":"%s","windows":"%s","mac":"%s"},'
                '"client":{"linux":"%s","windows":"%s","mac":"%s"}},"launcherVersion":"1.7.0","clientVersion":"%s"},'
                '"skinDomains":[],"signaturePublickey":""}' % (base, base, link, link, link, link, link, link, server_version))

games = os.path.join(scratch, "games")
client = os.path.join(games, ".zozevozezad")
tmp = os.path.join(scratch, "tmp")
hand = os.path.join(scratch, "hand")

def prepare(pack, installed):
    for folder in (games, tmp, hand):
        shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(games)
    os.makedirs(tmp)
    if installed:
        sh("cp", "-a", os.path.join(scratch, pack, "old", "zozevozezad-client"), client)
        sh("cp", "-a", saves, os.path.join(client, "saves"))
        with open(os.path.join(client, ".virovudized"), "w") as f:
            f.write(f'client = "{installed}"\n')
    sh("sync")

def run_launcher(index, scenario_port):
    """Wall time, phase times and peak RSS (KiB) of one `update`."""
    env = dict(os.environ, TMPDIR=tmp, HOME=os.path.join(scratch, "home"), VIROVUDIZED_LOG="info")
    rss_file = os.path.join(scratch, "rss")
    command = ["/usr/bin/time", "-v", "-o", rss_file, cli, "--auth-server", f"http://127.0.0.1:{scenario_port}/s{index}/",
               "-d", client, "update"]
    stamps = {}
    start = time.monotonic()
    with subprocess.Popen(command, env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True) as process:
        for line in process.stderr:
            for key in ("Updating to version", "Unpacking client", "Making backup", "Performing"):
                if key in line:
                    stamps[key] = time.monotonic() - start
            if "ERROR" in line:
                print("   ", line.rstrip())
    total = time.monotonic() - start
    if process.returncode != 0:
        raise SystemExit(f"launcher failed: {process.returncode}")
    rss = next(int(l.split(":")[1]) for l in open(rss_file) if "Maximum resident set size" in l)
    unpack_end = stamps.get("Making backup", stamps["Performing"])
    phases = {"download": stamps["Unpacking client"] - stamps["Updating to version"],
              "unpack": unpack_end - stamps["Unpacking client"],
              "backup": stamps["Performing"] - unpack_end,
              "copy": total - stamps["Performing"]}
    return total, phases, rss

def timed(*commands):
    start = time.monotonic()
    for command in commands:
        subprocess.run(command, check=True, shell=True)
    return time.monotonic() - start

def hand_commands(pack, mode, scenario_port):
    url = f"http://127.0.0.1:{scenario_port}/{pack}/pack.zip"
    unpacked = f"{hand}/zozevozezad-client"
    commands = [f"curl -s -o {hand}.zip {url}", f"unzip -q {hand}.zip -d {hand}"]
    if mode == "full":
        commands.append(f"cp -a {unpacked} {client}")
    else:
        if mode == "major":
            commands.append("cd " + client + " && rm -rf " + " ".join(entries))
        commands.append(f"cp -a {unpacked}/. {client}/")
    return commands

def median(values):
    return statistics.median(values)

print(f"{runs} alternating runs per scenario on {len(os.sched_getaffinity(0))} processors; medians.", flush=True)
for index, (name, pack, installed, _, mode, scenario_port) in enumerate(scenarios):
    ours, hands, unzips, phase_runs, peaks = [], [], [], [], []
    archive = os.path.join(www, pack, "pack.zip")
    for _ in range(runs):
        prepare(pack, installed)
        total, phases, rss = run_launcher(index, scenario_port)
        ours.append(total); phase_runs.append(phases); peaks.append(rss)
        prepare(pack, installed)
        if scenario_port == slow_port:
            hands.append(timed(f"curl -s -o {hand}.zip http://127.0.0.1:{slow_port}/{pack}/pack.zip"))
        else:
            hands.append(timed(*hand_commands(pack, mode, scenario_port)))
        shutil.rmtree(hand, ignore_errors=True)
        if os.path.exists(hand + ".zip"):
            os.remove(hand + ".zip")
        sh("sync")
        unzips.append(timed(f"unzip -q {archive} -d {hand}"))
        shutil.rmtree(hand, ignore_errors=True)
    against = "curl -o alone" if scenario_port == slow_port else "hand pipeline"
    phase_text = "  ".join(f"{k} {median([p[k] for p in phase_runs]):.2f}s" for k in phase_runs[0])
    print(f"{name}: update {median(ours):.2f}s | {against} {median(hands):.2f}s -> {median(ours) / median(hands):.2f}x"
          f" | unzip -q {median(unzips):.2f}s -> {median(ours) / median(unzips):.2f}x", flush=True)
    print(f"    phases: {phase_text} | peak RSS {max(peaks) / 1024:.1f} MiB", flush=True)
PY
