#!/usr/bin/env bash
# Installs the desktop integration files into a temporary prefix and checks what a
# desktop, a software centre and man would find there.
# Usage: install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR SOURCE_DIR" >&2
  exit 2
fi
build=$1 source=$2
here=$(cd "$(dirname "$0")" && pwd)
app_id=io.github.hourherald.HourHerald

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" --component desktop >/dev/null

failed=0
fail() {
  echo "install: FAILED: $1" >&2
  failed=1
}

desktop=$prefix/share/applications/$app_id.desktop
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
icon=$prefix/share/icons/hicolor/scalable/apps/hourherald.svg
manpage=$prefix/share/man/man1/hourherald.1.gz
for f in "$desktop" "$metainfo" "$icon" "$manpage"; do
  [ -f "$f" ] || fail "not installed: ${f#"$prefix"/}"
done
[ $failed -eq 0 ] || exit 1

# The clock reads its voices from the folder it starts in: the entry must start it in
# the voice folder under the prefix installed to, not the one configured.
path_line=$(grep '^Path=' "$desktop")
[ "$path_line" = "Path=$prefix/share/hourherald/voices" ] ||
  fail "desktop entry has '$path_line', expected Path=$prefix/share/hourherald/voices"
grep -qx 'Icon=hourherald' "$desktop" || fail "desktop entry does not name the icon hourherald"
grep -qx 'Exec=hourherald' "$desktop" || fail "desktop entry does not start hourherald"
grep -qx 'Exec=hourherald --speak' "$desktop" || fail "desktop entry has no Speak action"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
  fail "metainfo does not launch $app_id.desktop"

cmp -s "$icon" "$source/resources/icons/chimer.svg" || fail "installed icon is not chimer.svg"
zcat "$manpage" | cmp -s - "$build/packaging/hourherald.1" || fail "installed man page differs from hourherald.1"
grep -q '@[A-Z_]*@' <(zcat "$manpage") "$metainfo" && fail "a name the build fills in is left in the man page or metainfo"
man_out=$(MANWIDTH=80 man -l "$manpage" 2>/dev/null | head -n 8)
grep -q 'hourherald - talking clock' <<<"$man_out" || fail "man cannot read the installed page"

"$here/validate.sh" "$desktop" "$metainfo" "$manpage" || fail "validate.sh on the installed files"

# The tree as a software centre reads it: metainfo, its desktop entry and the icon together.
if ! appstreamcli validate-tree --no-net --no-color "$prefix"; then
  fail "appstreamcli validate-tree $prefix"
fi

[ $failed -eq 0 ] || exit 1
echo "install: desktop entry, metainfo, icon and man page installed and valid"
