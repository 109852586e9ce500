#!/usr/bin/env bash
# The installed program as a desktop and Debian see it.
#
#   package_test.sh install SOURCE_DIR BUILD_DIR   `cmake --install` into a scratch root: the desktop
#       entry, the software-centre description and the MIME type pass their validators, the icon
#       the entry names is there at every size, and the names agree with the editor's own .ttf
#       association.
#   package_test.sh deb SOURCE_DIR BUILD_DIR VERSION   `cpack -G DEB`: the package declares its
#       dependencies, holds its files under /usr only, and the programs unpacked from it run.
#
# CMAKE and CPACK name the tools of the build (default: the ones on PATH). Exit code 77 (a skip)
# when a tool a check needs is not installed.
set -uo pipefail

mode=$1 src=$2 build=$3 version=${4:-}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/cvl-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

need() {
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: needs $tool"
      exit 77
    fi
  done
}

# Width and height of a PNG file, from its IHDR chunk.
png_size() {
  od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", (($1*256+$2)*256+$3)*256+$4, (($5*256+$6)*256+$7)*256+$8 }'
}

# The files every install holds, below the prefix folder $1.
check_tree() {
  local root=$1
  for f in bin/corvalin bin/cvltool bin/cvltool-qt; do
    [ -x "$root/$f" ] || fail "$f is missing or not executable"
  done
  for f in share/applications/corvalin.desktop share/metainfo/org.brantel.Corvalin.metainfo.xml \
      share/mime/packages/corvalin.xml share/icons/hicolor/scalable/apps/corvalin.svg \
      share/corvalin/help/index.html share/corvalin/templates/README.md share/corvalin/cvl.tip; do
    [ -s "$root/$f" ] || fail "$f is missing"
  done
  for size in 48 64 128 256; do
    local png=$root/share/icons/hicolor/${size}x${size}/apps/corvalin.png
    if [ ! -s "$png" ]; then
      fail "the ${size}x${size} icon is missing"
    elif [ "$(png_size "$png")" != "${size}x${size}" ]; then
      fail "the ${size}x${size} icon is $(png_size "$png") pixels"
    fi
  done
}

# The value of a key of the desktop entry $1.
desktop_value() {
  sed -n "s/^$2=//p" "$1" | head -1
}

