#!/bin/bash
# Installs what is missing, builds Kolwerra into build/ and runs it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh >&2
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
cmake --build build >&2
exec build/kolwerra "$@"
