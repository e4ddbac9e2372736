#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What band noise costs an hour of practice, beside the same noise written
# as plainly as C allows (bench/noise_reference.c: Box-Muller and four
# biquads): the CPU seconds of an hour's WAV with --noise 10 less those of
# the same hour without it, against the reference's CPU seconds for an hour
# of noise; then an hour of MP3 with every band condition at once against a
# plain one. Each figure is the median of RUNS (default 5) runs with the
# least and the most.
# Usage: bench/noise_cost.sh BUILD_FOLDER
set -euo pipefail
build=${1:?the build folder, e.g. build}
sorvane=$build/src/sorvane
reference=$build/bench/noise_reference
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" HOME="$work"
hour=(--koch 10 --minutes 60 --seed 1 --wpm 20 --tone 600)

# "median [least-most]" of the CPU seconds of runs of the command.
cpu() {
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%U %S" "$@" 2>&1 >/dev/null | tail -1 | awk '{ printf "%.2f\n", $1 + $2 }'
  done | sort -n | awk '{ v[NR] = $1 } END { printf "%.2f [%.2f-%.2f]", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
median() { echo "$1" | awk '{ print $1 }'; }

plain=$(cpu "$sorvane" --export "$work/plain.wav" "${hour[@]}" --edges 5)
noisy=$(cpu "$sorvane" --export "$work/noisy.wav" "${hour[@]}" --noise 10)
plainC=$(cpu "$reference" 3600 600)
echo "an hour of 16-bit WAV, plain:               $plain CPU s"
echo "the same with --noise 10:                   $noisy CPU s"
echo "the noise alone (the difference):           $(echo "$(median "$noisy") - $(median "$plain")" | bc) CPU s"
echo "the plain C reference, an hour of noise:    $plainC CPU s"
mp3=$(cpu "$sorvane" --export "$work/plain.mp3" "${hour[@]}")
band=$(cpu "$sorvane" --export "$work/band.mp3" "${hour[@]}" --qrm 3 --qsb 10,10 --qrn 1 --noise 10)
echo "an hour of MP3, plain:                      $mp3 CPU s"
echo "with --qrm 3 --qsb 10,10 --qrn 1 --noise 10: $band CPU s ($(echo "scale=2; $(median "$band") / $(median "$mp3")" | bc)x)"
