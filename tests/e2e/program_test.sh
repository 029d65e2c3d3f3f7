#!/usr/bin/env bash
# The program as a new user meets it, in an 80 x 25 tmux pane: the
# README's run command (scripts/run-demo, here on a build that exists and
# a fresh demo directory) shows the opening lines and the main menu; F1
# shows the menu's help; every sub-menu opens and closes; Quit ends the
# program with exit code 0 and leaves the terminal exactly as it was.
# Then: options joined by commas, a suspension (SIGTSTP) and fg, a write
# past the file-size limit, and a directory without a settings file.
# Exit 77: skipped (no tmux).
set -u

BUILD=${1:?usage: program_test.sh BUILD_DIR SOURCE_DIR}
SRC=${2:?usage: program_test.sh BUILD_DIR SOURCE_DIR}
. "$(dirname "$0")/tmux_lib.sh"
tmux_lib program

start_shell prog
record_output

styled_not() { [ "$(styled)" != "$1" ]; }
# bar ITEM: until the menu bar is on the item (shown grey on black).
bar() { wait_until shows_styled $'\e[37m\e[40m'"$1"; }
# shell COMMAND: runs a command in the pane's shell and waits until it has
# printed "done" and the prompt is back.
shell() { shell_run "$1; echo \"do\"\"ne\"" done; }
# The program started from the pane's shell (not one of another test run).
program_pid() { pgrep -P "$(T display-message -p -t "$PANE" '#{pane_pid}')" -f bramblestock; }

shell "clear; stty -g > $TMP/stty.before"
before=$(styled)

day_before=$(date +%m/%d/%y)
key "BRAMBLE_BUILD_DIR='$BUILD' BRAMBLE_DEMO_DIR='$TMP/demo' '$SRC/scripts/run-demo'; echo \"rc=\$?\"" Enter
for text in "Bramblestock Demo Checkbook" "Enter/Change Checks and Deposits" "List Transactions for One Payee" \
  "Cancel Outstanding Checks" "Print Transaction Reports" "Maintain Lookup Files" "System Utilities" "Quit" \
  "[ F1 - Help ]" "╔══"; do
  wait_screen "$text" || fail "main menu: '$text' missing"
done
shows "$day_before" || shows "$(date +%m/%d/%y)" || fail "main menu: today's date missing"
bar " Enter/Change Checks and Deposits " || fail "main menu: the bar is not on the first item"
# The opening lines follow each other on row 25. The terminal gets only
# the cells that change, so the first line arrives whole and the last one
# (as long as the one before it, ending in the same letter) with "STD".
# (The pane's output reaches the file a moment after the pane.)
wait_until grep -qaF "OPENING FILE: ZEPHDEF" "$TMP/output" || fail "no opening line for ZEPHDEF"
wait_until output_has "STD" || fail "no opening line for ZEPHSTDT"

# F1: the help of the menus; Esc closes it.
key F1
wait_screen "A menu lists what the program can do" || fail "F1 did not show the menu help"
key Escape
wait_gone "A menu lists what the program can do" || fail "Esc did not close the help"

