#!/usr/bin/env bash
# Shows the launcher at work against the bundled test authentication server on 127.0.0.1.
set -euo pipefail
build=${1:-build}
cli="$build/src/main/virovudized-cli"
server="$build/tests/server/virovudized-test-server"
work=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cp "$cli" "$work/"

echo null > "$work/null.json"
echo '{"error":"UserExists","errorMessage":"User demo is already registered"}' > "$work/exists.json"
"$server" --answer /authserver/register=200:"$work/null.json" \
          --answer /authserver/register=409:"$work/exists.json" > "$work/server.out" 2> "$work/server.log" &
server_pid=$!
for _ in $(seq 50); do grep -q listening "$work/server.out" && break; sleep 0.1; done
base=$(sed -n 's/^listening on //p' "$work/server.out")

run() {
  echo "== virovudized-cli $*"
  HOME="$work" "$work/virovudized-cli" "$@" || true
  echo
}
run --help
run --auth-server "$base" register -u demo -p demo-password
run --auth-server "$base" register -u demo -p demo-password
run --data "$work/no-state" signout --offline

# A stand-in client, as an earlier online update would have installed it; its start script shows
# what the game receives.
mkdir -p "$work/client"
echo 'client = "1.0.0"' > "$work/client/.virovudized"
cat > "$work/client/start.sh" <<'SCRIPT'
echo "the game starts in $(pwd) and receives:"
for name in USERNAME ACCESS_TOKEN PROFILE_UUID MIN_MEMORY MAX_MEMORY MINECRAFT_ARGS JAVAPATH; do
  printf '  %s=%s\n' "$name" "$(printenv "$name")"
done
printf '  PREFETCH=%.48s... (%d characters), decoded: %.72s...\n' \
  "$PREFETCH" "${#PREFETCH}" "$(printf %s "$PREFETCH" | base64 -d)"
SCRIPT
run --data "$work/client" launch --offline -u demo --max-memory 2G
