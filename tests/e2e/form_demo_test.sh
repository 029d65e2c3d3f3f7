#!/usr/bin/env bash
# Runs bramblestock-form-demo in an 80 x 25 tmux pane and fills in its
# form with the keyboard: the type menu by first letter, a payee, an
# amount entered from the right, a date with slashes or as digits, and the
# alternates of Ctrl+Enter (F10, Ctrl+J) and Ctrl+Esc (Ctrl+Q). Checks the
# fields on the screen with capture-pane and the values the demo prints
# when it ends. Exit 77: skipped (no tmux).
set -u

BIN=${1:?usage: form_demo_test.sh path/to/bramblestock-form-demo}
. "$(dirname "$0")/tmux_lib.sh"
tmux_lib form

# start NAME [ARGS]: a fresh pane running the demo, waiting at its type menu.
start() {
  NAME=$1
  shift
  LOG="$TMP/$NAME.log"
  : >"$LOG"
  DAY_BEFORE=$(date +%Y-%m-%d)
  T kill-session -t form >/dev/null 2>&1
  new_pane form "env -i HOME='$TMP' TERM=tmux-256color LANG=C.UTF-8 PATH=/usr/bin:/bin '$BIN' --log '$LOG' $*; sleep 600"
  wait_logged "field 1 key 0x0000"
  wait_shown "Type:"
}
# result LINE: the demo ended with this result line; TODAY in it stands
# for the date the demo started on (the day before or after a midnight).
result() {
  wait_until grep -q '^result=' "$LOG"
  local got
  got=$(grep '^result=' "$LOG")
  if [ "$got" != "${1//TODAY/$DAY_BEFORE}" ] && [ "$got" != "${1//TODAY/$(date +%Y-%m-%d)}" ]; then
    fail "$NAME: result '$got', wanted '$1'"
    cat "$LOG"
    plain
  fi
}

# row N: line N of the pane.
row() { plain | sed -n "${1}p"; }

# Keys are typed ahead as a user types them: the demo reads them in turn.
# Only a lone Esc needs the demo to have taken it before the next key.

# --- Every field in turn, to the save point ---------------------------------
start fill
key d                         # the first letter selects Deposit
type_text Grocer
key Enter
type_text 1250.75             # calculator entry, then the point
wait_shown "Amount:    1250.75"
key Enter
key IC                        # overwrite mode: slashes move the groups
type_text 1/5/91
wait_shown "Date:     1/05/91"
case "$(row 8)" in *"Type:    D"*) ;; *) fail "fill: type not shown: $(row 8)" ;; esac
case "$(row 10)" in *"Payee:   Grocer"*) ;; *) fail "fill: payee not shown: $(row 10)" ;; esac
key Enter
result "result=saved type=D payee=Grocer amount=1250.75 date=1991-01-05 keycode=0x0101"

# --- Calculator entry without the point, the date as digits, F10 -------------
start calculator
key Enter                     # Withdrawal stays
key Enter                     # no payee
type_text 12345
wait_shown "Amount:   12345.00"
key Enter
type_text 123125              # insert mode: the digits come in from the right
wait_shown "Date:    12/31/25"
key F10                       # Ctrl+Enter: the typed date is saved from the screen
result "result=saved type=W payee= amount=12345.00 date=2025-12-31 keycode=0x0118"

# --- Ctrl+J saves from the payee, '-' makes an amount negative ----------------
start ctrl_j
key Enter
type_text Baker
key Enter
type_text 42-
wait_logged "field 4 key 0x002D"
key Up Up                     # back to the payee: Up from the date, Up from the amount
key C-j
result "result=saved type=W payee=Baker amount=-42.00 date=TODAY keycode=0x0118"

# --- Ctrl+Q quits at once; the typed payee is not stored ----------------------
start ctrl_q
key Enter
type_text Nobody
key C-q
result "result=quit type=W payee= amount=0.00 date=TODAY keycode=0x0117"

# --- Esc backs out through the first field ------------------------------------
start esc
key Enter
key Escape                    # two lone ESCs read as two Esc however they arrive
key Escape
result "result=quit type=W payee= amount=0.00 date=TODAY keycode=0x0100"

# --- Without key protocols, and Ctrl+C is the break ---------------------------
start legacy --legacy-keys
key Enter
type_text Legacy
key C-c
result "result=break type=W payee= amount=0.00 date=TODAY keycode=0x0079"

end_test "form demo: all checks passed"
