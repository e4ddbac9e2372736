#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures and builds Sorvane as users get it: Release, without the tests
# and benchmarks, everything `cmake --install` and `cpack` need included.
# Build output goes to standard error, so that ./run.sh can stand in a pipe.
# Usage: scripts/build_release.sh BUILD_DIR [CMAKE_OPTION]...
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:?build folder}"
shift

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORVANE_TESTS=OFF -DSORVANE_BENCH=OFF "$@" >/dev/null
cmake --build "$build" -j "$(nproc)" >&2
