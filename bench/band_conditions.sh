#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One hour of Koch lesson 5 at 20 WPM to MP3, plain and under band
# conditions (three other stations, fading, static crashes; then with a
# chirp, a drifting tone and an uneven hand as well), in the same run: the
# CPU seconds of each and their ratio. The band's hour should take
# at most twice the plain one.
# Usage: bench/band_conditions.sh PATH_TO_SORVANE   (needs the time package)
set -euo pipefail
sorvane=${1:?path to the sorvane binary}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" HOME="$work"
options=(--koch 5 --minutes 60 --seed 1 --wpm 20 --word-space 7 --tone 600)

cpu() {  # prints the CPU seconds of the command, its output to /dev/null
  /usr/bin/time -f "%U %S" "$@" 2>&1 >/dev/null | tail -1 | awk '{ printf "%.2f", $1 + $2 }'
}

plain=$(cpu "$sorvane" --export "$work/plain.mp3" "${options[@]}")
band=$(cpu "$sorvane" --export "$work/band.mp3" "${options[@]}" --qrm 3 --qsb 10,10 --qrn 1)
all=$(cpu "$sorvane" --export "$work/all.mp3" "${options[@]}" --qrm 3 --qsb 10,10 --qrn 1 --chirp 20 \
  --pitch-drift 5 --fist 10)
echo "plain hour: $plain CPU s"
echo "with --qrm 3 --qsb 10,10 --qrn 1: $band CPU s ($(echo "scale=2; $band / $plain" | bc) times)"
echo "and --chirp 20 --pitch-drift 5 --fist 10: $all CPU s ($(echo "scale=2; $all / $plain" | bc) times)"
