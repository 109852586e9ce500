#!/usr/bin/env bash
# Installs what building, running and testing need, from Debian's packages.
# Quick when everything is already there.
set -euo pipefail
# librsvg2-bin draws the icons; dpkg-dev finds the Debian package's dependencies. The validators of
# the desktop files test what is installed.
BUILD_PKGS="build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev libfontconfig-dev libfreetype-dev libharfbuzz-dev
  libgtest-dev libgmock-dev libbenchmark-dev librsvg2-bin dpkg-dev
  libttfautohint-dev"
RUN_PKGS="fonts-dejavu-core xdg-utils fontconfig"
TEST_PKGS="python3 python3-fonttools fonttools fonts-liberation2 fonts-freefont-ttf ttf-bitstream-vera
  fonts-droid-fallback fonts-noto-core fonts-baekmuk xvfb xauth poppler-utils
  desktop-file-utils appstream shared-mime-info fonts-inter-variable libharfbuzz-bin opentype-sanitizer"
BENCH_PKGS="fonts-babelstone-han fonts-hanazono"

want="$BUILD_PKGS $RUN_PKGS"
case "${1:-run}" in
  test) want="$want $TEST_PKGS" ;;
  bench) want="$want $TEST_PKGS $BENCH_PKGS" ;;
esac

missing=""
for p in $want; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing:$missing"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
