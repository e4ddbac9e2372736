#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Sorvane and runs every test: unit, GUI and end to end; then the unit
# and GUI tests again under AddressSanitizer and UndefinedBehaviorSanitizer;
# then the build users get, as ./run.sh makes it: it starts, installs and
# packages; then each fuzz target for 30 seconds from its seed corpus. The
# builds here treat warnings as errors.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install_deps.sh --test
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build build -j "$jobs"
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" --timeout 300)

# The sanitizer build covers the window code too, on the offscreen platform.
# Leaks of the system's session-bus and font libraries are suppressed; the
# end-to-end runs stay with the normal build.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSORVANE_SANITIZE=ON -DSORVANE_BENCH=OFF \
  -DSORVANE_GUI=ON -DSORVANE_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build build-asan -j "$jobs" --target unit_tests sound_server_tests gui_tests
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS="suppressions=$PWD/../tests/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 QT_QPA_PLATFORM=offscreen \
  ctest --output-on-failure -j "$jobs" -L 'unit|gui' --timeout 300)

# The user's build: ./run.sh's configuration in a folder of its own, where a
# warning that only the optimiser at -O3 finds fails the run, not a user's
# build. It must start, install and make a .deb that lintian accepts.
scripts/build_release.sh build-user -DSORVANE_WARNINGS_AS_ERRORS=ON
tests/release_check.sh build-user

# The practice-text loader, the document, the settings file and the command
# line under libFuzzer (clang, build-fuzz).
scripts/fuzz.sh 30
