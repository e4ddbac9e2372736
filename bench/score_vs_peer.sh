#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times `sorvane --score KEY COPY --no-history --json` beside edlib-aligner
# (`-p -m NW`: global alignment at unit cost, with the path) on the same
# texts: keys of 64, 256 and 512 KiB of five-character groups over the 40
# Koch characters, each against copies with 5 % and 30 % of its characters
# wrong (dropped, substituted or followed by an extra one, in turn, so that
# a copy is never longer than its key and stays within what --score takes).
# edlib-aligner reads the texts as FASTA, the gaps between groups written
# as '_'. Each pair runs RUNS times (5 by default), the two programs in
# turn; the table gives the median wall time with the minimum and maximum,
# and both distances, which must be equal.
# Usage: bench/score_vs_peer.sh PATH_TO_SORVANE [RUNS [SIZE_KIB...]]
set -euo pipefail
sorvane=$(realpath "${1:?path to the sorvane binary}")
runs=${2:-5}
shift $(($# > 1 ? 2 : 1))
sizes=("${@:-64 256 512}")
read -r -a sizes <<<"${sizes[*]}"
if ! command -v edlib-aligner >/dev/null; then
  echo "installing edlib-aligner" >&2
  sudo apt-get install -y edlib-aligner >&2 || apt-get install -y edlib-aligner >&2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"

# Writes key.txt, copy.txt, key.fasta and copy.fasta of SIZE KiB at RATE.
make_texts() {
  python3 - "$1" "$2" "$work" <<'PY'
import random, sys
size, rate, work = int(sys.argv[1]) * 1024, float(sys.argv[2]), sys.argv[3]
koch = "KMURESNAPTLWI.JZFOY,VG5Q92H38B?47C1D60X'"
random.seed(size + int(rate * 1000))
key = []
while len(key) < size - 1:  # the newline ends the file at size bytes
    key.append(" " if len(key) % 6 == 5 else random.choice(koch))
key = "".join(key).rstrip(" ")
copy, turn = [], 0
for ch in key:
    if ch == " " or random.random() >= rate:
        copy.append(ch)
        continue
    kind, turn = turn % 3, turn + 1
    if kind == 1:  # substituted
        copy.append(random.choice(koch.replace(ch, "")))
    elif kind == 2:  # an extra one after it
        copy.append(ch + random.choice(koch))
copy = "".join(copy)
for name, text in (("key", key), ("copy", copy)):
    with open(f"{work}/{name}.txt", "w") as out:
        out.write(text + "\n")
    # What --score aligns: runs of white space as one gap, none at the ends.
    with open(f"{work}/{name}.fasta", "w") as out:
        out.write(f">{name}\n" + "_".join(text.split()) + "\n")
PY
}

# Runs a command and prints its wall time in seconds; its output goes to OUT.
wall() {
  local out=$1 start
  shift
  start=$EPOCHREALTIME
  "$@" >"$out"
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.3f\n", b - a}'
}

# "median [min-max]" of the numbers on standard input.
summary() {
  sort -g | awk '{v[NR] = $1} END {m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
                                  printf "%.3f [%.3f-%.3f]", m, v[1], v[NR]}'
}

printf '%-6s %-6s %-26s %-26s %7s %9s %9s\n' size errors "edlib-aligner -p (s)" "sorvane --score (s)" ratio "edlib d" "sorvane d"
for kib in "${sizes[@]}"; do
  for rate in 0.05 0.30; do
    make_texts "$kib" "$rate"
    : >"$work/edlib.times"
    : >"$work/sorvane.times"
    for ((run = 0; run < runs; ++run)); do
      wall "$work/edlib.out" edlib-aligner -p -m NW "$work/key.fasta" "$work/copy.fasta" >>"$work/edlib.times"
      wall "$work/sorvane.out" "$sorvane" --score "$work/key.txt" "$work/copy.txt" --no-history --json \
        >>"$work/sorvane.times"
    done
    edlib_d=$(sed -n 's/.*score = \([0-9]*\).*/\1/p' "$work/edlib.out")
    sorvane_d=$(sed -n 's/.*"distance": \([0-9]*\).*/\1/p' "$work/sorvane.out")
    edlib_median=$(summary <"$work/edlib.times")
    sorvane_median=$(summary <"$work/sorvane.times")
    ratio=$(awk -v s="${sorvane_median%% *}" -v e="${edlib_median%% *}" 'BEGIN {printf "%.2fx", s / e}')
    printf '%-6s %-6s %-26s %-26s %7s %9s %9s\n' "${kib}K" "$(awk -v r="$rate" 'BEGIN {printf "%d %%", r * 100}')" \
      "$edlib_median" "$sorvane_median" "$ratio" "$edlib_d" "$sorvane_d"
  done
done
