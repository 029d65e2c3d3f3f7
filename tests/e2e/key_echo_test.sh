#!/usr/bin/env bash
# Types keys into bramblestock-key-echo running in an 80 x 25 tmux pane and
# compares the keycodes it logs with the expected ones: the alternates for
# Ctrl+Enter, Ctrl+Esc, Ctrl+PgUp and Ctrl+PgDn, F1..F12, the arrows, a
# lone Esc, Ctrl+Enter through tmux's extended keys, and raw protocol bytes.
# A second run with --legacy checks the plain forms. Exit 77: skipped.
set -u

BIN=${1:?usage: key_echo_test.sh path/to/bramblestock-key-echo}
. "$(dirname "$0")/tmux_lib.sh"
tmux_lib keys

# extended-keys lets the program's modifyOtherKeys request reach tmux.
printf 'set -s extended-keys on\nset -s escape-time 10\n' >"$TMP/tmux.conf"
EXTENDED=yes
# The probe runs on a server of its own, so that the test's server starts
# with the configuration and never overlaps a server that is exiting.
tmux -L "$SOCK-probe" -f /dev/null start-server \; set -s extended-keys on >/dev/null 2>&1 || EXTENDED=no
tmux -L "$SOCK-probe" kill-server >/dev/null 2>&1

# start NAME ARGS...: runs the echo tool in a new 80 x 25 session.
start() {
  local name=$1
  shift
  local log="$TMP/$name.log"
  : >"$log"
  T -f "$TMP/tmux.conf" new-session -d -s "$name" -x 80 -y 25 \
    "ESCDELAY=50 '$BIN' $* --log '$log'; sleep 600"
  wait_until grep -q '^protocol' "$log" && return 0
  fail "$name: the tool did not start"
  T capture-pane -p -t "$name"
  return 1
}

# more_lines LOG N: the log has more than N lines.
more_lines() { [ "$(lines_of "$1")" -gt "$2" ]; }

# keys NAME KEY...: sends each key in turn, each when the tool has logged
# the one before (so that a lone Esc is never joined to the next key).
keys() {
  local name=$1 log="$TMP/$1.log" n
  shift
  for k in "$@"; do
    n=$(lines_of "$log")
    T send-keys -t "$name" "$k"
    wait_until more_lines "$log" "$n" || fail "$name: nothing logged for $k"
  done
}

# bytes NAME HEX...: sends raw bytes, as a terminal would, and waits until
# the tool has logged the key they make.
bytes() {
  local name=$1 log="$TMP/$1.log" n
  shift
  n=$(lines_of "$log")
  T send-keys -t "$name" -H "$@"
  wait_until more_lines "$log" "$n" || fail "$name: nothing logged for the bytes $*"
}

# finish NAME EXPECTED: ends the tool with Ctrl+X and compares the log.
finish() {
  local name=$1 expected=$2 log="$TMP/$1.log"
  T send-keys -t "$name" C-x
  wait_until grep -q 'Ctrl+X' "$log"
  if diff -u <(printf '%s\n' "$expected") "$log"; then
    echo "ok $name"
  else
    fail "$name (expected -, got +)"
  fi
}

if start main; then
  keys main F10 C-j C-q M-PageUp M-PageDown
  keys main F1 F2 F3 F4 F5 F6 F7 F8 F9 F11 F12
  keys main Up Down Left Right C-Left Home End
  keys main Escape M-a
  # Ctrl+Esc as modifyOtherKeys and as kitty sends it, Shift+Esc in kitty form.
  bytes main 1b 5b 32 37 3b 35 3b 32 37 7e
  bytes main 1b 5b 32 37 3b 35 75
  bytes main 1b 5b 32 37 3b 32 75
  expected="protocol modifyOtherKeys
0x0118 Ctrl+Enter
0x0118 Ctrl+Enter
0x0117 Ctrl+Esc
0x011C Ctrl+PgUp
0x0120 Ctrl+PgDn
0x0801 F1
0x0802 F2
0x0803 F3
0x0804 F4
0x0805 F5
0x0806 F6
0x0807 F7
0x0808 F8
0x0809 F9
0x080B F11
0x080C F12
0x0106 Up
0x010D Down
0x0109 Left
0x010A Right
0x011D Ctrl+Left
0x0105 Home
0x010C End
0x0100 Esc
0x0441 Alt+A
0x0117 Ctrl+Esc
0x0117 Ctrl+Esc
0x0111 Shift+Esc"
  if [ "$EXTENDED" = yes ]; then
    keys main C-Enter
    expected="$expected
0x0118 Ctrl+Enter"
  fi
  finish main "$expected
0x0258 Ctrl+X"
fi

if start legacy --legacy; then
  keys legacy Enter F10 Escape BSpace Tab BTab
  finish legacy "protocol legacy
0x0101 Enter
0x0118 Ctrl+Enter
0x0100 Esc
0x0102 Backspace
0x0103 Tab
0x0114 Shift+Tab
0x0258 Ctrl+X"
fi

exit $FAILED
