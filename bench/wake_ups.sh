#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How often the program wakes and how much CPU it takes, idle and sending at
# speeds 5, 20 and 30, through a private sound server, beside cw sending the
# same text and beside another build of the program (see wake_ups.py), and
# at rest on the SDL device (SDL's dummy driver) beside that.
#
# Usage: bench/wake_ups.sh [PATH_TO_SORVANE [BEFORE=PATH ...]]
#          (default build/src/sorvane; each further LABEL=PATH is measured too)
#   SERVER=pipewire  a private PipeWire with its PulseAudio service instead of
#                    PulseAudio (as bench/live_audio.sh starts it)
#   IDLE=60 SEND=20 AFTER=20 SPEEDS=5,20,30 RUNS=1   spans in seconds
#   SDL=dummy        the SDL driver the SDL device is measured on at rest
#                    (disk: writing to /dev/null; pulseaudio: SDL's own
#                    client of the private server; none: not measured)
# Needs: scripts/install_deps.sh --bench.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sorvane=$(realpath "${1:-$here/../build/src/sorvane}")
shift || true
work=$(mktemp -d /tmp/sorvane-wake-ups.XXXXXX)
pids=()

cleanup() {
  for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A server of its own, as bench/live_audio.sh starts it.
# shellcheck source=bench/private_sound_server.sh
source "$here/private_sound_server.sh"
use_private_sound_server
if [[ "${SERVER:-pulseaudio}" == pipewire ]]; then
  export XDG_RUNTIME_DIR=$work/runtime
  mkdir -p "$XDG_RUNTIME_DIR"
  sed -e "s#@PULSE_SOCKET@#$work/pulse.sock#" -e "s#@SINK@#bench#" \
    "$here/../tests/support/private_pipewire.conf" >"$work/pipewire.conf"
  setsid pipewire -c "$work/pipewire.conf" >"$work/pulse.log" 2>&1 &
  pids+=($!)
  setsid dbus-run-session -- wireplumber >"$work/wireplumber.log" 2>&1 &
  pids+=($!)
else
  start_private_pulseaudio
fi
use_bench_sink

programs=(--program "sorvane=$sorvane")
sdl=()
[[ "${SDL:-dummy}" != none ]] && sdl=(--sdl "${SDL:-dummy}")
for extra in "$@"; do programs+=(--program "$extra"); done
echo "wake-ups: through ${SERVER:-pulseaudio}, $(nproc) cores"
/usr/bin/python3 "$here/wake_ups.py" "${programs[@]}" --idle "${IDLE:-60}" --send "${SEND:-20}" \
  --after "${AFTER:-20}" --speeds "${SPEEDS:-5,20,30}" --runs "${RUNS:-1}" "${sdl[@]}"