check_install() {
  need desktop-file-validate appstreamcli update-mime-database
  local root=$scratch/root/usr
  if ! DESTDIR=$scratch/root "${CMAKE:-cmake}" --install "$build" --prefix /usr >"$scratch/install.log" 2>&1; then
    cat "$scratch/install.log"
    fail "cmake --install failed"
    return
  fi
  check_tree "$root"
  local desktop=$root/share/applications/corvalin.desktop
  local metainfo=$root/share/metainfo/org.brantel.Corvalin.metainfo.xml

  # Hints are suggestions; warnings and errors are faults.
  local out
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
  if grep -Eq "(error|warning):" <<<"$out"; then fail "desktop-file-validate: $out"; fi
  out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
  # The whole tree: the component's launchable entry and its icon are found beside it.
  out=$(appstreamcli validate-tree --no-net "$scratch/root" 2>&1) || fail "appstreamcli validate-tree: $out"

  # The entry starts the installed program and shows the installed icon.
  local exec icon
  exec=$(desktop_value "$desktop" Exec)
  [ -x "$root/bin/${exec%% *}" ] || fail "Exec=$exec does not name an installed program"
  icon=$(desktop_value "$desktop" Icon)
  [ -s "$root/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "Icon=$icon is not an installed icon"
  grep -q "<launchable type=\"desktop-id\">corvalin.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch corvalin.desktop"

  # The editor's own association writes a user-level entry under the same id, with the same MIME
  # types: it then replaces this entry rather than listing the program twice.
  local assoc_h=$src/src/app/platform/association.h assoc_cpp=$src/src/app/platform/association.cpp
  if [ -f "$assoc_h" ]; then
    grep -q 'kDesktopEntryId = "corvalin.desktop"' "$assoc_h" ||
      fail "the association's desktop entry id is not corvalin.desktop"
    local types
    types=$(grep -o 'TrueTypeMimeTypes() { return {[^}]*}' "$assoc_cpp" | grep -o '"[^"]*"' | tr -d '"' | tr '\n' ';')
    [ "$(desktop_value "$desktop" MimeType)" = "$types" ] ||
      fail "MimeType=$(desktop_value "$desktop" MimeType) differs from the association's types $types"
    # Its icon is the installed one, not a generic font icon.
    local assoc_icon
    assoc_icon=$(grep -o '"Icon=[^\\"]*' "$assoc_cpp" | head -1 | cut -d= -f2)
    [ "$assoc_icon" = "$icon" ] || fail "the association writes Icon=$assoc_icon, the installed entry Icon=$icon"
  fi

  # The MIME database built from the package file alone knows .ttf files as font/ttf.
  mkdir -p "$scratch/mime/packages"
  cp "$root/share/mime/packages/corvalin.xml" "$scratch/mime/packages/"
  out=$(XDG_DATA_HOME=$scratch XDG_DATA_DIRS=$scratch update-mime-database "$scratch/mime" 2>&1) || fail "update-mime-database: $out"
  [ -z "$out" ] || fail "update-mime-database complained: $out"
  grep -qx "50:font/ttf:\*.ttf" "$scratch/mime/globs2" || fail "*.ttf is not font/ttf: $(cat "$scratch/mime/globs2")"
  grep -qx "application/x-font-ttf font/ttf" "$scratch/mime/aliases" || fail "application/x-font-ttf is no alias of font/ttf"
}

check_deb() {
  need "${CPACK:-cpack}" dpkg-deb dpkg-shlibdeps
  if ! "${CPACK:-cpack}" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log"
    fail "cpack failed"
    return
  fi
  local debs=("$scratch"/pkg/corvalin_*.deb)
  if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "cpack wrote no single corvalin_*.deb: $(ls "$scratch/pkg")"
    return
  fi
  local deb=${debs[0]}
  local arch
  arch=$(dpkg --print-architecture)
  [ "$(basename "$deb")" = "corvalin_${version}_${arch}.deb" ] || fail "package file name $(basename "$deb")"
  [ "$(dpkg-deb -f "$deb" Package)" = corvalin ] || fail "Package: $(dpkg-deb -f "$deb" Package)"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version: $(dpkg-deb -f "$deb" Version)"

  # Every library the programs link and every tool the editor starts is a dependency.
  local depends names
  depends=$(dpkg-deb -f "$deb" Depends)
  names=$(sed 's/ *([^)]*)//g; s/ *, */\n/g' <<<"$depends")
  for p in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libqt6network6 \
      fontconfig xdg-utils; do
    grep -Fqx "$p" <<<"$names" || fail "Depends lacks $p: $depends"
  done

  # Nothing outside /usr; no file of the build tree.
  local outside
  outside=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -Ev '^\./(usr/.*)?$')
  [ -z "$outside" ] || fail "files outside /usr: $outside"

  dpkg-deb -x "$deb" "$scratch/x" || { fail "dpkg-deb -x failed"; return; }
  local root=$scratch/x/usr
  check_tree "$root"

  # The unpacked programs run: cvltool reads a font as the built one does, hands a Qt verb to the
  # packaged cvltool-qt beside it, and the editor opens a font and ends.
  local font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
  if [ ! -f "$font" ]; then
    echo "SKIP: the programs' start needs fonts-dejavu-core"
    [ $failures -eq 0 ] && exit 77
    return
  fi
  local packaged built
  packaged=$("$root/bin/cvltool" info "$font" 2>&1) || fail "packaged cvltool info: $packaged"
  built=$("$build/tools/cvltool/cvltool" info "$font" 2>&1)
  [ "$packaged" = "$built" ] || fail "packaged cvltool info differs from the built one: $packaged"
  QT_QPA_PLATFORM=offscreen "$root/bin/cvltool" render "$font" "$scratch/sheet.png" --glyphs 1-20 \
      >"$scratch/render.log" 2>&1 || fail "packaged cvltool render: $(cat "$scratch/render.log")"
  [ "$(head -c4 "$scratch/sheet.png" 2>/dev/null | od -An -c | tr -d ' ')" = "211PNG" ] ||
    fail "packaged cvltool render wrote no PNG"

  local home=$scratch/home
  mkdir -p "$home/run" "$home/fonts"
  chmod 700 "$home/run"
  cp "$font" "$home/fonts/Sans.ttf"
  local out
  out=$(HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/run \
      QT_QPA_PLATFORM=offscreen CORVALIN_EXIT_AFTER_OPEN=1 timeout 60 "$root/bin/corvalin" "$home/fonts/Sans.ttf" 2>&1)
  local rc=$?
  [ $rc -eq 0 ] || fail "the packaged editor ended with $rc: $out"
  grep -qx "opened $home/fonts/Sans.ttf" <<<"$out" || fail "the packaged editor did not open the font: $out"
}

case $mode in
  install) check_install ;;
  deb) check_deb ;;
  *) echo "usage: package_test.sh install|deb SOURCE_DIR BUILD_DIR [VERSION]"; exit 2 ;;
esac
if [ $failures -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "ok"