# Every sub-menu opens and closes again.
for entry in "P:Report Transactions" "M:Enter/Change Bank Accounts" "S:Maintain System"; do
  letter=${entry%%:*}
  title=${entry#*:}
  key "$letter" Enter
  wait_screen "$title" || fail "sub-menu '$title' did not open"
  key Escape
  wait_gone "$title" || fail "sub-menu '$title' did not close"
  wait_screen "Enter/Change Checks and Deposits" || fail "the main menu did not come back after '$title'"
done

# The colour choice opens from the utilities; Esc leaves it, and Esc
# again the utilities.
key S Enter
wait_screen "Maintain System" || fail "the utilities did not open"
key C Enter
wait_screen "<C>olor or <M>onochrome:" || fail "the colour choice did not open"
key Escape
wait_gone "<C>olor or <M>onochrome:" || fail "Esc did not leave the colour choice"
key Escape
wait_gone "Maintain System" || fail "Esc did not leave the utilities"

# Ctrl+C during a keyboard wait: the stop window; Enter goes on exactly
# where the program was (the same item under the bar).
key Home
bar " Enter/Change Checks and Deposits " || fail "Home did not move the bar to the first item"
key Down Down
bar " Cancel Outstanding Checks " || fail "Down Down did not move the bar to the third item"
menu=$(styled)
key C-c
wait_screen "Program Stop" || fail "Ctrl+C did not show the stop window"
shows "Ctrl-Break" || fail "the stop window does not say Ctrl-Break"
shows "Press Esc to quit program, Enter to continue" || fail "the stop window's prompt is missing"
key Enter
wait_until looks_as "$menu" || fail "after the stop window the menu is not as it was"

# Quit: the program ends with 0 and the terminal is as it was.
key Q Enter
wait_screen "rc=0" || fail "Quit did not end the program with exit code 0 ($(plain | grep rc=))"
shell "clear; stty -g > $TMP/stty.after"
[ "$(styled)" = "$before" ] || fail "the screen after the program differs from before"
cmp -s "$TMP/stty.before" "$TMP/stty.after" || fail "the terminal modes differ after the program"

# SIGTERM ends a run as a normal end does: exit code 0, terminal as before.
key "BRAMBLE_BUILD_DIR='$BUILD' BRAMBLE_DEMO_DIR='$TMP/demo' '$SRC/scripts/run-demo'; echo \"rc=\$?\"" Enter
wait_screen "Enter/Change Checks and Deposits" || fail "the second start did not show the main menu"
pid=$(program_pid)
[ -n "$pid" ] && kill -TERM "$pid"
wait_screen "rc=0" || fail "SIGTERM did not end the program with exit code 0"
shell "clear; stty -g > $TMP/stty.term"
[ "$(styled)" = "$before" ] || fail "the screen after SIGTERM differs from before"
cmp -s "$TMP/stty.before" "$TMP/stty.term" || fail "the terminal modes differ after SIGTERM"
[ -e "$TMP/demo/ZEPHTEMP" ] && fail "SIGTERM left a transaction log"

PROG="$(cd "$BUILD" && pwd)/app/bramblestock"
DB="$(cd "$BUILD" && pwd)/tools/bramblestock-db"
# The waits below end on what the pane shows, never on a fixed pause, so
# that a loaded machine makes them slower but not wrong.
# shell_ready NAME: clears the pane and waits for the shell (the output,
# in capitals, is not the typed line).
shell_ready() {
  key "clear; echo ready-$1 | tr a-z A-Z" Enter
  wait_screen "READY-$(tr a-z A-Z <<<"$1")" || fail "the shell did not come back ($1)"
}
# same_modes NAME: the terminal's modes now are the ones before the program.
same_modes() {
  key "stty -g > $TMP/stty.$1; echo saved-$1 | tr a-z A-Z" Enter
  wait_screen "SAVED-$(tr a-z A-Z <<<"$1")" || fail "stty did not run ($1)"
  cmp -s "$TMP/stty.before" "$TMP/stty.$1" || fail "the terminal modes differ after $1"
}
# wait_change TEXT: until the coloured pane is no longer TEXT.
wait_change() { wait_until styled_not "$1"; }

# Commas separate the items of the command line, inside one argument too.
shell_ready commas
key "cd '$TMP/demo'; '$PROG' 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19; echo \"rc=\$?\"" Enter
wait_screen "rc=255" || fail "19 items joined by commas did not end with exit code 255"
plain | grep -qF "Too many arguments on the command line!" || fail "no 'Too many arguments' for 19 items joined by commas"
# V=N,M=Y: no sound and no stop window, so Ctrl+C does nothing and a
# refused key rings no bell. The bar's move after them shows that both
# were dealt with (in a stop window Down would only beep).
shell_ready options
key "'$PROG' V=N,M=Y; echo \"rc=\$?\"" Enter
wait_screen "Enter/Change Checks and Deposits" || fail "V=N,M=Y: the main menu did not show"
wait_screen "[ F1 - Help ]"
menu=$(styled)
bells_before=$(tr -cd '\a' < "$TMP/output" | wc -c)
key z C-c Down
wait_change "$menu" || fail "V=N,M=Y: Down after Ctrl+C did not move the bar"
plain | grep -qF "Program Stop" && fail "V=N,M=Y: Ctrl+C showed the stop window (M=Y not taken)"
[ "$(tr -cd '\a' < "$TMP/output" | wc -c)" = "$bells_before" ] || fail "V=N,M=Y: a refused key rang the bell"
key Q Enter
wait_screen "rc=0" || fail "V=N,M=Y: Quit did not end the program"

# Suspend and resume: SIGTSTP from outside gives the shell a sane
# terminal; fg brings the screen back as it was, and key work.
shell_ready suspend
key "'$PROG'" Enter
wait_screen "Enter/Change Checks and Deposits" || fail "suspend: the main menu did not show"
wait_screen "[ F1 - Help ]"
menu=$(styled)
key Down
wait_change "$menu" || fail "suspend: Down did not move the bar"
menu=$(styled)
pid=$(program_pid)
[ -n "$pid" ] && kill -TSTP "$pid"
wait_screen "Stopped" || fail "SIGTSTP did not stop the program"
plain | grep -qF "Enter/Change Checks and Deposits" && fail "after SIGTSTP the program's screen is still shown"
same_modes stopped
key "echo typed | tr a-z A-Z" Enter
wait_screen "TYPED" || fail "after SIGTSTP the shell does not run what is typed"
key "clear; fg" Enter
wait_until looks_as "$menu" || fail "after fg the screen is not as it was"
key Down
wait_change "$menu" || fail "after fg the key do nothing"
key Q Enter
wait_gone "Enter/Change Checks and Deposits" || fail "after a suspension Quit did not end the program"
key "echo \"rc=\$?\"" Enter  # fg's status: the program's
wait_screen "rc=0" || fail "after a suspension Quit did not end the program with exit code 0"
same_modes resumed

# A write past the file-size limit is a disk error (the device error
# window), not the end of the program; Abort ends it with 2 and a sane
# terminal.
mkdir -p "$TMP/limit"
"$DB" settings "$TMP/limit" --title "Limit" >/dev/null || fail "could not make the settings file"
shell_ready limit
key "cd '$TMP/limit'; (ulimit -f 0; exec '$PROG'); echo \"rc=\$?\"" Enter
wait_screen "Error on disk C: during write" || fail "a write past the file-size limit did not show the device error window"
key a
wait_screen "rc=2" || fail "Abort did not end the program with exit code 2"
same_modes limit

# A directory without a settings file: the stop, then one line on what to do.
mkdir -p "$TMP/empty"
shell_ready empty
key "cd '$TMP/empty'; '$PROG'; echo \"rc=\$?\"" Enter
wait_screen "ZEPHDEF: FILE NOT FOUND" || fail "no stop for a missing ZEPHDEF.DAT"
key Escape
wait_screen "rc=0" || fail "Esc in the stop window did not end the program with exit code 0"
plain | grep -qF "bramblestock-db settings . --title" || fail "no advice on making a data directory"
same_modes empty

end_test "program test passed"
