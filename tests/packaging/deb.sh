#!/usr/bin/env bash
# Builds the Debian package with CPack into a temporary folder and checks its control
# fields and contents as a user installing it would rely on them.
# Usage: deb.sh BUILD_DIR [--with-binary] [--with-voices]
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [--with-binary] [--with-voices]" >&2
  exit 2
fi
build=$1
shift
with_binary=0 with_voices=0
for arg in "$@"; do
  case $arg in
    --with-binary) with_binary=1 ;;
    --with-voices) with_voices=1 ;;
    *) echo "deb: unknown option $arg" >&2; exit 2 ;;
  esac
done
app_id=io.github.hourherald.HourHerald

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! out=$(cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" 2>&1); then
  printf '%s\n' "$out" >&2
  echo "deb: FAILED: cpack" >&2
  exit 1
fi
debs=("$work"/out/hourherald_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "deb: FAILED: expected one hourherald_*.deb, found: ${debs[*]}" >&2
  exit 1
fi
deb=${debs[0]}

failed=0
fail() {
  echo "deb: FAILED: $1" >&2
  failed=1
}

[ "$(dpkg-deb -f "$deb" Package)" = hourherald ] || fail "package name is not hourherald"
[ "$(dpkg-deb -f "$deb" Maintainer)" = "HourHerald developers" ] || fail "maintainer"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6widgets6 libqt6svg6 libpulse0 qt6-qpa-plugins; do
  grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib"
done

dpkg-deb -x "$deb" "$work/root"
root=$work/root
for f in usr/share/applications/$app_id.desktop usr/share/metainfo/$app_id.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/hourherald.svg usr/share/man/man1/hourherald.1.gz; do
  [ -f "$root/$f" ] || fail "package lacks /$f"
done
if [ -f "$root/usr/share/applications/$app_id.desktop" ]; then
  path_line=$(grep '^Path=' "$root/usr/share/applications/$app_id.desktop")
  [ "$path_line" = "Path=/usr/share/hourherald/voices" ] ||
    fail "desktop entry has '$path_line', expected Path=/usr/share/hourherald/voices"
fi
if [ $with_binary -eq 1 ]; then
  [ -x "$root/usr/bin/hourherald" ] || fail "package lacks /usr/bin/hourherald"
fi
if [ $with_voices -eq 1 ]; then
  n=$(find "$root/usr/share/hourherald/voices" -name '*.wav' 2>/dev/null | wc -l)
  [ "$n" -gt 0 ] || fail "package has no voice files in /usr/share/hourherald/voices"
  echo "voice files: $n"
fi
# Nothing from the build machine may leak into the package.
if dpkg-deb -c "$deb" | grep -vE ' \./usr(/|$)' | grep -q .; then
  dpkg-deb -c "$deb" | grep -vE ' \./usr(/|$)' >&2
  fail "files outside /usr"
fi

[ $failed -eq 0 ] || exit 1
echo "deb: ${deb##*/} has the right fields and contents"
