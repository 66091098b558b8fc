#!/usr/bin/env bash
# Shows that validate.sh rejects each kind of broken file, and only for that file.
# Usage: selftest.sh GOOD_DESKTOP GOOD_METAINFO GOOD_MAN_PAGE
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
good=("$1" "$2" "$3")
broken=("$here/broken/broken.desktop" "$here/broken/broken.metainfo.xml" "$here/broken/broken.1")
checks=("desktop-file-validate" "appstreamcli validate" "groff -man")

failures=0
for i in 0 1 2; do
  files=("${good[@]}")
  files[i]=${broken[$i]}
  err=$("$here/validate.sh" "${files[@]}" 2>&1 >/dev/null)
  rc=$?
  failed_lines=$(grep '^validate: FAILED: ' <<<"$err")
  if [ $rc -ne 1 ]; then
    echo "selftest: ${broken[$i]##*/}: exit status $rc, expected 1"; failures=$((failures + 1))
  elif [ "$failed_lines" != "validate: FAILED: ${checks[$i]} ${broken[$i]}" ]; then
    echo "selftest: ${broken[$i]##*/}: reported"; echo "$failed_lines"
    echo "  expected only: ${checks[$i]} ${broken[$i]}"; failures=$((failures + 1))
  else
    echo "selftest: ${broken[$i]##*/} rejected by ${checks[$i]}"
  fi
done

err=$("$here/validate.sh" "${good[@]}" 2>&1 >/dev/null)
rc=$?
if [ $rc -ne 0 ]; then
  echo "selftest: the good files were rejected (exit $rc):"; echo "$err"; failures=$((failures + 1))
fi
exit $((failures > 0))
