#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times a one-hour MP3 export of random five-character groups with and
# without spoken answers (--speak), and prints the ratio of the two times.
# Two ratios, since the answers make the recording longer:
#   per hour of audio: one hour with speech against one hour without, each
#     from as many groups as fill the hour (the target: at most 1.5);
#   same text: the groups of the hour without speech, spoken too, against
#     the same export without speech (mostly the extra audio to encode).
# Usage: bench/speech_timing.sh PATH_TO_SORVANE [SPEED] [MINUTES]
set -euo pipefail
sorvane=${1:?path to the sorvane binary}
speed=${2:-20}
minutes=${3:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"

groups() {  # groups COUNT FILE: the same groups every time
  python3 - "$1" "$2" <<'PY'
import random, sys
random.seed(1)
alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
count, path = int(sys.argv[1]), sys.argv[2]
open(path, "w").write(" ".join("".join(random.choice(alphabet) for _ in range(5)) for _ in range(count)))
PY
}

seconds_of() {  # the length of a WAV file in seconds
  python3 -c "import sys, wave; w = wave.open(sys.argv[1]); print(w.getnframes() / w.getframerate())" "$1"
}

# How many groups fill the hour, measured on a short WAV export (fast).
groups_for_an_hour() {  # groups_for_an_hour [EXTRA OPTIONS...]
  groups 100 "$work/probe.txt"
  "$sorvane" --export "$work/probe.wav" --speed "$speed" "$@" "$work/probe.txt"
  python3 -c "import sys; print(int(100 * float(sys.argv[1]) * 60 / float(sys.argv[2])))" "$minutes" \
    "$(seconds_of "$work/probe.wav")"
}

timed() {  # timed NAME TEXT [EXTRA OPTIONS...]: prints the seconds taken
  local name=$1 text=$2
  shift 2
  local start end
  start=$(date +%s.%N)
  "$sorvane" --export "$work/$name.mp3" --speed "$speed" "$@" "$text"
  end=$(date +%s.%N)
  python3 -c "import sys; print(f'{float(sys.argv[2]) - float(sys.argv[1]):.1f}')" "$start" "$end"
}

plain_groups=$(groups_for_an_hour)
spoken_groups=$(groups_for_an_hour --speak)
groups "$plain_groups" "$work/plain.txt"
groups "$spoken_groups" "$work/spoken.txt"

plain=$(timed plain "$work/plain.txt")
spoken_hour=$(timed spoken_hour "$work/spoken.txt" --speak)
spoken_same=$(timed spoken_same "$work/plain.txt" --speak)

ratio() { python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.2f}')" "$1" "$2"; }
echo "speed $speed, $minutes minutes of MP3 at 44,100 samples per second"
echo "without speech: $plain_groups groups, $plain s"
echo "with speech, $minutes minutes of audio: $spoken_groups groups, $spoken_hour s (ratio $(ratio "$spoken_hour" "$plain"))"
echo "with speech, the same $plain_groups groups: $spoken_same s (ratio $(ratio "$spoken_same" "$plain"))"
python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) / float(sys.argv[2]) <= 1.5 else 1)" "$spoken_hour" "$plain"
