#!/bin/bash
# Pictures of Kolwerra's windows for the README: builds the window tests and runs their
# screenshot case on a virtual X display. Writes docs/*.png.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh >&2
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
cmake --build build --target test_app >&2
mkdir -p docs
KOLWERRA_SCREENSHOT_DIR="$PWD/docs" QT_QPA_PLATFORM=xcb LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 \
  xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" build/test_app --gtest_filter=Screenshots.*
ls -l docs/*.png
