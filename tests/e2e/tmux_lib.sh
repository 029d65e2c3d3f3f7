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

tmux_lib() {
  if ! command -v tmux >/dev/null 2>&1; then
    echo "tmux not found: skipped"
    exit 77
  fi
  TMP=$(mktemp -d)
  SOCK="bramble-$1-$$"
  FAILED=0
  trap 'T kill-server >/dev/null 2>&1; rm -rf "$TMP"' EXIT
}

T() { tmux -L "$SOCK" "$@"; }

# keep_server: an idle session that keeps the test's tmux server running
# while a test kills its pane's session and starts it again. Without it
# the server exits with its last session, and a new session asked for
# while it is still shutting down fails with "server exited
# unexpectedly". Call it before the first session (it starts the server
# without a configuration file).
keep_server() {
  T -f /dev/null new-session -d -s keep -x 80 -y 25 "sleep 100000"
}

fail() {
  echo "FAIL: $*"
  FAILED=1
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

# shows PANE TEXT / shows_styled PANE TEXT: the pane shows the text (in
# the styled capture, with tmux's escape sequences for the colours).
# hides PANE TEXT: it does not.
shows() { T capture-pane -p -t "$1" | grep -qF -- "$2"; }
shows_styled() { T capture-pane -p -e -t "$1" | grep -qF -- "$2"; }
hides() { ! shows "$1" "$2"; }

# looks_as PANE SCREEN: the pane's styled capture is exactly SCREEN.
looks_as() { [ "$(T capture-pane -p -e -t "$1")" = "$2" ]; }

# at_prompt PANE LINE: the pane's last lines are LINE and an empty shell
# prompt ("$ "), so the shell has run everything before it.
at_prompt() { [ "$(printf '%s' "$(T capture-pane -p -t "$1")" | tail -n 2)" = "$2"$'\n$' ]; }

# file_has FILE LINE: a line of the file is exactly LINE.
file_has() { grep -qxF -- "$2" "$1" 2>/dev/null; }

# lines_of FILE: the number of lines in the file.
lines_of() { wc -l <"$1" 2>/dev/null || echo 0; }

# synced PANE: until tmux has taken in everything written to the pane's
# terminal so far. A title change (which shows nothing) is written to the
# terminal behind it; tmux reads the terminal in order, so once the pane
# has that title, it has everything before it too.
SYNCS=0
title_is() { [ "$(T display -p -t "$1" '#{pane_title}')" = "$2" ]; }
synced() {
  SYNCS=$((SYNCS + 1))
  local mark="sync-$$-$SYNCS"
  printf '\033]2;%s\033\\' "$mark" >"$(T display -p -t "$1" '#{pane_tty}')"
  wait_until title_is "$1" "$mark"
}
