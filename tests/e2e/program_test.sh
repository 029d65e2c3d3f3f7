#!/usr/bin/env bash
# The program as a new user meets it, in an 80 x 25 tmux pane: the
# README's run command (scripts/run-demo, here on a build that exists and
# a fresh demo directory) shows the opening lines and the main menu; F1
# shows the menu's help; every sub-menu opens and closes; Quit ends the
# program with exit code 0 and leaves the terminal exactly as it was.
# Exit 77: skipped (no tmux).
set -u

BUILD=${1:?usage: program_test.sh BUILD_DIR SOURCE_DIR}
SRC=${2:?usage: program_test.sh BUILD_DIR SOURCE_DIR}
. "$(dirname "$0")/tmux_lib.sh"
tmux_lib program

T -f /dev/null new-session -d -s prog -x 80 -y 25 \
  "env -i HOME='$TMP' HISTFILE=/dev/null TERM=tmux-256color LANG=C.UTF-8 PATH=/usr/bin:/bin PS1='$ ' bash --norc --noprofile"
T set -g -t prog escape-time 10 >/dev/null
T pipe-pane -t prog -o "cat >> '$TMP/output'"

plain() { T capture-pane -p -t prog; }
styled() { T capture-pane -p -e -t prog; }
# wait_screen TEXT: until the pane shows TEXT. gone TEXT: until it does not.
wait_screen() { wait_until shows prog "$1"; }
gone() { wait_until hides prog "$1"; }
# bar ITEM: until the menu bar is on the item (shown grey on black).
bar() { wait_until shows_styled prog $'\e[37m\e[40m'"$1"; }
keys() { T send-keys -t prog "$@"; }
# shell COMMAND: runs a command in the pane's shell and waits until it has
# printed "done" and the prompt is back.
shell() {
  T send-keys -t prog "$1; echo \"do\"\"ne\"" Enter
  wait_until at_prompt prog done || fail "the shell did not run '$1'"
}

shell "clear; stty -g > $TMP/stty.before"
before=$(styled)

day_before=$(date +%m/%d/%y)
T send-keys -t prog "BRAMBLE_BUILD_DIR='$BUILD' BRAMBLE_DEMO_DIR='$TMP/demo' '$SRC/scripts/run-demo'; echo \"rc=\$?\"" Enter
for text in "Bramblestock Demo Checkbook" "Enter/Change Checks and Deposits" "List Transactions for One Payee" \
  "Cancel Outstanding Checks" "Print Transaction Reports" "Maintain Lookup Files" "System Utilities" "Quit" \
  "[ F1 - Help ]" "╔══"; do
  wait_screen "$text" || fail "main menu: '$text' missing"
done
shows prog "$day_before" || shows prog "$(date +%m/%d/%y)" || fail "main menu: today's date missing"
bar " Enter/Change Checks and Deposits " || fail "main menu: the bar is not on the first item"
# The opening lines follow each other on row 25. The terminal gets only
# the cells that change, so the first line arrives whole and the last one
# (as long as the one before it, ending in the same letter) with "STD".
# (The pane's output reaches the file a moment after the pane.)
output_has() { sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$TMP/output" | grep -qaF -- "$1"; }
wait_until grep -qaF "OPENING FILE: ZEPHDEF" "$TMP/output" || fail "no opening line for ZEPHDEF"
wait_until output_has "STD" || fail "no opening line for ZEPHSTDT"

# F1: the help of the menus; Esc closes it.
keys F1
wait_screen "A menu lists what the program can do" || fail "F1 did not show the menu help"
keys Escape
gone "A menu lists what the program can do" || fail "Esc did not close the help"

# Every sub-menu opens and closes again.
for entry in "P:Report Transactions" "M:Enter/Change Bank Accounts" "S:Maintain System"; do
  letter=${entry%%:*}
  title=${entry#*:}
  keys "$letter" Enter
  wait_screen "$title" || fail "sub-menu '$title' did not open"
  keys Escape
  gone "$title" || fail "sub-menu '$title' did not close"
  wait_screen "Enter/Change Checks and Deposits" || fail "the main menu did not come back after '$title'"
done

# The colour choice opens from the utilities; Esc leaves it, and Esc
# again the utilities.
keys S Enter
wait_screen "Maintain System" || fail "the utilities did not open"
keys C Enter
wait_screen "<C>olor or <M>onochrome:" || fail "the colour choice did not open"
keys Escape
gone "<C>olor or <M>onochrome:" || fail "Esc did not leave the colour choice"
keys Escape
gone "Maintain System" || fail "Esc did not leave the utilities"

# Ctrl+C during a keyboard wait: the stop window; Enter goes on exactly
# where the program was (the same item under the bar).
keys Home
bar " Enter/Change Checks and Deposits " || fail "Home did not move the bar to the first item"
keys Down Down
bar " Cancel Outstanding Checks " || fail "Down Down did not move the bar to the third item"
menu=$(styled)
keys C-c
wait_screen "Program Stop" || fail "Ctrl+C did not show the stop window"
shows prog "Ctrl-Break" || fail "the stop window does not say Ctrl-Break"
shows prog "Press Esc to quit program, Enter to continue" || fail "the stop window's prompt is missing"
keys Enter
wait_until looks_as prog "$menu" || fail "after the stop window the menu is not as it was"

# Quit: the program ends with 0 and the terminal is as it was.
keys Q Enter
wait_screen "rc=0" || fail "Quit did not end the program with exit code 0 ($(plain | grep rc=))"
shell "clear; stty -g > $TMP/stty.after"
[ "$(styled)" = "$before" ] || fail "the screen after the program differs from before"
cmp -s "$TMP/stty.before" "$TMP/stty.after" || fail "the terminal modes differ after the program"

# SIGTERM ends a run as a normal end does: exit code 0, terminal as before.
T send-keys -t prog "BRAMBLE_BUILD_DIR='$BUILD' BRAMBLE_DEMO_DIR='$TMP/demo' '$SRC/scripts/run-demo'; echo \"rc=\$?\"" Enter
wait_screen "Enter/Change Checks and Deposits" || fail "the second start did not show the main menu"
pid=$(pgrep -n -f "$BUILD/app/bramblestock")
[ -n "$pid" ] && kill -TERM "$pid"
wait_screen "rc=0" || fail "SIGTERM did not end the program with exit code 0"
shell "clear; stty -g > $TMP/stty.term"
[ "$(styled)" = "$before" ] || fail "the screen after SIGTERM differs from before"
cmp -s "$TMP/stty.before" "$TMP/stty.term" || fail "the terminal modes differ after SIGTERM"
[ -e "$TMP/demo/ZEPHTEMP" ] && fail "SIGTERM left a transaction log"

if [ "$FAILED" != 0 ]; then
  echo "--- last screen"
  plain
  exit 1
fi
echo "program test passed"
