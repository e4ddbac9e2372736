#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Plays a known text at speed 30 through the real program, by file input under
# Xvfb, into a private PulseAudio server, records what the server plays and
# prints how evenly it came out: silence added to the character and word gaps
# beyond the rendered ones, holes inside marks, marks identical to the WAV
# export's, the decoded text, key press to sound in keyboard mode, how far the
# view runs ahead of the sound, and the program's CPU share idle and sending.
#
# Usage: bench/live_audio.sh [PATH_TO_SORVANE]     (default build/src/sorvane)
#   LOAD=N     runs N busy loops beside it (default 0)
#   VERBOSE=1  adds the CPU time of each thread and the recorder's timing
#   SAVE=DIR   keeps the recording and the export there (raw u8 mono)
#   STALL="50 100 200"  freezes the program (SIGSTOP) that many ms at a
#              time, 3 s apart, while it sends
#   SERVER=pipewire  a private PipeWire with its PulseAudio service and
#              WirePlumber instead of PulseAudio (pipewire, wireplumber,
#              dbus-daemon, libpipewire-0.3-dev for the graph-clock recorder)
#   AUDIO=sdl  plays through SDL's PulseAudio back-end instead of the
#              program's own sound-server device
# Needs: scripts/install_deps.sh --bench (pulseaudio, pulseaudio-utils,
# python3-xlib, Xvfb, xdotool, and cw, the peer whose CPU share is the yardstick).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sorvane=$(realpath "${1:-$here/../build/src/sorvane}")
load=${LOAD:-0}
work=$(mktemp -d /tmp/sorvane-live-audio.XXXXXX)
pids=()
extra_server=()

cleanup() {
  # Each was started in a session of its own: its whole group goes (the
  # session bus of dbus-run-session with it).
  for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A server of its own: nothing from the user's sound setup, one null sink in
# the program's own format, so that the monitor holds its samples unchanged.
export PULSE_RUNTIME_PATH=$work/runtime PULSE_STATE_PATH=$work/state HOME=$work
export PULSE_SERVER=unix:$work/pulse.sock
unset PULSE_SINK PULSE_SOURCE
# Each of the server, the program, its X server and the busy loops runs in a
# session of its own, as on a desktop (a user service, a program from the
# menu, programs from other terminals): with the kernel's autogroups (on in
# Debian) processes of one session share one CPU share, and loops in the
# program's session would hold back its audio thread whatever its priority.
if [[ "${SERVER:-pulseaudio}" == pipewire ]]; then
  # PipeWire with its PulseAudio service in one process (Debian's
  # pipewire-pulse package conflicts with pulseaudio's), a dummy driver and a
  # null sink at 44,100 Hz, and WirePlumber to link the streams.
  export XDG_RUNTIME_DIR=$work/runtime
  mkdir -p "$XDG_RUNTIME_DIR"
  sed -e "s#@PULSE_SOCKET@#$work/pulse.sock#" -e "s#@SINK@#bench#" \
    "$here/../tests/support/private_pipewire.conf" >"$work/pipewire.conf"
  setsid pipewire -c "$work/pipewire.conf" >"$work/pulse.log" 2>&1 &
  pids+=($!)
  setsid dbus-run-session -- wireplumber >"$work/wireplumber.log" 2>&1 &
  pids+=($!)
  # The time base is the graph's own clock, through a recorder that notes
  # the cycle of each buffer; a letter may be drawn up to one quantum after
  # its first sample went through the sink.
  cc -O2 -o "$work/pw_monitor_recorder" "$here/pw_monitor_recorder.c" $(pkg-config --cflags --libs libpipewire-0.3)
  extra_server=(--graph-recorder "$work/pw_monitor_recorder" --view-max-ms "$(python3 -c 'print(round(1024 / 44.1, 1))')")
else
  setsid pulseaudio --daemonize=no --exit-idle-time=-1 -n --use-pid-file=no \
    -L "module-null-sink sink_name=bench format=u8 channels=1 rate=44100" \
    -L "module-native-protocol-unix socket=$work/pulse.sock auth-anonymous=1" \
    --log-target=file:"$work/pulse.log" ${PULSE_LOG_LEVEL:+--log-level=$PULSE_LOG_LEVEL --log-time=1} &
  pids+=($!)
fi
for _ in $(seq 100); do
  pactl info >/dev/null 2>&1 && pactl list short sinks 2>/dev/null | grep -q bench && break
  sleep 0.1
done
pactl set-default-sink bench

for _ in $(seq "$load"); do
  setsid bash -c 'while :; do :; done' &
  pids+=($!)
done

echo "live audio: $(basename "$sorvane") through ${SERVER:-pulseaudio}, LOAD=$load, STALL=${STALL:-none}, $(nproc) cores"
extra=("${extra_server[@]}")
# The bare 7 ms tick beside the program's (built with the benchmarks).
tick_floor=$(dirname "$sorvane")/../bench/tick_floor
[[ -x "$tick_floor" ]] && extra+=(--tick-floor "$(realpath "$tick_floor")")
[[ -n "${VERBOSE:-}" ]] && extra+=(--verbose)
[[ -n "${SAVE:-}" ]] && extra+=(--save "$SAVE")
# shellcheck disable=SC2206
[[ -n "${STALL:-}" ]] && extra+=(--stall $STALL)
status=0
/usr/bin/python3 "$here/live_audio_analyse.py" --sorvane "$sorvane" --source bench.monitor "${extra[@]}" || status=$?
if [[ -n "${SAVE:-}" ]]; then cp "$work/pulse.log" "$SAVE/pulse.log"; fi
exit "$status"
