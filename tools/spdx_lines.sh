#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every source file names its licence in an SPDX line at its top: the first
# line, or the second after a "#!" line. With --check, lists the files that
# lack it and fails; without, adds the line to them.
# Usage: tools/spdx_lines.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
readonly licence="SPDX-License-Identifier: GPL-3.0-or-later"

sources() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -co --exclude-standard
  else
    find . -path './build*' -prune -o -type f -print | sed 's|^\./||'
  fi | grep -E '(\.(cpp|h|h\.in|py|sh)|(^|/)CMakeLists\.txt|^\.ci/run)$' | while read -r file; do
    [[ -f $file ]] && echo "$file"
  done
}

has_line() {
  head -2 "$1" | grep -qF "$licence"
}

add_line() {
  local file=$1 marker="#"
  [[ $file == *.cpp || $file == *.h || $file == *.h.in ]] && marker="//"
  if head -1 "$file" | grep -q '^#!'; then
    sed -i "1a $marker $licence" "$file"
  else
    sed -i "1i $marker $licence" "$file"
  fi
}

missing=()
while read -r file; do
  has_line "$file" || missing+=("$file")
done < <(sources)

if [[ "${1:-}" == "--check" ]]; then
  if ((${#missing[@]} > 0)); then
    printf 'no SPDX line: %s\n' "${missing[@]}"
    echo "tools/spdx_lines.sh adds it"
    exit 1
  fi
  echo "every source file has its SPDX line"
  exit 0
fi
for file in "${missing[@]}"; do add_line "$file"; done
echo "added the SPDX line to ${#missing[@]} file(s)"
