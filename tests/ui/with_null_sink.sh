#!/usr/bin/env bash
# Runs a command with a private PulseAudio server whose only device is a null
# sink, so sound really plays (to nowhere) on a machine without a sound card.
set -euo pipefail
dir=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$dir"' EXIT
mkdir -p "$dir/run"
XDG_RUNTIME_DIR="$dir/run" HOME="$dir" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --load="module-null-sink sink_name=null" --load="module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
    >"$dir/log" 2>&1 &
server=$!
for _ in $(seq 50); do [ -S "$dir/native" ] && break; sleep 0.1; done
[ -S "$dir/native" ] || { cat "$dir/log" >&2; echo "PulseAudio did not start" >&2; exit 1; }
PULSE_SERVER="unix:$dir/native" XDG_RUNTIME_DIR="$dir/run" "$@"
