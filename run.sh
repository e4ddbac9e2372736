#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Sorvane (Release) and starts it with the arguments given: a practice
# text file to open, or any of the program's options (./run.sh --export ...).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

"$here/scripts/install_deps.sh" >&2
"$here/scripts/build_release.sh" "$here/build-release"
echo "run.sh: the program is build-release/src/sorvane; 'sudo cmake --install build-release' installs it as sorvane" >&2
exec "$here/build-release/src/sorvane" "$@"
