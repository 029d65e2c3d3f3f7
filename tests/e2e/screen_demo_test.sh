#!/usr/bin/env bash
# Runs bramblestock-screen-demo in an 80 x 25 tmux pane and checks what the
# terminal shows: the box characters and colours of windows opened over
# each other, each screen back unchanged when the window over it closes,
# the monochrome display under NO_COLOR, the request to enlarge a small
# terminal, and the user's terminal exactly as before (screen contents with
# attributes, cursor, tty modes) after a normal end, SIGTERM and a crash.
# Exit 77: skipped (no tmux).
set -u

BIN=${1:?usage: screen_demo_test.sh path/to/bramblestock-screen-demo}
. "$(dirname "$0")/tmux_lib.sh"
tmux_lib screen

# The demo runs through a short wrapper, so that its command line fits on
# one line; the wrapper keeps the exit code in the log and its own
# messages off the screen.
cat >"$TMP/d" <<EOF
#!/usr/bin/env bash
exec 2>/dev/null
name=\$1
shift
env "\$@" '$BIN' --log "$TMP/\$name.log"
echo "rc \$?" >> "$TMP/\$name.log"
EOF
chmod +x "$TMP/d"

# A plain shell in the pane, so that the screen before and after the
# program can be compared.
start_shell demo

cursor() { T display -p -t "$PANE" '#{cursor_x},#{cursor_y}'; }

# wait_for FILE TEXT: until a line of FILE is TEXT; then until the pane
# has everything the demo wrote before it (it logs each step after
# drawing it).
wait_for() {
  wait_until file_has "$1" "$2" || { fail "no '$2' in $1"; return 1; }
  synced
}

# expect_in NAME CAPTURE TEXT: the capture contains the text.
expect_in() {
  case "$2" in
    *"$3"*) ;;
    *) fail "$1: '$3' not shown"; echo "$2" | head -25 ;;
  esac
}

# run NAME ENV...: on a cleared screen with a coloured line, types the
# command, notes the screen, and starts it.
run() {
  local name=$1
  shift
  LOG="$TMP/$name.log"
  : >"$LOG"
  shell_run "clear; stty -g > '$TMP/stty.before'; printf 'hello \\033[1;31mred\\033[0m world\\n'" "hello red world"
  local command="$TMP/d $name $*"
  key "$command"
  wait_until typed "${command% }" || fail "$name: the command was not typed"
  BEFORE=$(styled)
  key Enter
}
# typed TEXT: the last line of the pane is the prompt with TEXT after it.
typed() { [ "$(printf '%s' "$(plain)" | tail -n 1)" = "\$ $1" ]; }

# same_as_before NAME: the screen is as it was when the command was typed,
# with the shell's next prompt on the line below; cursor and tty modes too.
same_as_before() {
  local want="$BEFORE"$'\n$'  # captures end at the last line that is not blank
  wait_until looks_as "$want" || { fail "$1: screen differs"; plain; }
  synced
  [ "$(cursor)" = "2,2" ] || fail "$1: cursor at $(cursor), not after the prompt"
  shell_run "stty -g > '$TMP/stty.after'" "\$ stty -g > '$TMP/stty.after'"
  cmp -s "$TMP/stty.before" "$TMP/stty.after" || fail "$1: tty modes differ"
}

# --- Colour: windows over each other, closed again -------------------------
run colour
wait_for "$LOG" "step 1"
S1_PLAIN=$(plain)
S1_STYLED=$(styled)
expect_in "step 1" "$S1_PLAIN" "Bramblestock screen demo"
expect_in "step 1" "$S1_PLAIN" "░▒▓█ Checks, deposits and balances █▓▒░"
expect_in "step 1" "$S1_STYLED" $'\e[30m\e[47m                            Bramblestock screen demo'

key Space
wait_for "$LOG" "step 2"
S2_PLAIN=$(plain)
S2_STYLED=$(styled)
expect_in "step 2" "$S2_PLAIN" "╔════════════════════════════════════════╗"
expect_in "step 2" "$S2_PLAIN" "╠════════════════════════════════════════╣"
expect_in "step 2" "$S2_PLAIN" "║   1/05/90  Grocery Store      -1234.50 ║"
expect_in "step 2" "$S2_PLAIN" "║  Café naïve  «½»  £ ¥ ¢                ║"
expect_in "step 2" "$S2_PLAIN" "╚══════════════[ F1 - Help ]═════════════╝"
expect_in "step 2" "$S2_STYLED" $'\e[93mBank Accounts\e[97m'

key Space
wait_for "$LOG" "step 3"
S3_STYLED=$(styled)
expect_in "step 3" "$(plain)" "┌────────── Choose ──────────────┐"
expect_in "step 3" "$S3_STYLED" $'\e[5m\e[34m Quit '

key Space
wait_for "$LOG" "step 4"
expect_in "step 4" "$(plain)" "║  Press Enter to Delete     ║"
[ "$(cursor)" = "65,16" ] || fail "step 4: cursor at $(cursor), not 65,16"

key Space
wait_for "$LOG" "step 5"
[ "$(styled)" = "$S3_STYLED" ] || fail "step 5: the menu screen did not come back"
key Space
wait_for "$LOG" "step 6"
[ "$(styled)" = "$S2_STYLED" ] || fail "step 6: the first window did not come back"
key Space
wait_for "$LOG" "step 7"
[ "$(styled)" = "$S1_STYLED" ] || fail "step 7: the background did not come back"
key Space
wait_for "$LOG" "rc 0"
same_as_before "normal end"

# --- A terminal too small, then large enough again --------------------------
run small
wait_for "$LOG" "step 1"
key Space
wait_for "$LOG" "step 2"
T resize-window -t demo -x 60 -y 20
wait_screen "Please enlarge the terminal to 80 x 25 (now 60 x 20)" || fail "small: no request"
T resize-window -t demo -x 80 -y 25
wait_until looks_as "$S2_STYLED" || { fail "small: the screen did not come back"; plain; }
key Escape
wait_for "$LOG" "rc 0"
same_as_before "after a resize"

# --- Monochrome -------------------------------------------------------------
run mono NO_COLOR=1
wait_for "$LOG" "step 1"
key Space
wait_for "$LOG" "step 2"
MONO=$(styled)
if printf '%s' "$MONO" | grep -Eq $'\e\\[(3[0-7]|4[0-7]|9[0-7]|10[0-7])m'; then
  fail "mono: colour sequences shown"
fi
expect_in "mono" "$MONO" $'\e[1m'
expect_in "mono" "$MONO" $'\e[7m'
expect_in "mono" "$(plain)" "║   1/05/90  Grocery Store      -1234.50 ║"
key q
wait_for "$LOG" "rc 0"
same_as_before "monochrome"

# --- SIGTERM and a crash ----------------------------------------------------
for sig in TERM SEGV; do
  run "sig$sig"
  wait_for "$LOG" "step 1"
  key Space
  wait_for "$LOG" "step 2"
  kill "-$sig" "$(sed -n 's/^pid //p' "$LOG")"
  case $sig in
    TERM) wait_for "$LOG" "rc 143" ;;
    SEGV) wait_for "$LOG" "rc 139" ;;
  esac
  same_as_before "SIG$sig"
done

end_test "screen demo test passed"
