#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages that building, running and testing Sorvane
# need, and only those that are missing.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  qt6-base-dev libgl-dev libsdl2-dev libpulse-dev libx11-dev libsndfile1-dev libmp3lame-dev qt6-translations-l10n
  # The lesson window speaks English and Japanese through Qt's translation tools.
  qt6-l10n-tools qt6-tools-dev
  libespeak-ng-dev espeak-ng-data
  # --progress draws the learner's history as SVG with Qt's SVG generator.
  qt6-svg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-ipafont-gothic fonts-dejavu-core
)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(python3 xvfb xauth xdotool x11-utils imagemagick)
  # The lesson window is run in English and Japanese locales made by the test.
  packages+=(locales)
  # The sound-server device is tested against a private PulseAudio server,
  # and against a private PipeWire with WirePlumber on a session bus of its
  # own (PipeWire's PulseAudio service runs inside it: Debian's
  # pipewire-pulse package would conflict with pulseaudio).
  packages+=(pulseaudio pulseaudio-utils pipewire wireplumber dbus-daemon)
  # Every export format is read back with ffmpeg too, as most players do.
  packages+=(ffmpeg)
  # A course's answer sheets and keys are read back with pdftotext.
  packages+=(poppler-utils)
  # The progress page is measured in a real browser at 1,200 pixels.
  packages+=(chromium)
  # A replaced file's ACL is set and read back with setfacl and getfacl, and
  # the leftovers of a killed export are tested on a FUSE mount without
  # O_TMPFILE.
  packages+=(acl bindfs fuse3)
  # The install check: validators of the desktop entry and the AppStream
  # data, the manual page reader, the .deb tools and Debian's package
  # checker.
  packages+=(desktop-file-utils appstream man-db dpkg-dev file lintian)
  # The fuzz targets: clang with libFuzzer and the sanitizer runtimes, and
  # the symbolizer that names the functions in their reports.
  packages+=(clang libclang-rt-14-dev llvm-14)
fi
# bench/live_audio.sh: a private PulseAudio server and its recorder, the
# real program under Xvfb driven through XTest, window paints seen through
# XDamage (Debian's python3 with python3-xlib); a private PipeWire with
# WirePlumber, and the headers its graph-clock recorder is built with.
if [[ " $* " == *" --bench "* ]]; then
  packages+=(pulseaudio pulseaudio-utils python3 python3-xlib xvfb xauth xdotool cw ebook2cw time bc ffmpeg)
  packages+=(pipewire wireplumber dbus-daemon gcc pkg-config libpipewire-0.3-dev)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
