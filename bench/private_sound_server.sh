# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the benchmarks that play through a sound server of their own:
# nothing from the user's sound setup, one null sink "bench" in the
# program's own format, so that its monitor holds the samples unchanged.
# The caller sets work (the run's folder) and pids (the processes to stop).

# The environment that points the clients at the server in $work.
use_private_sound_server() {
  export PULSE_RUNTIME_PATH=$work/runtime PULSE_STATE_PATH=$work/state HOME=$work
  export PULSE_SERVER=unix:$work/pulse.sock
  unset PULSE_SINK PULSE_SOURCE
}

# PulseAudio with the sink, in a session of its own; any arguments go to it.
start_private_pulseaudio() {
  setsid pulseaudio --daemonize=no --exit-idle-time=-1 -n --use-pid-file=no \
    -L "module-null-sink sink_name=bench format=u8 channels=1 rate=44100" \
    -L "module-native-protocol-unix socket=$work/pulse.sock auth-anonymous=1" \
    --log-target=file:"$work/pulse.log" "$@" &
  pids+=($!)
}

# Waits up to 10 s for the sink and makes it the default.
use_bench_sink() {
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && pactl list short sinks 2>/dev/null | grep -q bench && break
    sleep 0.1
  done
  pactl set-default-sink bench
}
