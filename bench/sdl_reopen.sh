#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How long a Write takes when it opens the SDL device again after a rest, on
# SDL's dummy driver and on its PulseAudio back-end with a private server.
#
# Usage: bench/sdl_reopen.sh [BUILD_DIR]   (default build; needs its
#          bench/sdl_reopen built)
#   RESTS=10   rests measured on each driver
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
work=$(mktemp -d /tmp/sorvane-sdl-reopen.XXXXXX)
pids=()

cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

reopen="$build/bench/sdl_reopen"

echo "dummy:"
SDL_AUDIODRIVER=dummy "$reopen" "${RESTS:-10}"

# shellcheck source=bench/private_sound_server.sh
source "$here/private_sound_server.sh"
use_private_sound_server
start_private_pulseaudio
use_bench_sink
echo "pulseaudio (private server):"
SDL_AUDIODRIVER=pulseaudio "$reopen" "${RESTS:-10}"
