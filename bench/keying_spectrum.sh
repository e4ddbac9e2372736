#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How clean each format's keying is by default, beside the peer program
# ebook2cw on the same text in the same run: the power outside the band of
# 250 Hz either side of the tone against the power inside it, and the
# strongest of the tone's 2nd to 5th harmonics (keying sidebands there
# included) against the tone, both in dB and both by keying_spectrum, the
# same computation for every file.
# Usage: bench/keying_spectrum.sh BUILD_FOLDER   (needs the ebook2cw package:
# scripts/install_deps.sh --bench)
set -euo pipefail
build=${1:?the build folder, e.g. build}
sorvane=$build/src/sorvane
spectrum=$build/bench/keying_spectrum
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" HOME="$work"
options=(--koch 5 --minutes 2 --seed 1 --wpm 20 --tone 600)
"$sorvane" --wav "$work/koch.wav" "${options[@]}" >"$work/koch.txt"

row() {  # a label and a file
  printf "%-50s %s\n" "$1" "$("$spectrum" "$2" 600)"
}
for format in wav flac ogg opus mp3; do
  "$sorvane" --export "$work/s.$format" "${options[@]}" >/dev/null 2>&1
  row "sorvane $format (its default)" "$work/s.$format"
done
"$sorvane" --export "$work/hard.mp3" "${options[@]}" --edges 0 >/dev/null 2>&1
row "sorvane mp3 --edges 0 (hard keying)" "$work/hard.mp3"
"$sorvane" --export "$work/low.mp3" "${options[@]}" --rate 11025 --bitrate 16 >/dev/null 2>&1
row "sorvane mp3 at 11,025 Hz, 16 kbit/s" "$work/low.mp3"
"$sorvane" --export "$work/low.ogg" "${options[@]}" --rate 11025 >/dev/null 2>&1
row "sorvane ogg at 11,025 Hz" "$work/low.ogg"
(cd "$work" && ebook2cw -w 20 -f 600 -o d koch.txt >/dev/null 2>&1)
row "ebook2cw mp3 (its defaults: 11,025 Hz, 16 kbit/s)" "$work/d0000.mp3"
(cd "$work" && ebook2cw -O -w 20 -f 600 -o l koch.txt >/dev/null 2>&1)
row "ebook2cw ogg (its default 11,025 Hz)" "$work/l0000.ogg"
(cd "$work" && ebook2cw -w 20 -f 600 -s 44100 -b 32 -o e koch.txt >/dev/null 2>&1)
row "ebook2cw mp3 at 44,100 Hz, 32 kbit/s" "$work/e0000.mp3"
(cd "$work" && ebook2cw -O -w 20 -f 600 -s 44100 -o v koch.txt >/dev/null 2>&1)
row "ebook2cw ogg at 44,100 Hz" "$work/v0000.ogg"
