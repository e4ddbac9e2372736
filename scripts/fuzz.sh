#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets of tests/fuzz with clang (ASan and UBSan on)
# in build-fuzz and runs each for SECONDS (default 60), as many at once as
# there are processors. Each starts from its seed corpus in
# tests/fuzz/corpus/TARGET/, which it only reads; the inputs it finds go to
# build-fuzz/corpus/TARGET/ and an input that breaks an invariant to
# build-fuzz/artifacts/. Exits non-zero when any target fails.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
#   TARGET: practice_text, document, settings_file, command_line (default all)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(practice_text document settings_file command_line)
build=build-fuzz
jobs=$(nproc)

# Warnings stay on but are not errors here: clang warns about other things
# than gcc, and the gcc build is the one that holds the line.
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSORVANE_FUZZ=ON -DSORVANE_SANITIZE=ON -DSORVANE_GUI=OFF -DSORVANE_BENCH=OFF \
  -DSORVANE_WARNINGS_AS_ERRORS=OFF -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"

mkdir -p "$build/artifacts" "$build/logs"
symbolizer=/usr/lib/llvm-14/bin/llvm-symbolizer
[[ -x $symbolizer ]] && export ASAN_SYMBOLIZER_PATH=$symbolizer
run_target() {
  local target=$1
  mkdir -p "$build/corpus/$target"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/artifacts/$target-" \
    "$build/corpus/$target" "tests/fuzz/corpus/$target" >"$build/logs/$target.log" 2>&1
}

failed=()
for ((first = 0; first < ${#targets[@]}; first += jobs)); do
  batch=("${targets[@]:first:jobs}")
  pids=()
  for target in "${batch[@]}"; do
    run_target "$target" &
    pids+=($!)
  done
  for i in "${!batch[@]}"; do
    target=${batch[$i]}
    if wait "${pids[$i]}"; then
      runs=$(grep -o 'Done [0-9]* runs' "$build/logs/$target.log" | tail -n 1 || true)
      echo "fuzz $target: ${runs:-done} in ${seconds} s, no invariant broken"
    else
      echo "fuzz $target: FAILED (log: $build/logs/$target.log)" >&2
      tail -n 30 "$build/logs/$target.log" >&2
      failed+=("$target")
    fi
  done
done
[[ ${#failed[@]} -eq 0 ]] || { echo "fuzz targets failed: ${failed[*]}" >&2; exit 1; }
