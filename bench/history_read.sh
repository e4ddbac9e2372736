#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times --progress and --focus weak against histories of 10 MB, 100 MB and
# 1 GB (by default; give the sizes in MB to choose), each a mix of copy
# scores and drills over all 40 Koch lessons with one bad line in a
# thousand, and prints the wall time and the peak memory (maximum resident
# set, from /usr/bin/time -v) of each run. The history is read as a stream,
# so the memory should stay the same whatever the size.
# Usage: bench/history_read.sh PATH_TO_SORVANE [SIZE_MB...]
set -euo pipefail
sorvane=$(realpath "${1:?path to the sorvane binary}")
shift
sizes=("${@:-10 100 1000}")
read -r -a sizes <<<"${sizes[*]}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
mkdir -p "$XDG_DATA_HOME/sorvane"
history="$XDG_DATA_HOME/sorvane/history.csv"

# Writes SIZE MB of history: a block of 10,000 distinct sessions repeated.
make_history() {
  python3 - "$1" "$history" <<'PY'
import random, sys
size, path = int(sys.argv[1]) << 20, sys.argv[2]
order = "KMURESNAPTLWI.JZFOY,VG5Q92H38B?47C1D60X'"
random.seed(1)
lines = []
for i in range(10000):
    lesson = 2 + i % 39
    drill = i % 7 == 6
    cells = []
    sent = errors = 0
    for ch in order[:lesson]:
        n = random.randint(1, 6) if drill else random.randint(5, 15)
        right = n - (random.random() < 0.1)
        sent, errors = sent + n, errors + n - right
        cells.append(f"{ch}={n}/{right}" + (f"/{random.randint(300, 900)}" if drill else ""))
    kind = "drill" if drill else "koch"
    line = (f'2026-{1 + i % 12:02d}-{1 + i % 28:02d}T20:00:00Z,{kind},{lesson},20,10,wpm,{i},,'
            f'{sent},{errors},{errors},{100 * (1 - errors / sent):.1f},"{" ".join(sorted(cells))}"\n')
    lines.append("a line that is no session\n" if i % 1000 == 999 else line)
block = "".join(lines).encode()
with open(path, "wb") as out:
    out.write(b"time,kind,lesson,speed,farnsworth,unit,seed,focus,sent,errors,distance,accuracy,characters\n")
    written = 0
    while written < size:
        out.write(block)
        written += len(block)
PY
}

# Runs the program under /usr/bin/time -v; prints seconds and peak MB.
measure() {
  /usr/bin/time -v "$sorvane" "$@" >/dev/null 2>"$work/time.txt" || true
  awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, t, ":"); s = t[n] + (n > 1 ? 60 * t[n - 1] : 0) + (n > 2 ? 3600 * t[n - 2] : 0)}
              /Maximum resident set size/ {kb = $2}
              END {printf "%8.2f s %8.1f MB\n", s, kb / 1024}' "$work/time.txt"
}

printf '%-10s %-14s %10s %11s\n' history command time "peak memory"
for mb in "${sizes[@]}"; do
  make_history "$mb"
  actual=$(du -m "$history" | cut -f1)
  printf '%-10s %-14s %s\n' "${actual} MB" "--progress" "$(measure --progress)"
  printf '%-10s %-14s %s\n' "${actual} MB" "--progress svg" "$(measure --progress "$work/p.svg")"
  printf '%-10s %-14s %s\n' "${actual} MB" "--focus weak" \
    "$(measure --wav "$work/o.wav" --koch 40 --focus weak --count 100 --seed 1)"
done
