#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times a whole course built from scratch, once with one renderer and once
# with two, each into a fresh folder: by default 40 lessons (Koch 2 to 40
# and common words) at 3 speeds (15/10, 20/12 and 25 WPM), 10 minutes each,
# as MP3: 120 files, 20 hours of audio. Prints the wall time of each build,
# the speed-up, the hours of audio and the course's size, and the load the
# machine had besides (the builds share it with whatever else runs).
# Usage: bench/course_build.sh PATH_TO_SORVANE [LESSONS [MINUTES]]
#   LESSONS from 1 to 40 (the first 39 are Koch lessons, the 40th words).
set -euo pipefail
sorvane=$(realpath "${1:?path to the sorvane binary}")
lessons=${2:-40}
minutes=${3:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

{
  echo "[course]"
  echo "title = Bench course"
  echo "base-url = https://example.org/bench"
  echo "speeds = 15/10, 20/12, 25"
  echo "minutes = $minutes"
  echo "format = mp3"
  koch=$((lessons < 39 ? lessons : 39))
  echo "[koch 2-$((koch + 1))]"
  if ((lessons > 39)); then echo "[words]"; fi
} >"$work/course.ini"

export XDG_CONFIG_HOME="$work/config"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
# The CPU time counts the renderers too (bash's time reports what the
# builder's waited-for children used): CPU over wall is how many cores the
# build really had, which another program's load takes from.
declare -A wall
TIMEFORMAT='%R %U %S'
for jobs in 1 2; do
  times=$({ time "$sorvane" --course "$work/course.ini" --out "$work/jobs$jobs" --jobs "$jobs" \
    >"$work/log$jobs"; } 2>&1)
  read -r real user system <<<"$times"
  wall[$jobs]=$real
  cpu=$(echo "$user + $system" | bc)
  printf -- "--jobs %d: %.1f s wall, %.1f s CPU, %.2f cores used\n" "$jobs" "$real" "$cpu" \
    "$(echo "$cpu / $real" | bc -l)"
  echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
done
printf "speed-up: %.2fx\n" "$(echo "${wall[1]} / ${wall[2]}" | bc -l)"

# A rebuild of the same course renders nothing.
start=$(date +%s.%N)
"$sorvane" --course "$work/course.ini" --out "$work/jobs2" --jobs 2 >"$work/log-rebuild"
head -1 "$work/log-rebuild"
printf "rebuild: %.1f s wall\n" "$(echo "$(date +%s.%N) - $start" | bc)"

python3 - "$work/jobs2/course.json" <<'PY'
import json, sys
course = json.load(open(sys.argv[1]))
files = course["files"]
hours = sum(f["seconds"] for f in files) / 3600
size = sum(f["bytes"] for f in files) / 1e6
print(f"{len(files)} files, {hours:.1f} hours of audio, {size:.0f} MB of MP3")
PY
echo "whole folder: $(du -sh "$work/jobs2" | cut -f1), answer sheets $(du -h "$work/jobs2/answer-sheets.pdf" | cut -f1)"
