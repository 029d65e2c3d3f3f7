#!/usr/bin/env bash
# A month's bank statement checked off as a new user does it, in an 80 x 25
# tmux pane: a new data directory, a bank account, payees and spending
# accounts added through the lookup lists, the month's checks and
# deposits typed into the register, then in "Cancel Outstanding Checks"
# every transaction the statement shows as cleared is cancelled (one
# outstanding check in the middle is passed over, and Del is refused).
# After every cancel the total of the outstanding list follows; at the
# end the outstanding total is the register's balance less the
# statement's ending balance, the cleared list's total is the statement's
# net of the month, the balance is unchanged, and every file passes
# `bramblestock-db check` with the cleared transactions, and only those,
# marked. The script waits for what it expects to see, never for a fixed
# time. Exit 77: skipped (no tmux).
set -u

BUILD=$(cd "${1:?usage: cancel_checks_test.sh BUILD_DIR}" && pwd)
. "$(dirname "$0")/tmux_lib.sh"
tmux_lib cancel

DATA="$TMP/data"
mkdir -p "$DATA"
"$BUILD/tools/bramblestock-db" settings "$DATA" --title "Statement Journey" >/dev/null || fail "settings failed"

T -f /dev/null new-session -d -s can -x 80 -y 25 \
  "cd '$DATA' && env -i HOME='$TMP' TERM=tmux-256color LANG=C.UTF-8 PATH=/usr/bin:/bin BRAMBLESTOCK_PRINTER='$TMP/printer.out' '$BUILD/app/bramblestock'; echo \"rc=\$?\"; sleep 600"
T set -g -t can escape-time 10 >/dev/null

