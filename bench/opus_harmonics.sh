#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Where a format's harmonics come from: three dashes of a second each
# (--speed 3), and the strongest of the 2nd to 5th harmonics of the steady
# middle of the first, against the tone, by keying_spectrum's steady mode
# (one Blackman-Harris window, no keying sidebands). FLAC at 44,100 and at
# 48,000 samples a second shows the render and the resampling to Opus's
# rate; Opus at each bitrate shows its encoder.
# Usage: bench/opus_harmonics.sh BUILD_FOLDER
set -euo pipefail
build=${1:?the build folder, e.g. build}
sorvane=$build/src/sorvane
spectrum=$build/bench/keying_spectrum
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" HOME="$work"
printf 'T T T' >"$work/dashes.txt"
tones=(500 600 700 800 1000)
# The first dash starts after the leading word gap of 7 units of 1/3 s.
steady=(2.55 0.55)

harmonics() {  # file tone
  "$spectrum" "$1" "$2" "${steady[@]}" | sed 's/.*steady harmonics //'
}
printf "%-24s" "file \\ tone (Hz)"
printf "%10s" "${tones[@]}"
printf "\n"
row() {  # label, then export options
  local label=$1
  shift
  printf "%-24s" "$label"
  for tone in "${tones[@]}"; do
    "$sorvane" --export "$work/x.${1##*.}" "${@:2}" --speed 3 --tone "$tone" --lead-in 0 \
      "$work/dashes.txt" >/dev/null 2>&1
    printf "%10s" "$(harmonics "$work/x.${1##*.}" "$tone")"
  done
  printf "\n"
}
row "FLAC" x.flac
row "FLAC at 48,000 Hz" x.flac --rate 48000
row "MP3 (default 32 kbit/s)" x.mp3
for kbps in 24 32 48 64 128; do
  row "Opus $kbps kbit/s" x.opus --bitrate "$kbps"
done
