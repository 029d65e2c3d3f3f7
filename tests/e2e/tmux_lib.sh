# The common part of the end-to-end tests that drive a program in tmux:
# sourced after the script has checked its arguments. Skips the test
# (exit 77) when tmux is missing; gives a temporary directory $TMP, a tmux
# server of the test's own (T ...), fail MESSAGE and $FAILED, and removes
# everything at the end.
#   tmux_lib NAME   (NAME: a short word for the server's socket)
#
# The tests never sleep for a fixed time and then look: they wait for what
# they expect (wait_until), so that a slow or loaded machine only makes
# them slower. Keys that the program decodes by timing (a lone Esc is Esc
# only when nothing follows it at once) are followed by a wait for their
# effect before the next key is sent.
#
# The helpers below that read or type work on one pane, $PANE: the
# session that start_shell (or the script) started last.

tmux_lib() {
  if ! command -v tmux >/dev/null 2>&1; then
    echo "tmux not found: skipped"
    exit 77
  fi
  TMP=$(mktemp -d)
  SOCK="bramble-$1-$$"
  FAILED=0
  PANE=
  trap 'T kill-server >/dev/null 2>&1; rm -rf "$TMP"' EXIT
}

T() { tmux -L "$SOCK" "$@"; }

# new_pane NAME COMMAND: a new 80 x 25 session NAME running COMMAND, made
# the pane the helpers work on. A short escape-time lets tmux pass a lone
# Esc on at once. The first one also starts an idle session that keeps the
# test's tmux server running while a test kills its pane's session and
# starts it again: without it the server exits with its last session, and
# a new session asked for while it is still shutting down fails with
# "server exited unexpectedly".
new_pane() {
  PANE=$1
  T has-session -t keep 2>/dev/null || T -f /dev/null new-session -d -s keep -x 80 -y 25 "sleep 100000"
  T -f /dev/null new-session -d -s "$1" -x 80 -y 25 "$2"
  T set -g -t "$1" escape-time 10 >/dev/null
}

# start_shell NAME: a pane with a bare interactive shell (HOME in $TMP,
# PATH only /usr/bin:/bin, no history, the prompt "$ ").
start_shell() {
  new_pane "$1" "env -i HOME='$TMP' HISTFILE=/dev/null TERM=tmux-256color LANG=C.UTF-8 PATH=/usr/bin:/bin PS1='$ ' bash --norc --noprofile"
}