plain() { T capture-pane -p -t can; }
shows() { plain | grep -qF -- "$1"; }
hides() { ! shows "$1"; }
wait_screen() { wait_until shows "$1"; }
wait_gone() { wait_until hides "$1"; }
key() { T send-keys -t can "$@"; }
type_text() { T send-keys -t can -l "$1"; }
# The cursor stands right of LABEL on its row: the field after that
# label is being edited (the keys before have reached the program).
cursor_has() {
  local LC_ALL=C.UTF-8 y x line prefix
  y=$(T display -p -t can '#{cursor_y}')
  x=$(T display -p -t can '#{cursor_x}')
  line=$(plain | sed -n "$((y + 1))p")
  [[ "$line" == *"$1"* ]] || return 1
  prefix=${line%%"$1"*}
  [ "$x" -ge $((${#prefix} + ${#1})) ] && [ "$x" -le $((${#prefix} + ${#1} + 12)) ]
}

# Money in cents, and cents as the screen shows them.
cents() { local v=${1/./}; echo $((10#${v#-} * ${1%%[0-9]*}1)); }
money() { local c=$1 s=""; [ "$c" -lt 0 ] && s="-" && c=$((-c)); printf '%s%d.%02d' "$s" $((c / 100)) $((c % 100)); }
# The amount on row 24 (the register's balance, the list's total).
row24() { plain | sed -n 24p | sed -E 's/.*:[[:space:]]+(-?[0-9]+\.[0-9]{2}).*/\1/'; }
amount_is() { [ "$(row24)" = "$1" ]; }
# The first list row (row 10) shows the check number.
first_row_is() { plain | sed -n 10p | grep -qE "^║ +[0-9/]+   $1 "; }

wait_screen "Enter/Change Checks and Deposits" || fail "the main menu did not show"

# --- The lookup files: the bank account (opening balance 1000.00, the
# first check 101), payees and spending accounts.
key M Enter
wait_screen "Enter/Change Bank Accounts" || fail "the lookup menu did not open"
key Enter
wait_screen "Account No:" || fail "the empty bank-account list did not open its form"
type_text "1001"; key Enter
type_text "First National"; key Enter
type_text "101"; key Enter
type_text "1000"; key Enter
type_text "1"; key Enter
wait_gone "Record will be" || fail "the bank account form did not close"
key Escape
wait_gone "First National" || fail "Esc did not leave the bank-account list"
key Down Enter
wait_screen "Payee:" || fail "the empty payee list did not open its form"
first=1
for p in "Deposit" "Landlord" "Corner Grocer" "Power Company"; do
  if [ $first = 0 ]; then
    key IC
    wait_screen "Record will be Added" || fail "Ins did not open the payee form"
  fi
  first=0
  type_text "$p"; key F10
  wait_gone "Record will be" || fail "the payee form did not close ($p)"
done
key Escape
wait_gone "Find:" || fail "Esc did not leave the payee list"
key Down Enter
wait_screen "Account:" || fail "the empty spending-account list did not open its form"
first=1
for a in Salary Rent Groceries Utilities; do
  if [ $first = 0 ]; then
    key IC
    wait_screen "Record will be Added" || fail "Ins did not open the account form"
  fi
  first=0
  type_text "$a"; key Enter
  wait_gone "Record will be" || fail "the account form did not close ($a)"
done
key Escape
wait_gone "Find:" || fail "Esc did not leave the spending-account list"
key Escape
wait_gone "Enter/Change Payees" || fail "Esc did not leave the lookup menu"

# --- The month in the register.
balance=$(cents 1000.00)
key E Enter
wait_screen "Bank Account Number:" || fail "the register did not open"
type_text "1001"; key Enter
wait_screen "Record will be Added" || fail "the register of an empty account did not ask for a first transaction"

# enter TYPE DATE PAYEE AMOUNT ACCOUNT: one transaction through the open
# form (W: a check with the next number; D: a deposit, to the payee
# named Deposit).
enter() {
  if [ "$1" = D ]; then key d; fi
  key Enter Enter
  wait_until cursor_has "Date:" || fail "the date field was not reached"
  type_text "$2"; key Enter
  key Enter
  if [ "$1" = W ]; then type_text "$3"; fi
  key Enter
  wait_until cursor_has "Amount:" || fail "the amount was not reached ($3)"
  type_text "$4"; key Enter
  type_text "$5"; key F10
  wait_gone "Record will be Added" || fail "the form did not save ($3 $4)"
  if [ "$1" = D ]; then balance=$((balance + $(cents "$4"))); else balance=$((balance - $(cents "$4"))); fi
  wait_until amount_is "$(money $balance)" || fail "after $3 $4 the balance shows $(row24), not $(money $balance)"
}
add() {
  key IC
  wait_screen "Record will be Added" || fail "Ins did not open the entry form"
  enter "$@"
}
enter D 110126 Deposit 2000.00 Salary      # DEP
add W 110226 Landlord 950.00 Rent          # 101
add W 110526 "Corner Grocer" 84.20 Groceries  # 102
add W 110926 "Power Company" 61.35 Utilities  # 103
add W 111426 "Corner Grocer" 45.10 Groceries  # 104
add D 111526 Deposit 500.00 Salary         # DEP
add W 112026 "Corner Grocer" 102.47 Groceries # 105
add W 112826 "Power Company" 12.00 Utilities  # 106
wait_screen "11/28/26   106" || fail "the last check is not in the register"
key C-q
wait_gone "Bank Account Number:" || fail "Ctrl+Q did not leave the register"

# --- The statement of 11/25: both deposits and checks 101, 102, 104
# and 105 cleared; check 103 (61.35) and check 106 (written after the
# statement) outstanding.
key C Enter
wait_screen "Canceled Checks:" || fail "Cancel Outstanding Checks did not open"
plain | grep -qF "Bank Account Number:  1001" || fail "the register's bank account is not offered"
key Enter Enter
wait_screen "11/28/26   106" || fail "the outstanding transactions did not show"
outstanding=$((balance - 100000))  # everything entered is outstanding so far
wait_until amount_is "$(money $outstanding)" || fail "the outstanding total shows $(row24), not $(money $outstanding)"
[ "$(plain | grep -c '   N   ')" = 8 ] || fail "not all 8 transactions are listed as outstanding"

# clear SIGNED_CENTS: Enter on the bar's transaction, Enter in the window;
# the transaction leaves the list, the total loses its signed amount and
# the list shows from the top.
cleared=0
clear() {
  key Enter
  wait_screen "Enter to Cancel; ESC to Abort." || fail "Enter did not open the cancel window"
  key Enter
  wait_gone "Cancel Transactions" || fail "the cancel window did not close"
  outstanding=$((outstanding - $1))
  cleared=$((cleared + $1))
  wait_until amount_is "$(money $outstanding)" || fail "after a cancel of $(money $1) the total shows $(row24), not $(money $outstanding)"
}
wait_until first_row_is DEP || fail "the first deposit is not on the first row"
clear 200000                       # the deposit of 11/01
wait_until first_row_is 101 || fail "the list did not show from the top (101)"
clear -95000                       # 101
clear -8420                        # 102
wait_until first_row_is 103 || fail "check 103 is not at the top"
# Del is refused: nothing is deleted.
key Delete
wait_screen "Cannot Delete; Press ESC." || fail "Del did not say it cannot delete"
key Escape
wait_gone "Cannot Delete; Press ESC." || fail "Esc did not close the window"
key Down                           # past 103, which the bank has not paid yet
clear -4510                        # 104
key Down
clear 50000                        # the deposit of 11/15
key Down
clear -10247                       # 105
[ "$(plain | grep -c '   N   ')" = 2 ] || fail "not exactly two transactions are left outstanding"
shows "11/09/26   103" && shows "11/28/26   106" || fail "checks 103 and 106 are not the ones left outstanding"

statement_net=$(( 200000 + 50000 - 95000 - 8420 - 4510 - 10247 ))
statement_ending=$((100000 + statement_net))
[ "$((balance - outstanding))" = "$statement_ending" ] ||
  fail "the balance less the outstanding total is $(money $((balance - outstanding))), not the statement's $(money $statement_ending)"

# --- The cleared list: its total is the statement's net for the month.
key C-q
wait_gone "Canceled Checks:" || fail "Ctrl+Q did not leave the list"
wait_screen "Cancel Outstanding Checks" || fail "the main menu did not come back"
key C Enter
wait_screen "Canceled Checks:" || fail "Cancel Outstanding Checks did not open again"
key Enter Right Enter
wait_screen "11/20/26   105    Y" || fail "the cleared transactions did not show"
wait_until amount_is "$(money $statement_net)" || fail "the cleared total shows $(row24), not the statement's $(money $statement_net)"
[ "$cleared" = "$statement_net" ] || fail "what was cleared ($(money $cleared)) is not the statement's net"
key C-q
wait_gone "Canceled Checks:" || fail "Ctrl+Q did not leave the cleared list"

# --- The register's balance did not move.
key E Enter
wait_screen "Bank Account Number:" || fail "the register did not open again"
key Enter
wait_screen "11/28/26   106    N" || fail "the register did not show the account"
wait_until amount_is "$(money $balance)" || fail "the balance shows $(row24) after the cancels, not $(money $balance)"
shows "11/20/26   105    Y" || fail "the register does not show check 105 as cancelled"
key C-q
wait_gone "Bank Account Number:" || fail "Ctrl+Q did not leave the register"
wait_screen "Cancel Outstanding Checks" || fail "the main menu did not come back"
key Escape
wait_screen "rc=0" || fail "the program did not end with exit code 0"

# --- What the files hold.
out=$("$BUILD/tools/bramblestock-db" check "$DATA") || fail "the check found faults: $out"
marked=$("$BUILD/tools/bramblestock-db" dump "$DATA/ZEPHTRAN.DAT" |
  sed -nE 's/.*TRA:CHECK_NO="([^"]*)".*TRA:CANCEL="Y".*TRA:AMOUNT=([0-9.]+).*/\1 \2/p' | LC_ALL=C sort | tr '\n' ' ')
[ "$marked" = "101 950.00 102 84.20 104 45.10 105 102.47 DEP 2000.00 DEP 500.00 " ] ||
  fail "the cancelled transactions on file are: $marked"
stored=$("$BUILD/tools/bramblestock-db" dump "$DATA/ZEPHSYS.DAT" | sed -nE 's/.*SYS:BALANCE=(-?[0-9.]+).*/\1/p')
[ "$stored" = "$(money $balance)" ] || fail "the stored balance $stored is not $(money $balance)"
ls "$DATA" | grep -qiE 'ZEPHTEMP|\.LOG$' && fail "a transaction log was left"

if [ "$FAILED" != 0 ]; then
  echo "--- last screen"
  plain
  exit 1
fi
echo "cancel checks test passed (statement net $(money $statement_net), outstanding $(money $outstanding))"
