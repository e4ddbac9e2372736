#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Small files: one hour of Koch lesson 5 at the peer program ebook2cw's
# defaults (MP3 at 11,025 Hz and 16 kbit/s) and as Ogg Vorbis at 11,025 Hz,
# by Sorvane and by ebook2cw on the same text, and by a second Sorvane (an
# older build) when one is given. Each command runs RUNS times (default 5),
# the programs taking turns so that a change in the machine's load falls on
# all of them; it prints the median CPU seconds (user + system) with the
# least and the most, the file's size, and the median against ebook2cw's.
# Usage: bench/small_files.sh SORVANE [OTHER_SORVANE]   (RUNS=N to change
# the count; needs the ebook2cw and time packages:
# scripts/install_deps.sh --bench)
set -euo pipefail
sorvane=$(realpath "${1:?path to the sorvane binary}")
other=${2:+$(realpath "$2")}
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" HOME="$work"
# 20 words per minute of PARIS with the standard word gap of 7 units, which
# is what ebook2cw's -w 20 sends: both files are the same hour long.
options=(--koch 5 --minutes 60 --seed 1 --wpm 20 --word-space 7 --tone 600)
"$sorvane" --wav "$work/koch.wav" "${options[@]}" >"$work/koch.txt"
rm "$work/koch.wav"

labels=()
commands=()
outputs=()
add() {  # label, output file, command...
  labels+=("$1")
  outputs+=("$2")
  shift 2
  commands+=("$(printf '%q ' "$@")")
}
echo "sorvane: $sorvane${other:+, other: $other}"
for build in "$sorvane" $other; do
  name=sorvane
  [[ $build == "$sorvane" ]] || name="other"
  add "$name mp3 11,025 Hz 16 kbit/s" "$work/s.mp3" "$build" --export "$work/s.mp3" "${options[@]}" \
    --rate 11025 --bitrate 16
  add "$name ogg 11,025 Hz" "$work/s.ogg" "$build" --export "$work/s.ogg" "${options[@]}" --rate 11025
  # What the encoders leave: the sound and the conversion alone.
  add "$name 16-bit wav 11,025 Hz" "$work/s.wav" "$build" --export "$work/s.wav" "${options[@]}" --rate 11025
done
# ebook2cw's defaults are 11,025 Hz and 16 kbit/s; -O writes Ogg Vorbis.
add "ebook2cw mp3 (its defaults)" "$work/d0000.mp3" ebook2cw -w 20 -f 600 -o "$work/d" "$work/koch.txt"
add "ebook2cw ogg (11,025 Hz)" "$work/v0000.ogg" ebook2cw -O -w 20 -f 600 -o "$work/v" "$work/koch.txt"

cpu() {  # CPU seconds of a command line, its output to /dev/null
  (cd "$work" && /usr/bin/time -f "%U %S" bash -c "$1" 2>&1 >/dev/null | tail -1 |
    awk '{ printf "%.2f\n", $1 + $2 }')
}
declare -A seconds sizes
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((run = 0; run < runs; ++run)); do
  for i in "${!commands[@]}"; do
    seconds[$i]+="$(cpu "${commands[$i]}") "
    sizes[$i]=$(stat -c %s "${outputs[$i]}")
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)], v[1], v[NR] }'; }
declare -A medians
for i in "${!commands[@]}"; do medians[$i]=$(median <<<"${seconds[$i]}"); done
for i in "${!commands[@]}"; do
  read -r mid least most <<<"${medians[$i]}"
  format=mp3
  [[ ${labels[$i]} == *ogg* ]] && format=ogg
  for j in "${!labels[@]}"; do
    [[ ${labels[$j]} == "ebook2cw $format"* ]] && read -r peer _ <<<"${medians[$j]}"
  done
  against=""
  [[ ${labels[$i]} == *wav* ]] || against=$(printf "%.2fx ebook2cw" "$(echo "$mid / $peer" | bc -l)")
  printf "%-34s %6.2f CPU s [%.2f-%.2f] %6.2f MB  %s\n" "${labels[$i]}" "$mid" "$least" "$most" \
    "$(echo "${sizes[$i]} / 1000000" | bc -l)" "$against"
done
