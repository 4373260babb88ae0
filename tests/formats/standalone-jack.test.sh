#!/usr/bin/env bash
# The standalone application plays through JACK: a private JACK server on its dummy driver, the
# application set to the JACK device type, and its ports must appear on that server while it
# runs. Uses the display it is given, or a private Xvfb.
set -uo pipefail

app=$1
here=$(cd "$(dirname "$0")" && pwd)
command -v jackd >/dev/null || { echo "jackd is missing (scripts/setup installs jackd2)"; exit 1; }
if [[ -z "${DISPLAY:-}" ]]; then
  source "$here/../../scripts/xvfb.sh"
  start_xvfb || exit 1
fi

home=$(mktemp -d)
export JACK_DEFAULT_SERVER="marvokin-test-$$" JACK_NO_START_SERVER=1
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$home/jackd.log" 2>&1 &
jack=$!
app_pid=""
cleanup() {
  [[ -n "$app_pid" ]] && { kill -- -"$app_pid" 2>/dev/null; sleep 0.5; kill -9 -- -"$app_pid" 2>/dev/null; }
  kill "$jack" 2>/dev/null; wait "$jack" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT

for _ in $(seq 50); do
  jack_lsp >/dev/null 2>&1 && break
  sleep 0.2
done
jack_lsp >/dev/null 2>&1 || { echo "the JACK server did not start:"; cat "$home/jackd.log"; exit 1; }

# The application's settings choose the JACK device type and the server's own ports.
mkdir -p "$home/.config"
cat >"$home/.config/Marvokin.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
</PROPERTIES>
XML

HOME=$home setsid "$app" >"$home/log" 2>&1 &
app_pid=$!

ports=""
for _ in $(seq 60); do
  sleep 0.5
  kill -0 "$app_pid" 2>/dev/null || { echo "the application exited:"; cat "$home/log"; exit 1; }
  ports=$(jack_lsp 2>/dev/null | grep -v '^system:')
  [[ -n "$ports" ]] && break
done
[[ -n "$ports" ]] || { echo "the application registered no JACK ports"; jack_lsp; cat "$home/log"; exit 1; }

sleep 2
kill -0 "$app_pid" 2>/dev/null || { echo "the application exited while on JACK:"; cat "$home/log"; exit 1; }
jack_lsp 2>/dev/null | grep -qv '^system:' || { echo "the application's JACK ports went away"; exit 1; }
echo "standalone: running on JACK with ports" $ports
