#!/bin/bash
# The one install list of Kolwerra: everything the build, the tests and the benchmarks need on
# a Debian 12 machine. Installs only what is missing, so a second run costs nothing.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config git ca-certificates
  # Qt 6 widgets, its offscreen and xcb platform plugins, its German translations
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-translations-l10n
  # picture libraries
  libjpeg62-turbo-dev libpng-dev zlib1g-dev libtiff-dev
  libdeflate-dev liblzma-dev libzstd-dev
  # today's formats (libheif1 holds Debian 12's HEVC and AV1 decoders) and colour profiles
  libwebp-dev libheif-dev libheif1 libjxl-dev liblcms2-dev
  # fonts: an Arial-compatible face for the test picture and a sans face for the windows
  fonts-liberation2 fonts-dejavu-core fontconfig
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libgif-dev hyperfine graphicsmagick time
  # independent decoders and encoders used by conformance tests and benchmarks
  python3 python3-pil python3-numpy imagemagick netpbm libtiff-tools giflib-tools
  # fuzzing: clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
  # checks of the installed desktop entry
  desktop-file-utils
  webp libheif-examples libavif-bin libjxl-tools
  # screenshots of the windows
  xvfb xauth x11-apps
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
