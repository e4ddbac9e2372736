#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs Sorvane from a build folder into a staging root and checks what a
# desktop needs of it: the desktop entry and the AppStream data validate, the
# manual page renders without warnings and names every option of --help, the
# icon is there in every size, the licence is there; then builds the .deb,
# checks the runtime dependencies its control file names, and has lintian
# find no error or warning in it. The release version is the same in the
# .deb, --version, the AppStream data and the manual page.
# Usage: install_check.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage="$work/stage"
id=org.sorvane.Sorvane
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
echo "installed:"
(cd "$stage" && find . -type f | sort | sed 's/^\./  /')

desktop="$stage/usr/share/applications/$id.desktop"
desktop-file-validate "$desktop" || fail "desktop entry does not validate"
grep -qx 'Exec=sorvane %f' "$desktop" || fail "Exec line"
grep -q '^Name\[ja\]=' "$desktop" && grep -q '^Comment\[ja\]=' "$desktop" || fail "Japanese name and comment"

appstreamcli validate --no-net "$stage/usr/share/metainfo/$id.metainfo.xml" || fail "AppStream data does not validate"

program="$stage/usr/bin/sorvane"
manual="$stage/usr/share/man/man1/sorvane.1.gz"
gzip -t "$manual" || fail "manual page is not compressed"
warnings=$(MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null || true)
[[ -z "$warnings" ]] || fail "manual page warnings: $warnings"
rendered=$(MANWIDTH=80 man -l "$manual" 2>/dev/null)
# Every option --help lists ("  -h, --help", "      --speed=N").
options=$("$program" --help | sed -En 's/^  (-[a-z])?(, |    )(--[a-z-]+).*/\1 \3/p')
[[ $(wc -w <<<"$options") -ge 9 ]] || fail "options read from --help: $options"
for option in $options; do
  grep -q -- "$option" <<<"$rendered" || fail "manual page lacks $option"
done
for section in "EXIT STATUS" FILES EXAMPLES; do
  grep -q "^$section" <<<"$rendered" || fail "manual page lacks $section"
done

for size in 16 32 48 64 128 256; do
  icon="$stage/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  file "$icon" | grep -q "PNG image data, $size x $size" || fail "icon $size x $size"
done
[[ -x "$program" ]] || fail "program not installed"

doc="$stage/usr/share/doc/sorvane"
grep -q '^License: GPL-3.0-or-later$' "$doc/copyright" || fail "copyright file"
zcat "$doc/changelog.gz" | sed -n 1p | grep '^sorvane (' >/dev/null || fail "changelog"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$stage/usr/share/metainfo/$id.metainfo.xml" \
  || fail "AppStream project licence"

# One release version: the last word of --version's first line.
version=$("$program" --version | head -1)
version=${version##* }
echo "release version: $version"
grep -q "release version=\"$version\"" "$stage/usr/share/metainfo/$id.metainfo.xml" \
  || fail "AppStream release is not $version"
# grep reads to the end (no -q): a reader that stops early would end zcat
# with SIGPIPE, which pipefail counts as a failure.
zcat "$manual" | grep "^\.TH SORVANE 1 \"[^\"]*\" \"Sorvane $version\"" >/dev/null ||
  fail "manual page version is not $version"

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/*.deb)
echo "package: $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for package in libqt6widgets6 libsdl2-2.0-0 libsndfile1 libespeak-ng1 fonts-ipafont-gothic; do
  grep -q "$package" <<<"$depends" || fail "Depends lacks $package"
done
[[ $(dpkg-deb -f "$deb" Section) == hamradio ]] || fail "section"
[[ -n $(dpkg-deb -f "$deb" Maintainer) ]] || fail "maintainer"
dpkg-deb -c "$deb" | grep "usr/share/applications/$id.desktop" >/dev/null || fail "package lacks the desktop entry"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "package version $(dpkg-deb -f "$deb" Version) is not $version"

# What Debian's own checker says of the package: no error, no warning. It
# warns when run as root, which CI does; that is no tag.
tags=$(lintian --no-tag-display-limit "$deb" 2>/dev/null || true)
echo "lintian: ${tags:-no tags}"
grep -E '^[EW]: ' <<<"$tags" && fail "lintian errors or warnings"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "install checks passed"
