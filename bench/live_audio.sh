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
#   SERVER=pipewire  a private PipeWire as Debian ships it instead of
#              PulseAudio: the shipped pipewire.conf (dynamic quantum) with
#              WirePlumber, the shipped pipewire-pulse.conf in a process of
#              its own, a null sink loaded through pactl (pipewire,
#              wireplumber, dbus-daemon, libpipewire-0.3-dev for the
#              graph-clock recorder; pipewire-pulse.conf is taken from
#              /usr/share/pipewire, PIPEWIRE_PULSE_CONF, or the
#              pipewire-pulse package, which conflicts with pulseaudio and is
#              only unpacked here)
#   QUANTUM=256  (PipeWire) a second client asking for 5 ms runs beside the
#              program all along, so that the graph runs 256-sample cycles
#   QUANTUM_SWITCH=1  (PipeWire) that client starts a third of the way into
#              the text and stops at two thirds: the quantum goes to 256 and
#              back to 1024 while the program sends
#   RESTART=1  (PipeWire) the PulseAudio service is killed (SIGKILL) halfway
#              through the text and started again a second later; the run
#              reports what was heard and shown around it
#   IDLE=S     seconds of idle CPU measure (default 10); NO_PEER=1 skips cw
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
  [[ -f "$work/pulse.pid" ]] && kill -KILL "$(cat "$work/pulse.pid")" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A server of its own: nothing from the user's sound setup, one null sink in
# the program's own format, so that the monitor holds its samples unchanged.
# shellcheck source=bench/private_sound_server.sh
source "$here/private_sound_server.sh"
use_private_sound_server
# Each of the server, the program, its X server and the busy loops runs in a
# session of its own, as on a desktop (a user service, a program from the
# menu, programs from other terminals): with the kernel's autogroups (on in
# Debian) processes of one session share one CPU share, and loops in the
# program's session would hold back its audio thread whatever its priority.
if [[ "${SERVER:-pulseaudio}" == pipewire ]]; then
  # PipeWire as Debian 12 ships it: its own pipewire.conf (48 kHz, quantum
  # 16 to 2048, 1024 by default), WirePlumber, and the PulseAudio service in
  # a process of its own from the shipped pipewire-pulse.conf, as the user
  # units start them. Debian's pipewire-pulse package conflicts with
  # pulseaudio: its configuration file is unpacked from the package here.
  export XDG_RUNTIME_DIR=$work/runtime PIPEWIRE_RUNTIME_DIR=$work/runtime
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  pulse_conf=${PIPEWIRE_PULSE_CONF:-/usr/share/pipewire/pipewire-pulse.conf}
  if [[ ! -f "$pulse_conf" ]]; then
    (cd "$work" && apt-get download pipewire-pulse >/dev/null 2>&1 && dpkg -x pipewire-pulse_*.deb "$work/deb")
    pulse_conf=$work/deb/usr/share/pipewire/pipewire-pulse.conf
  fi
  [[ -f "$pulse_conf" ]] || { echo "no pipewire-pulse.conf (set PIPEWIRE_PULSE_CONF)" >&2; exit 1; }
  export PULSE_RUNTIME_PATH=$XDG_RUNTIME_DIR/pulse PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
  setsid pipewire >"$work/pipewire.log" 2>&1 &
  pids+=($!)
  setsid dbus-run-session -- wireplumber >"$work/wireplumber.log" 2>&1 &
  pids+=($!)
  # The PulseAudio service; RESTART kills it and starts it again through
  # this script, which keeps its pid for the cleanup.
  cat >"$work/pulse-service.sh" <<EOS
#!/usr/bin/env bash
[[ -f "$work/pulse.pid" ]] && kill -KILL "\$(cat "$work/pulse.pid")" 2>/dev/null && sleep "\${1:-0}"
setsid pipewire -c "$pulse_conf" >>"$work/pulse.log" 2>&1 &
echo \$! >"$work/pulse.pid"
for _ in \$(seq 100); do pactl info >/dev/null 2>&1 && exit 0; sleep 0.05; done
exit 1
EOS
  chmod +x "$work/pulse-service.sh"
  "$work/pulse-service.sh"
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  if [[ -n "${RESTART:-}" ]]; then
    # A sink of the graph's own, as a sound card's is, which outlives the
    # PulseAudio service (one loaded through it would go with it).
    pw-cli create-node adapter '{ factory.name = support.null-audio-sink node.name = bench
      node.description = bench media.class = Audio/Sink audio.position = [ MONO ] audio.rate = 44100
      object.linger = true }' >/dev/null
  else
    pactl load-module module-null-sink sink_name=bench format=u8 channels=1 rate=44100 >/dev/null
  fi
  # The time base is the graph's own clock, through a recorder that notes
  # the cycle of each buffer; a letter may be drawn up to one cycle (at the
  # quantum then running) after its first sample went through the sink.
  cc -O2 -o "$work/pw_monitor_recorder" "$here/pw_monitor_recorder.c" $(pkg-config --cflags --libs libpipewire-0.3)
  extra_server=(--graph-recorder "$work/pw_monitor_recorder" --view-per-cycle)
  [[ -n "${QUANTUM:-}" ]] && extra_server+=(--quantum-client all)
  [[ -n "${QUANTUM_SWITCH:-}" ]] && extra_server+=(--quantum-client switch)
  [[ -n "${RESTART:-}" ]] && extra_server+=(--restart-service "$work/pulse-service.sh")
else
  start_private_pulseaudio ${PULSE_LOG_LEVEL:+--log-level=$PULSE_LOG_LEVEL --log-time=1}
fi
use_bench_sink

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
[[ -n "${IDLE:-}" ]] && extra+=(--idle "$IDLE")
[[ -n "${NO_PEER:-}" ]] && extra+=(--no-peer)
[[ -n "${SAVE:-}" ]] && extra+=(--save "$SAVE")
# shellcheck disable=SC2206
[[ -n "${STALL:-}" ]] && extra+=(--stall $STALL)
status=0
/usr/bin/python3 "$here/live_audio_analyse.py" --sorvane "$sorvane" --source bench.monitor "${extra[@]}" || status=$?
if [[ -n "${SAVE:-}" ]]; then cp "$work/pulse.log" "$SAVE/pulse.log" 2>/dev/null || true; fi
exit "$status"
