#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks a build as users get it (scripts/build_release.sh): the program
# tells its version, opens its window (on Qt's offscreen platform, SDL's
# dummy audio) and quits cleanly when the session ends it, saving its
# settings; then it installs and packages (tests/res/install_check.sh).
# Usage: release_check.sh BUILD_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build=$(cd "${1:?build folder}" && pwd)
program="$build/src/sorvane"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$program" --version | head -1 | grep -Eq "^Sorvane [0-9.]+$" || { echo "FAIL: --version"; exit 1; }

XDG_CONFIG_HOME="$work" SDL_AUDIODRIVER=dummy "$program" -platform offscreen 2>"$work/stderr" &
window=$!
sleep 3
if ! kill -0 "$window" 2>/dev/null; then
  wait "$window" || true
  echo "FAIL: the window did not stay open:"; cat "$work/stderr"; exit 1
fi
kill -TERM "$window"
status=0
wait "$window" || status=$?
[[ $status -eq 0 ]] || { echo "FAIL: exit status $status after SIGTERM:"; cat "$work/stderr"; exit 1; }
[[ $(stat -c %s "$work/Sorvane.ini") -eq 4 ]] || { echo "FAIL: settings not saved on quit"; exit 1; }
echo "the release build starts and quits cleanly"

"$here/res/install_check.sh" "$build"
