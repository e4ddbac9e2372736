#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Plays a practice text of 65,535 silent characters by file input in the real
# program under Xvfb and prints, for every interval, the program's share of
# one CPU and its resident memory. With one character sent and one repaint
# every 7 ms tick, both must stay flat as the played text grows: the last
# interval may cost at most 1.3 times the first. The whole text takes about
# 460 seconds to play, so durations up to that measure a growing text.
# Usage: bench/soak.sh PATH_TO_SORVANE [SECONDS (default 300)] [INTERVAL (default 30)]
# Needs Xvfb and xdotool (scripts/install_deps.sh --test).
set -euo pipefail
sorvane=$(realpath "${1:?path to the sorvane binary}")
duration=${2:-300}
interval=${3:-30}
work=$(mktemp -d)
xvfb_pid=""
app_pid=""

cleanup() {
  if [[ -n $app_pid ]] && kill -0 "$app_pid" 2>/dev/null; then
    kill -TERM "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  if [[ -n $xvfb_pid ]]; then
    kill -TERM "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# '<' first: from then on every character is silent, spaces and carriage
# returns included, so each tick sends one and the sound card never holds
# the loop up. Lines of groups of five end in a carriage return.
python3 - "$work/text.txt" <<'PY'
import sys
line = " ".join(["<<<<<"] * 10) + "\r"
text = (line * (65535 // len(line) + 1))[:65535]
open(sys.argv[1], "wb").write(text.encode())
PY

start_xvfb() {
  local number
  for number in $(seq 150 199); do
    [[ -e /tmp/.X11-unix/X$number || -e /tmp/.X$number-lock ]] && continue
    Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
      if [[ -e /tmp/.X11-unix/X$number ]]; then
        display=":$number"
        return 0
      fi
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.05
    done
  done
  echo "no X display could be started" >&2
  return 1
}

display=""
start_xvfb
export DISPLAY=$display
mkdir -p "$work/config"
XDG_CONFIG_HOME="$work/config" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null QT_QPA_PLATFORM=xcb \
  "$sorvane" "$work/text.txt" &
app_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name Sorvane | head -n 1)
xdotool windowfocus --sync "$window"
sleep 0.5
# 環境 → ファイル入力 starts file input with the file named on the command line.
xdotool key --delay 60 alt+d
sleep 0.6
xdotool key f
# The text starts with a word gap (up to 2.4 s at the slowest speed), during
# which nothing is drawn; measure from after it.
sleep 5

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$app_pid/status"; }

echo "interval  seconds  cpu_share_%  rss_kib"
first_cpu="" first_rss="" last_cpu="" last_rss=""
elapsed=0
n=0
while ((elapsed + interval <= duration)); do
  before=$(cpu_ticks)
  sleep "$interval"
  kill -0 "$app_pid" 2>/dev/null || { echo "the program ended early" >&2; exit 1; }
  after=$(cpu_ticks)
  rss=$(rss_kib)
  n=$((n + 1))
  elapsed=$((elapsed + interval))
  cpu=$(awk -v t=$((after - before)) -v hz="$ticks_per_second" -v s="$interval" \
    'BEGIN { printf "%.2f", 100 * t / hz / s }')
  printf "%8d  %7d  %11s  %7d\n" "$n" "$elapsed" "$cpu" "$rss"
  [[ -z $first_cpu ]] && first_cpu=$cpu && first_rss=$rss
  last_cpu=$cpu
  last_rss=$rss
done

[[ -n $first_cpu ]] || { echo "the duration is shorter than one interval" >&2; exit 1; }
awk -v fc="$first_cpu" -v lc="$last_cpu" -v fr="$first_rss" -v lr="$last_rss" 'BEGIN {
  cpu = fc > 0 ? lc / fc : 0
  rss = lr / fr
  printf "last/first: cpu %.2f, rss %.2f\n", cpu, rss
  if (fc < 1) { print "FAIL: the program hardly ran; is file input playing?"; exit 1 }
  if (cpu > 1.3 || rss > 1.3) { print "FAIL: not flat (limit 1.3)"; exit 1 }
  print "flat"
}'
