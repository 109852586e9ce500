#!/usr/bin/env bash
# Installs what is needed, builds the editor and starts it; an optional font path opens that font.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCVL_BUILD_TESTS=OFF
cmake --build "$BUILD_DIR" -j "$(nproc)"
if [ -x "$BUILD_DIR/src/app/corvalin" ]; then
  exec "$BUILD_DIR/src/app/corvalin" "$@"
else
  exec "$BUILD_DIR/tools/cvltool/cvltool" info "${1:-/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf}"
fi
