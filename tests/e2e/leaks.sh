#!/usr/bin/env bash
# The real program under valgrind's memcheck: started, closed in the middle of a word
# of its start-up announcement, it ends with status 0, with no memory error, no block
# definitely lost, and none of its own memory blocks (GlobalAlloc, LocalAlloc) left:
# a playback's blocks are released when the window closes during a word. The core
# keeps its live blocks in a table, so a block never freed is "still reachable" to
# valgrind and is found here by where it was allocated. Memory that Qt, fontconfig
# and the X and sound libraries keep until exit is still reachable too and is not
# counted; valgrind.supp lists the library reports that are hidden, and why.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_need valgrind

e2e_start_display
e2e_start_sound_server
e2e_start_recording
e2e_make_voices 250 _itis=3000
e2e_settings "[General]" "Language=1" "Interval=0"
e2e_start_clock valgrind --leak-check=full --errors-for-leak-kinds=definite --show-leak-kinds=all \
  --error-exitcode=99 --trace-children=yes --child-silent-after-fork=yes --num-callers=40 \
  --suppressions="$e2e_dir/valgrind.supp" --log-file="$e2e_work/valgrind.log"
# Everything is some twenty times slower under valgrind.
e2e_find_window 90

e2e_wait_heard en_itis 0 60 "the start-up announcement did not begin within 60 s"
e2e_close_window
e2e_wait_clock 60

log=$e2e_work/valgrind.log
grep -q 'ERROR SUMMARY: ' "$log" || e2e_fail "valgrind gave no summary"

# valgrind's records, blank-line separated: "report" prints the errors and the
# definite leaks (everything but the libraries' reachable memory), "ours" the
# leaks whose allocation was made by the core's memory blocks themselves.
records() {
  awk -v want="$1" '
    function flush() { if (text != "" && ((want == "ours" && ours) || (want == "report" && !library))) printf "%s", text }
    /^==[0-9]+== *$/ { flush(); text = ""; line = 0; ours = 0; library = 0; next }
    {
      text = text $0 "\n"
      line++
      if (line == 1 && $0 ~ /(still reachable|possibly lost|indirectly lost) in loss record/) library = 1
      if (line == 3 && $0 ~ /\(memory\.cpp:[0-9]+\)/) ours = 1
    }
    END { flush() }' "$log"
}
if [ "$e2e_clock_status" -eq 99 ]; then
  records report >&2
  e2e_fail "memcheck found memory errors or definite leaks"
fi
ours=$(records ours)
[ -z "$ours" ] || { echo "$ours" >&2; e2e_fail "memory blocks of the program were not released at exit"; }
[ "$e2e_clock_status" -eq 0 ] || e2e_fail "the clock ended with status $e2e_clock_status, not 0"
grep 'ERROR SUMMARY' "$log"
echo "PASS"
