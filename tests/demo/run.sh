#!/usr/bin/env bash
# Shows the launcher at work: its help, then a command that fails against a server that is not there.
set -euo pipefail
build=${1:-build}
cli="$build/src/main/virovudized-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$cli" "$work/"

echo "== virovudized-cli --help"
"$work/virovudized-cli" --help
echo
echo "== virovudized-cli --auth-server http://127.0.0.1:1 update   (no server listens there)"
HOME="$work" "$work/virovudized-cli" --auth-server http://127.0.0.1:1 update || true
