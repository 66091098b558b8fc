#!/usr/bin/env bash
# The clock in each language of the interface as a screen-reader user meets it: started
# with LANG=de_DE.UTF-8, fr_FR.UTF-8, sv_SE.UTF-8 and ja_JP.UTF-8 in turn (locales this
# machine need not have generated), its context menu, the Options and About dialogs and
# the message of a WAV file that does not exist, read over AT-SPI, hold no English text
# and show the catalogue's translations; with en_US.UTF-8 and C the English ones. The
# speaking language stays English throughout: only the interface follows the locale.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

e2e_need_atspi

e2e_start_display
e2e_start_desktop_session
e2e_start_sound_server
e2e_make_voices 300
# The catalogues' sources as the build configured them (the .ts files).
catalogues=$(dirname "$HH_E2E_PROGRAM")/../resources/translations

for run in de_DE.UTF-8:de fr_FR.UTF-8:fr sv_SE.UTF-8:sv ja_JP.UTF-8:ja en_US.UTF-8:en C:en; do
  locale=${run%%:*} language=${run#*:}
  echo "--- LANG=$locale"
  if locale -a 2>/dev/null | grep -qix "${locale//UTF-8/utf8}"; then echo "(the locale $locale is generated here)"; fi
  # English speech, no announcement at start-up.
  e2e_settings "[General]" "Language=1" "Interval=0" "[Miscellaneous]" "NoTimeAtStartUp=1" "NoMessageOnError=1"
  e2e_start_clock env DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" QT_ACCESSIBILITY=1 \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LANG="$locale"
  e2e_find_window 10
  "$e2e_python" "$e2e_dir/accessibility.py" interface "$language" "$catalogues" ||
    e2e_fail "the interface under LANG=$locale is not in its language"
  e2e_close_window
  e2e_wait_clock 10 || e2e_fail "the clock under LANG=$locale did not end"
done
echo "PASS"
