#!/usr/bin/env bash
# Validates the desktop entry, the AppStream metainfo and the man page as distributions do.
# Usage: validate.sh DESKTOP_FILE METAINFO_FILE MAN_PAGE
# Exit status: 0 all valid, 1 a file failed its check, 2 wrong use or a checker is missing.
set -uo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 DESKTOP_FILE METAINFO_FILE MAN_PAGE" >&2
  exit 2
fi
desktop=$1 metainfo=$2 manpage=$3

for tool in desktop-file-validate appstreamcli groff; do
  if ! command -v "$tool" >/dev/null; then
    echo "validate: $tool is not installed (scripts/setup installs it)" >&2
    exit 2
  fi
done
for f in "$desktop" "$metainfo" "$manpage"; do
  if [ ! -f "$f" ]; then
    echo "validate: no such file: $f" >&2
    exit 2
  fi
done

failed=0
fail() {
  echo "validate: FAILED: $1" >&2
  failed=1
}

# desktop-file-validate exits 0 on warnings; a warning here is a defect of ours too.
# Hints (suggestions that the standard leaves open) are shown but allowed.
out=$(desktop-file-validate "$desktop" 2>&1)
rc=$?
[ -n "$out" ] && printf '%s\n' "$out"
if [ $rc -ne 0 ] || grep -qE '(error|warning): ' <<<"$out"; then
  fail "desktop-file-validate $desktop"
fi

# A shell matches the running window to its entry by the window's class, which is the
# program's name.
if ! grep -qx 'StartupWMClass=hourherald' "$desktop"; then
  fail "$desktop has no StartupWMClass=hourherald"
fi

# A desktop in another language of the interface shows the entry's name, comment and
# summary in that language.
for lang in de fr sv ja; do
  for key in Name GenericName Comment; do
    grep -q "^$key\[$lang\]=." "$desktop" || fail "$desktop has no $key[$lang]"
  done
  for element in name summary; do
    grep -q "<$element xml:lang=\"$lang\">[^<]" "$metainfo" || fail "$metainfo has no <$element xml:lang=\"$lang\">"
  done
done

# appstreamcli fails on errors and warnings; --no-net keeps it from checking URLs.
out=$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1)
rc=$?
printf '%s\n' "$out"
if [ $rc -ne 0 ]; then
  fail "appstreamcli validate $metainfo"
fi

# groff reports undefined macros and bad requests on stderr and still exits 0, so any
# diagnostic counts. A compressed page is read through zcat.
if [[ $manpage == *.gz ]]; then
  out=$(zcat -- "$manpage" | groff -man -Tutf8 -ww 2>&1 >/dev/null)
else
  out=$(groff -man -Tutf8 -ww -- "$manpage" 2>&1 >/dev/null)
fi
rc=$?
if [ $rc -ne 0 ] || [ -n "$out" ]; then
  printf '%s\n' "$out"
  fail "groff -man $manpage"
fi

if [ $failed -ne 0 ]; then
  exit 1
fi
echo "validate: desktop entry, metainfo and man page are valid"
