#!/usr/bin/env bash
# The program killed with SIGKILL in a real terminal (an 80 x 25 tmux pane
# with an interactive shell), at moments of a journey recognised on the
# screen: the main menu, a form half typed, a payee just saved, the
# register, the help window, the stop window, a report on the screen, the
# device choice. After each kill the program is started again in the same
# terminal: it must show the main menu as a first start does, keep what
# was saved before the kill and nothing half typed, and at its end leave
# the terminal as the shell had it (the normal screen, the cursor shown,
# no keypad or mouse modes, the shell's line editing and echo working).
# Then every file passes `bramblestock-db check`. The kills land inside
# writes too, in the headless kill trials (app/tests/kill_test.cc); here
# the terminal is what they try.
# Exit 77: skipped (no tmux).
set -u

BUILD=$(cd "${1:?usage: kill_test.sh BUILD_DIR}" && pwd)
. "$(dirname "$0")/tmux_lib.sh"
. "$(dirname "$0")/program_lib.sh"
tmux_lib kill

demo_data
copy_help

start_shell kill

flag() { T display -p -t "$PANE" "#{$1}"; }

# The shell prompt is back and takes a command: the terminal works.
shell_sound() {  # WHAT
  local mark="sound-$RANDOM"
  key C-u
  type_text "clear; echo $mark; stty -a | tr ' ' '\\n' | grep -xE -- '-?(icanon|echo|isig|icrnl|opost)' | tr '\\n' ' '; echo"
  key Enter
  wait_screen "$mark" || { fail "$1: the shell does not answer"; return; }
  wait_until at_prompt_any || { fail "$1: no prompt after the command"; return; }
  local modes
  modes=$(plain | grep -E '(^| )-?icanon( |$)' | head -1 | sed 's/ *$//')
  [ "$modes" = "icrnl opost isig icanon echo" ] || fail "$1: the terminal modes are '$modes'"
  [ "$(flag alternate_on)" = 0 ] || fail "$1: the alternate screen is still on"
  [ "$(flag cursor_flag)" = 1 ] || fail "$1: the cursor is hidden"
  [ "$(flag keypad_flag)$(flag keypad_cursor_flag)" = 00 ] || fail "$1: a keypad mode is left on"
  [ "$(flag mouse_any_flag)" = 0 ] || fail "$1: a mouse mode is left on"
}
at_prompt_any() { [ "$(printf '%s' "$(plain)" | tail -n 1)" = '$' ]; }

# start: the program in the data directory; its process id in $TMP/pid
# (the shell execs it, so the id is the program's own).
start() {
  rm -f "$TMP/pid"
  key C-u
  type_text "cd '$DATA' && sh -c 'echo \$\$ > \"$TMP/pid\"; exec \"$PROG\"'; echo \"rc=\$?\""
  key Enter
  wait_screen "Enter/Change Checks and Deposits" || fail "the program did not show its main menu"
}
# kill_now WHAT: SIGKILL to the program, the shell's prompt back.
kill_now() {
  local pid
  pid=$(cat "$TMP/pid" 2>/dev/null)
  [ -n "$pid" ] || { fail "$1: no process id"; return; }
  kill -KILL "$pid"
  wait_screen "rc=137" || fail "$1: the shell did not see the kill"
}
# again WHAT: the next start in the same terminal comes up as a first
# start does (the main menu whole, in its place), and a normal end
# leaves the terminal sound.
again() {
  start
  wait_until looks_as_menu || fail "$1: the next start's main menu differs:
$(plain)"
}
looks_as_menu() { [ "$(plain)" = "$MENU" ]; }
quit() {  # WHAT
  key Escape
  wait_screen "rc=0" || fail "$1: the next run did not end with exit code 0"
  shell_sound "$1"
}

# The main menu as an undisturbed first start shows it.
start
MENU=$(plain)
quit "a first run"

# 1. At the main menu.
start
kill_now "the main menu"
again "after a kill at the main menu"
quit "after a kill at the main menu"

# 2. A payee saved, then a second one half typed when the kill comes.
start
key M Enter
wait_screen "Enter/Change Payees" || fail "the lookup menu did not open"
key Down Enter
wait_screen "Find:" || fail "the payee list did not open"
key IC
wait_screen "Record will be Added" || fail "Ins did not open the payee form"
type_text "Saved Before Kill"; key F10
wait_gone "Record will be Added" || fail "the payee was not saved"
key IC
wait_screen "Record will be Added" || fail "Ins did not open the payee form again"
type_text "Half Typed"
wait_screen "Half Typed" || fail "the half-typed name does not show"
kill_now "a form half typed"
again "after a kill in a form"
quit "after a kill in a form"
"$DB" dump "$DATA/ZEPHPAY.DAT" | grep -qF "Saved Before Kill" || fail "the payee saved before the kill is lost"
"$DB" dump "$DATA/ZEPHPAY.DAT" | grep -qF "Half Typed" && fail "the half-typed payee was stored"

# 3. The register of an account, and F1's help window over it.
start
key Home Enter
wait_screen "Bank Account Number:" || fail "the register did not open"
type_text "1001-22"; key Enter
wait_screen "First Prairie Bank" || fail "the register did not load"
kill_now "the register"
again "after a kill in the register"
key Home Enter
wait_screen "Bank Account Number:" || fail "the register did not open again"
key F1
wait_screen "Esc Close" || fail "F1 did not show the help window"
kill_now "the help window"
again "after a kill in the help window"
quit "after a kill in the help window"

# 4. The stop window (Ctrl+C).
start
key C-c
wait_screen "Press Esc to quit program, Enter to continue" || fail "Ctrl+C did not show the stop window"
kill_now "the stop window"
again "after a kill in the stop window"
quit "after a kill in the stop window"

# 5. A report on the screen, paused by a key, and the device choice.
start
key P Enter
wait_screen "Report Transactions" || fail "the report menu did not open"
key Enter
wait_screen "Account Number:" || fail "no selection window"
type_text "1001-22"; key Enter
wait_screen "Output Report to:" || fail "no device choice"
kill_now "the device choice"
again "after a kill in the device choice"
key P Enter
wait_screen "Report Transactions" || fail "the report menu did not open again"
key Enter
wait_screen "Account Number:" || fail "no selection window again"
type_text "1001-22"; key Enter
wait_screen "Output Report to:" || fail "no device choice again"
key s Enter
wait_screen "Ready to Print..." || fail "no 'Ready to Print...'"
key Space
wait_screen "Press any key to continue." || fail "the report on the screen did not reach its end"
kill_now "a report on the screen"
again "after a kill in a report"
quit "after a kill in a report"

data_sound
end_test "kill test passed (8 kills)"
