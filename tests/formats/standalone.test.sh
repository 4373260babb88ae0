#!/usr/bin/env bash
# The standalone application starts without an audio device and shows its editor: it stays up
# and maps a window named after the plug-in. Uses the display it is given, or a private Xvfb.
set -uo pipefail

app=$1
here=$(cd "$(dirname "$0")" && pwd)
if [[ -z "${DISPLAY:-}" ]]; then
  source "$here/../../scripts/xvfb.sh"
  start_xvfb || exit 1
fi

home=$(mktemp -d)
HOME=$home setsid "$app" >"$home/log" 2>&1 &
pid=$!
cleanup() { kill -- -"$pid" 2>/dev/null; sleep 0.5; kill -9 -- -"$pid" 2>/dev/null; rm -rf "$home"; }
trap cleanup EXIT

found=""
for _ in $(seq 60); do
  sleep 0.5
  kill -0 "$pid" 2>/dev/null || { echo "the application exited:"; cat "$home/log"; exit 1; }
  if xwininfo -root -tree 2>/dev/null | grep -q '"Marvokin"'; then
    found=yes
    break
  fi
done
[[ -n "$found" ]] || { echo "no window named Marvokin appeared"; cat "$home/log"; exit 1; }

# The editor's page is served by the plug-in itself; give it a moment, then the app must still run.
sleep 2
kill -0 "$pid" 2>/dev/null || { echo "the application exited after showing its window:"; cat "$home/log"; exit 1; }
echo "standalone: window shown, still running"
