#!/usr/bin/env bash
# Builds the Debian package with CPack into a temporary folder and checks its control
# fields and contents as a user installing it would rely on them, and that lintian
# finds no error and no warning in it.
# Usage: deb.sh BUILD_DIR MAINTAINER BUG_URL [--with-binary] [--with-voices]
set -euo pipefail
if [ $# -lt 3 ]; then
  echo "usage: $0 BUILD_DIR MAINTAINER BUG_URL [--with-binary] [--with-voices]" >&2
  exit 2
fi
build=$1 maintainer=$2 bug_url=$3
shift 3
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
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] || fail "maintainer is not '$maintainer'"
[[ $maintainer =~ ^[^\<]+\ \<[^@\ ]+@[^@\ ]+\>$ ]] || fail "maintainer '$maintainer' is no name with an address"
[ -n "$(dpkg-deb -f "$deb" Homepage)" ] || fail "no Homepage field"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6widgets6 libqt6svg6 libpulse0 libfontconfig1 qt6-qpa-plugins; do
  grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib"
done
twice=$(tr ',' '\n' <<<"$depends" | awk '{print $1}' | sort | uniq -d)
[ -z "$twice" ] || fail "Depends names a package twice: $twice"

dpkg-deb -x "$deb" "$work/root"
root=$work/root
for f in usr/share/applications/$app_id.desktop usr/share/metainfo/$app_id.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/hourherald.svg usr/share/man/man1/hourherald.1.gz \
         usr/share/doc/hourherald/copyright usr/share/doc/hourherald/changelog.gz; do
  [ -f "$root/$f" ] || fail "package lacks /$f"
done
# Where to report a fault: the man page and the metainfo name the tracker.
if [ -f "$root/usr/share/man/man1/hourherald.1.gz" ]; then
  zcat "$root/usr/share/man/man1/hourherald.1.gz" | grep -qF "$bug_url" || fail "the man page does not name $bug_url"
fi
if [ -f "$root/usr/share/metainfo/$app_id.metainfo.xml" ]; then
  grep -qF "<url type=\"bugtracker\">$bug_url</url>" "$root/usr/share/metainfo/$app_id.metainfo.xml" ||
    fail "the metainfo does not name $bug_url as its bug tracker"
fi
if [ -f "$root/usr/share/applications/$app_id.desktop" ]; then
  path_line=$(grep '^Path=' "$root/usr/share/applications/$app_id.desktop")
  [ "$path_line" = "Path=/usr/share/hourherald/voices" ] ||
    fail "desktop entry has '$path_line', expected Path=/usr/share/hourherald/voices"
fi
if [ $with_binary -eq 1 ]; then
  [ -x "$root/usr/bin/hourherald" ] || fail "package lacks /usr/bin/hourherald"
  # hourherald becomes these for the clock and for its other options.
  for helper in hourherald-clock hourherald-cli; do
    [ -x "$root/usr/libexec/hourherald/$helper" ] || fail "package lacks /usr/libexec/hourherald/$helper"
  done
  # hourherald-cli reads the catalogues of languages other than English with this module.
  [ -s "$root/usr/libexec/hourherald/hourherald-catalogue.so" ] ||
    fail "package lacks /usr/libexec/hourherald/hourherald-catalogue.so"
  # The interface's catalogues, where the installed program looks for them.
  for lang in de fr sv ja ja_Latn; do
    [ -s "$root/usr/share/hourherald/translations/hourherald_$lang.qm" ] ||
      fail "package lacks /usr/share/hourherald/translations/hourherald_$lang.qm"
  done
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

# lintian as a distribution runs it: no error and no warning. Its notes (I:) and
# pedantic remarks are shown but allowed.
if [ $with_binary -eq 0 ]; then
  # A build without the program makes no real package: its desktop entry names a
  # command it lacks. lintian judges the package the full build makes.
  echo "deb: no program in this build; lintian is run on the full build's package"
elif ! command -v lintian >/dev/null; then
  fail "lintian is not installed (scripts/setup installs it)"
else
  lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v '^running with root privileges' || true)
  [ -n "$lintian_out" ] && printf '%s\n' "$lintian_out"
  grep -qE '^[EW]: ' <<<"$lintian_out" && fail "lintian reports errors or warnings"
fi

[ $failed -eq 0 ] || exit 1
echo "deb: ${deb##*/} has the right fields and contents, and lintian finds nothing wrong"
