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

# A demo client pack: its start script shows what the game receives.
mkdir -p "$work/pack/zozevozezad-client/mods" "$work/pack/zozevozezad-client/config"
echo "demo mod" > "$work/pack/zozevozezad-client/mods/demo.jar"
cat > "$work/pack/zozevozezad-client/start.sh" <<'SCRIPT'
echo "the game starts in $(pwd) and receives:"
for name in USERNAME ACCESS_TOKEN PROFILE_UUID MIN_MEMORY MAX_MEMORY MINECRAFT_ARGS JAVAPATH; do
  printf '  %s=%s\n' "$name" "$(printenv "$name")"
done
printf '  PREFETCH=%.48s... (%d characters), decoded: %.72s...\n' \
  "$PREFETCH" "${#PREFETCH}" "$(printf %s "$PREFETCH" | base64 -d)"
SCRIPT
cp "$work/pack/zozevozezad-client/start.sh" "$work/pack/zozevozezad-client/start.bat"
(cd "$work/pack" && zip -qr "$work/client.zip" zozevozezad-client)

cat > "$work/metadata.json" <<'JSON'
{"meta":{"serverName":"Demo","implementationName":"virovudized-test-server","implementationVersion":"1",
 "links":{"homepage":"{base}","register":"{base}/register",
  "launcher":{"linux":"{base}/launcher.zip","windows":"{base}/launcher.zip","mac":"{base}/launcher.zip"},
  "client":{"linux":"{base}/client.zip","windows":"{base}/client.zip","mac":"{base}/client.zip"}},
 "launcherVersion":"1.7.0","clientVersion":"1.6.0"},
 "skinDomains":[],"signaturePublickey":""}
JSON
echo null > "$work/null.json"
echo '{"error":"UserExists","errorMessage":"User demo is already registered"}' > "$work/exists.json"
cat > "$work/granted.json" <<'JSON'
{"accessToken":"demo-access-token","clientToken":"demo-client-token",
 "selectedProfile":{"id":"0f1e2d3c4b5a69788796a5b4c3d2e1f0","name":"demo"}}
JSON
"$server" --metadata "$work/metadata.json" --file /client.zip="$work/client.zip" \
          --answer /authserver/register=200:"$work/null.json" \
          --answer /authserver/register=409:"$work/exists.json" \
          --answer /authserver/authenticate=200:"$work/granted.json" > "$work/server.out" 2> "$work/server.log" &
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

run --data "$work/client" --auth-server "$base" update
run --data "$work/client" --auth-server "$base" launch -u demo -p demo-password --max-memory 2G
echo "== the state folder after the launch (the login is sealed in .virovudized)"
ls -A "$work/client"
grep -E '^(client|\[lastLogin|kdf|cipher) ' "$work/client/.virovudized" || true