# record_output: everything the pane's program writes to its terminal is
# appended to $TMP/output as well. output_has TEXT: that record, without
# its escape sequences, holds TEXT. (The record reaches the file a moment
# after the pane shows it, so a test waits for it.)
record_output() { T pipe-pane -t "$PANE" -o "cat >> '$TMP/output'"; }
output_has() { sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$TMP/output" 2>/dev/null | grep -qaF -- "$1"; }

fail() {
  echo "FAIL: $*"
  FAILED=1
}

# end_test MESSAGE: the end of a script. After a failure it shows the
# pane's last screen and exits 1; otherwise it prints MESSAGE and exits 0.
end_test() {
  if [ "$FAILED" != 0 ]; then
    echo "--- last screen"
    plain 2>/dev/null
    exit 1
  fi
  echo "$1"
  exit 0
}

# Every wait gives up after this many seconds: far longer than a loaded
# machine takes, so that only a fault runs into it.
WAIT_LIMIT=${BRAMBLE_E2E_WAIT:-30}

# wait_until COMMAND...: runs the command until it succeeds; 1 when it has
# not succeeded within WAIT_LIMIT seconds.
wait_until() {
  local deadline=$((SECONDS + WAIT_LIMIT))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# plain / styled: the pane's text, and the same with tmux's escape
# sequences for the colours.
plain() { T capture-pane -p -t "$PANE"; }
styled() { T capture-pane -p -e -t "$PANE"; }

# shows TEXT / shows_styled TEXT: the pane shows the text (in the styled
# capture, with the colours' escape sequences). hides TEXT: it does not.
shows() { plain | grep -qF -- "$1"; }
shows_styled() { styled | grep -qF -- "$1"; }
hides() { ! shows "$1"; }

# wait_screen TEXT / wait_gone TEXT: until the pane shows the text / no
# longer shows it; 1 when it does not come (or go) within WAIT_LIMIT.
wait_screen() { wait_until shows "$1"; }
wait_gone() { wait_until hides "$1"; }

# wait_shown TEXT: wait_screen that itself fails the test, naming the run
# $NAME, and shows the screen it gave up on.
wait_shown() {
  wait_until shows "$1" && return 0
  fail "$NAME: '$1' not shown"
  plain
  return 1
}

# looks_as SCREEN: the pane's styled capture is exactly SCREEN.
looks_as() { [ "$(styled)" = "$1" ]; }

# at_prompt LINE: the pane's last lines are LINE and an empty shell
# prompt ("$ "), so the shell has run everything before it.
at_prompt() { [ "$(printf '%s' "$(plain)" | tail -n 2)" = "$1"$'\n$' ]; }

# shell_run COMMAND LAST: types the command into the pane's shell and
# waits until it has run: its last line of output is LAST and the prompt
# is back.
shell_run() {
  T send-keys -t "$PANE" "$1" Enter
  wait_until at_prompt "$2" || fail "the shell did not run '$1'"
}

# key KEY...: tmux key names to the pane. type_text TEXT: the text as
# typed, letter for letter.
# KEY_PAUSE / TYPE_PAUSE (seconds, empty for none): a pause after each
# call, for scripts that send a key right after a lone Esc without
# waiting for the Esc's effect; the pause lets the program read the Esc
# alone rather than as the start of the next key.
KEY_PAUSE=
TYPE_PAUSE=
key() {
  T send-keys -t "$PANE" "$@"
  if [ -n "$KEY_PAUSE" ]; then sleep "$KEY_PAUSE"; fi
}
type_text() {
  T send-keys -t "$PANE" -l "$1"
  if [ -n "$TYPE_PAUSE" ]; then sleep "$TYPE_PAUSE"; fi
}

# cursor_has LABEL: the cursor stands right of LABEL on its row (at most
# 12 columns past it): the field after that label is being edited, so
# the keys before have reached the program. at_field LABEL WHAT: waits
# for that, and fails naming WHAT when it does not come.
cursor_has() {
  local LC_ALL=C.UTF-8 y x line prefix
  y=$(T display -p -t "$PANE" '#{cursor_y}')
  x=$(T display -p -t "$PANE" '#{cursor_x}')
  line=$(plain | sed -n "$((y + 1))p")
  [[ "$line" == *"$1"* ]] || return 1
  prefix=${line%%"$1"*}  # characters before the label (the frame lines are one each)
  [ "$x" -ge $((${#prefix} + ${#1})) ] && [ "$x" -le $((${#prefix} + ${#1} + 12)) ]
}
at_field() { wait_until cursor_has "$1" || fail "the field after '$1' was not reached ($2)"; }

# file_has FILE LINE: a line of the file is exactly LINE.
file_has() { grep -qxF -- "$2" "$1" 2>/dev/null; }

# wait_logged LINE: until a line of the log $LOG is LINE; else fails,
# naming the run $NAME, and prints the log.
wait_logged() {
  wait_until file_has "$LOG" "$1" && return 0
  fail "$NAME: no '$1' in the log"
  cat "$LOG"
  return 1
}

# lines_of FILE: the number of lines in the file.
lines_of() { wc -l <"$1" 2>/dev/null || echo 0; }

# synced: until tmux has taken in everything written to the pane's
# terminal so far. A title change (which shows nothing) is written to the
# terminal behind it; tmux reads the terminal in order, so once the pane
# has that title, it has everything before it too.
SYNCS=0
title_is() { [ "$(T display -p -t "$PANE" '#{pane_title}')" = "$1" ]; }
synced() {
  SYNCS=$((SYNCS + 1))
  local mark="sync-$$-$SYNCS"
  printf '\033]2;%s\033\\' "$mark" >"$(T display -p -t "$PANE" '#{pane_tty}')"
  wait_until title_is "$mark"
}
