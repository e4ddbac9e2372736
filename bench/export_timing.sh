#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times the whole program rendering a full practice text (65,535 characters,
# the most file input holds after its leading space) into a WAV file, and
# reports the peak memory, which stays small because the samples stream to
# the file character by character. Then the same for the largest practice
# file: a Koch lesson of 65,536 characters with Farnsworth timing, a speed
# ramp and a timed key, whose length is walked once before it is rendered
# and whose cues are kept until the recording is done.
# Usage: bench/export_timing.sh PATH_TO_SORVANE [SPEED]   (needs the "time" package)
set -euo pipefail
sorvane=${1:?path to the sorvane binary}
speed=${2:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/text.txt" <<'PY'
import random, sys
random.seed(1)
alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 "
open(sys.argv[1], "w").write("".join(random.choice(alphabet) for _ in range(65535)))
PY
for run in 1 2 3; do
  XDG_CONFIG_HOME="$work/config" /usr/bin/time -f "run $run: %e s wall, %M KiB peak" \
    "$sorvane" --wav "$work/out.wav" --speed "$speed" "$work/text.txt"
done
echo "WAV size: $(stat -c %s "$work/out.wav") bytes"

for run in 1 2 3; do
  XDG_CONFIG_HOME="$work/config" /usr/bin/time -f "practice run $run: %e s wall, %M KiB peak" \
    "$sorvane" --wav "$work/koch.wav" --koch 40 --count 65536 --seed 1 --speed "$speed" \
    --farnsworth $((speed / 2)) --ramp 1 --ramp-to $((speed + 10)) --key "$work/koch.vtt" >/dev/null
done
echo "practice WAV size: $(stat -c %s "$work/koch.wav") bytes, key: $(stat -c %s "$work/koch.vtt") bytes"
