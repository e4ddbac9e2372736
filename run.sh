#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Sorvane (Release) and starts it; an argument is the practice text
# file to open.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

"$here/scripts/install_deps.sh"
cmake -S "$here" -B "$here/build-release" -DCMAKE_BUILD_TYPE=Release -DSORVANE_BENCH=OFF >/dev/null
cmake --build "$here/build-release" -j "$(nproc)" --target sorvane
exec "$here/build-release/src/sorvane" "$@"
