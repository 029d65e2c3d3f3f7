#!/usr/bin/env bash
# A start after a save that a kill interrupted, with a key file of the
# saved file deleted as well, as a user meets it in an 80 x 25 tmux pane:
# the program rolls the save back, rebuilds the key files from the
# restored data file ("REBUILDING KEY FILES FOR ZEPHTRAN" on the bottom
# line) and shows the main menu. Afterwards `bramblestock-db check` finds
# the directory sound, holding every transaction the writer committed and
# not the one it was killed in.
# The writer is the crash tests' child program, saving on the demo data.
# Exit 77: skipped (no tmux, or a build without the tests).
set -u

BUILD=${1:?usage: interrupted_update_test.sh BUILD_DIR}
. "$(dirname "$0")/tmux_lib.sh"
tmux_lib interrupted

BUILD=$(cd "$BUILD" && pwd)
. "$(dirname "$0")/program_lib.sh"
CHILD="$BUILD/fileengine/tests/fileengine_crash_child"
[ -x "$CHILD" ] || { echo "no $CHILD: skipped"; exit 77; }

mkdir "$TMP/demo"
"$DB" demo "$TMP/demo" >/dev/null || fail "no demo data"
demo_count=$("$DB" dump "$TMP/demo/ZEPHTRAN.DAT" | wc -l)

# marked: the saves the writer committed (0 until it marked one).
marked() {
  local m
  m=$(tr -cd 0-9 < "$TMP/marker" 2>/dev/null)
  echo $((10#${m:-0}))
}
# The writer stops before a write well inside its third save (after its
# journal and some of the files it writes) and says so ('p' on its note
# file); killed there, it leaves a save half done, whatever the load.
rm -rf "$TMP/books" "$TMP/marker" "$TMP/notes"
cp -r "$TMP/demo" "$TMP/books"
: > "$TMP/notes"
"$CHILD" "$TMP/books" "$TMP/marker" 10 3 3 9 1001-22 3>>"$TMP/notes" &
child=$!
wait_until grep -q p "$TMP/notes" || fail "the writer did not reach its pause"
kill -KILL "$child"
wait "$child" 2>/dev/null
[ -s "$TMP/books/ZEPHTEMP" ] && [ -e "$TMP/books/ZEPHTRAN.LOG" ] || fail "the kill did not land inside a save"
committed=$(marked)
rm -f "$TMP/books/ZEPHTRAN.K02"

start_shell prog
record_output

key "cd '$TMP/books'; '$PROG'; echo \"rc=\$?\"" Enter
wait_screen "Enter/Change Checks and Deposits" || fail "the main menu did not show: $(plain)"
wait_until output_has "REBUILDING" ||
  fail "no line about the key files being rebuilt"
key Q Enter
wait_screen "rc=0" || fail "Quit did not end the program with exit code 0"

"$DB" check "$TMP/books" > "$TMP/check" 2>&1 || fail "check found faults: $(cat "$TMP/check")"
for left in ZEPHTEMP ZEPHTRAN.LOG ZEPHSYS.LOG; do
  [ -e "$TMP/books/$left" ] && fail "$left was left"
done
[ -e "$TMP/books/ZEPHTRAN.K02" ] || fail "ZEPHTRAN.K02 was not rebuilt"
count=$("$DB" dump "$TMP/books/ZEPHTRAN.DAT" | wc -l)
[ "$count" = $((demo_count + committed)) ] || fail "$count transactions after $committed committed saves on $demo_count"
end_test "interrupted update test passed"
