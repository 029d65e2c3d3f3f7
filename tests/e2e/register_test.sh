#!/usr/bin/env bash
# A month of checks and deposits as a new user enters them, in an 80 x 25
# tmux pane: a new data directory, a bank account, payees and spending
# accounts added through the lookup lists, then in the register the
# month's transactions typed one by one (two deposits, the payee named
# Deposit taken by itself), one changed, one deleted, the register paged,
# and one payee's transactions listed with their total. After every
# change the balance line equals the opening balance plus the signed sum
# of what was entered; at the end every file passes `bramblestock-db
# check` and the bank account's balance equals its transactions' sum.
# The script waits for what it expects to see, never for a fixed time.
# Exit 77: skipped (no tmux).
set -u

BUILD=$(cd "${1:?usage: register_test.sh BUILD_DIR}" && pwd)
. "$(dirname "$0")/tmux_lib.sh"
tmux_lib register

DATA="$TMP/data"
mkdir -p "$DATA"
"$BUILD/tools/bramblestock-db" settings "$DATA" --title "Register Journey" >/dev/null || fail "settings failed"

T -f /dev/null new-session -d -s reg -x 80 -y 25 \
  "cd '$DATA' && env -i HOME='$TMP' TERM=tmux-256color LANG=C.UTF-8 PATH=/usr/bin:/bin BRAMBLESTOCK_PRINTER='$TMP/printer.out' '$BUILD/app/bramblestock'; echo \"rc=\$?\"; sleep 600"
T set -g -t reg escape-time 10 >/dev/null

plain() { T capture-pane -p -t reg; }
# until COMMAND...: until it succeeds (30 s at most).
until_ok() {
  local deadline=$((SECONDS + 30))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}
shows() { plain | grep -qF -- "$1"; }
hides() { ! shows "$1"; }
wait_screen() { until_ok shows "$1"; }
wait_gone() { until_ok hides "$1"; }
key() { T send-keys -t reg "$@"; }
type_text() { T send-keys -t reg -l "$1"; }
# The cursor stands right of LABEL on its row: the field after that
# label is being edited (the keys before have reached the program).
cursor_has() {
  local LC_ALL=C.UTF-8 y x line prefix
  y=$(T display -p -t reg '#{cursor_y}')
  x=$(T display -p -t reg '#{cursor_x}')
  line=$(plain | sed -n "$((y + 1))p")
  [[ "$line" == *"$1"* ]] || return 1
  prefix=${line%%"$1"*}  # characters before the label (the frame lines are one each)
  [ "$x" -ge $((${#prefix} + ${#1})) ] && [ "$x" -le $((${#prefix} + ${#1} + 12)) ]
}

# Money in cents, and cents as the screen shows them.
cents() { local v=${1/./}; echo $((10#${v#-} * ${1%%[0-9]*}1)); }
money() { local c=$1 s=""; [ "$c" -lt 0 ] && s="-" && c=$((-c)); printf '%s%d.%02d' "$s" $((c / 100)) $((c % 100)); }
# The amount on row 24 (the balance, the payee list's total).
row24() { plain | sed -n 24p | sed -E 's/.*:[[:space:]]+(-?[0-9]+\.[0-9]{2}).*/\1/'; }
balance_is() { [ "$(row24)" = "$1" ]; }

wait_screen "Enter/Change Checks and Deposits" || fail "the main menu did not show"

# --- The lookup files: a bank account, payees, spending accounts.
key M Enter
wait_screen "Enter/Change Bank Accounts" || fail "the lookup menu did not open"
key Enter
wait_screen "Account No:" || fail "the empty bank-account list did not open its form"
type_text "1001"; key Enter
type_text "First National"; key Enter
type_text "101"; key Enter
type_text "1500"; key Enter
type_text "1"; key Enter
wait_gone "Record will be" || fail "the bank account form did not close"
key Escape
wait_gone "First National" || fail "Esc did not leave the bank-account list"
key Down Enter
wait_screen "Payee:" || fail "the empty payee list did not open its form"
first=1
for p in "Deposit" "Landlord" "Corner Grocer" "Power Company" "Phone Company" "Gas Station"; do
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
for a in Salary Rent Groceries Utilities Auto; do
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

# --- The register: the account without transactions asks for its first.
expected=$(cents 1500.00)
key Up Up Up Up Enter
wait_screen "Bank Account Number:" || fail "the register did not open"
type_text "1001"; key Enter
wait_screen "Record will be Added" || fail "the register of an empty account did not ask for a first transaction"

# enter TYPE DATE PAYEE AMOUNT ACCOUNT: one transaction through the form
# that is open (W: a check with the next number; D: a deposit, whose
# payee is the one named Deposit).
entered=0
enter() {
  if [ "$1" = D ]; then key d; fi
  key Enter  # the type
  key Enter  # not cancelled
  until_ok cursor_has "Date:" || fail "the date field was not reached"
  type_text "$2"; key Enter
  key Enter  # the check number offered (DEP for a deposit)
  if [ "$1" = W ]; then type_text "$3"; fi
  key Enter
  until_ok cursor_has "Amount:" || fail "the amount was not reached ($3)"
  type_text "$4"; key Enter
  type_text "$5"; key F10
  wait_gone "Record will be Added" || fail "the form did not save ($3 $4)"
  if [ "$1" = D ]; then expected=$((expected + $(cents "$4"))); else expected=$((expected - $(cents "$4"))); fi
  entered=$((entered + 1))
  until_ok balance_is "$(money $expected)" || fail "after $3 $4 the balance shows $(row24), not $(money $expected)"
}
add() {
  key IC
  wait_screen "Record will be Added" || fail "Ins did not open the entry form"
  enter "$@"
}
enter D 110126 Deposit 2000.00 Salary
add W 110226 Landlord 950.00 Rent
add W 110326 "Corner Grocer" 84.20 Groceries
add W 110426 "Power Company" 61.35 Utilities
add W 110626 "Gas Station" 38.00 Auto
add W 110726 "Corner Grocer" 45.10 Groceries
add W 110926 "Phone Company" 55.99 Utilities
add W 111026 "Corner Grocer" 102.47 Groceries
add W 111226 "Gas Station" 41.50 Auto
add D 111526 Deposit 2000.00 Salary
add W 111626 "Corner Grocer" 66.66 Groceries
add W 111826 "Gas Station" 35.25 Auto
add W 111926 "Corner Grocer" 19.99 Groceries
add W 112126 "Power Company" 12.00 Utilities
add W 112326 "Corner Grocer" 88.80 Groceries
add W 112526 "Gas Station" 40.00 Auto
add W 112726 "Corner Grocer" 51.05 Groceries
add W 113026 "Phone Company" 9.99 Utilities
screen=$(plain)
grep -qF "11/30/26   116" <<<"$screen" || fail "the newest check (116, 11/30/26) is not on the last page"
grep -qF "11/01/26" <<<"$screen" && fail "the oldest transaction shows on the last page of 18"

# --- Paging: the first page starts with the first deposit.
key C-PgUp
wait_screen "11/01/26   DEP" || fail "Ctrl+PgUp did not show the first page"
key PgDn
wait_screen "11/30/26   116" || fail "PgDn did not show the last page"
key PgUp
wait_screen "11/01/26   DEP" || fail "PgUp did not go back to the first page"

# --- A change: check 102 (Corner Grocer, 84.20) becomes 94.20.
key Down Down
key Enter
wait_screen "Record will be Changed" || fail "Enter did not open the form to change"
plain | grep -qF "Check No:  102" || fail "the bar was not on check 102"
key Enter Enter Enter Enter Enter
until_ok cursor_has "Amount:" || fail "the amount of check 102 was not reached"
type_text "94.20"; key F10
wait_gone "Record will be Changed" || fail "the change was not saved"
expected=$((expected - 1000))
until_ok balance_is "$(money $expected)" || fail "after the change the balance shows $(row24), not $(money $expected)"

# --- A deletion: the newest check (116) gives its number back.
key C-PgDn
key Delete
wait_screen "Press Enter to Delete" || fail "Del did not ask for Enter"
key Enter
wait_gone "Press Enter to Delete" || fail "the deletion did not end"
expected=$((expected + 999))
until_ok balance_is "$(money $expected)" || fail "after the deletion the balance shows $(row24), not $(money $expected)"
wait_gone "11/30/26" || fail "the deleted check still shows"
key IC
wait_screen "Record will be Added" || fail "Ins did not open the entry form"
plain | grep -qF "Check No:  116" || fail "the deleted newest check did not give its number back"
key C-q
wait_gone "Record will be Added" || fail "Ctrl+Q did not leave the form"

# --- F2 prints the check under the bar (the newest, 115: Corner Grocer,
# 51.05) to the printer, here a file.
key F2
printed() { grep -qaF "Fifty-One and 05/100" "$TMP/printer.out" 2>/dev/null; }
until_ok printed || fail "F2 printed no check of 51.05"
grep -qaF "Corner Grocer" "$TMP/printer.out" || fail "the printed check does not name its payee"
wait_screen "11/27/26   115" || fail "the register did not come back after the check"

# --- One payee's transactions: the register's account is offered.
key C-q
wait_gone "Bank Account Number:" || fail "Ctrl+Q did not leave the register"
wait_screen "List Transactions for One Payee" || fail "the main menu did not come back"
key Down Enter
wait_screen "Payee:" || fail "the payee list did not open"
key Enter
until_ok cursor_has "Payee:" || fail "the payee field was not reached"
type_text "Corner Grocer"; key Enter
wait_screen "11/27/26" || fail "the payee's transactions did not show"
grocer=$(( -(9420 + 4510 + 10247 + 6666 + 1999 + 8880 + 5105) ))
until_ok balance_is "$(money $grocer)" || fail "the payee's total shows $(row24), not $(money $grocer)"
[ "$(plain | grep -c 'Corner Grocer  ')" -ge 7 ] || fail "not every Corner Grocer transaction is listed"
plain | grep -qF "Gas Station" && fail "another payee's transaction is listed"
key C-q
wait_screen "List Transactions for One Payee" || fail "Ctrl+Q did not leave the payee list"
key Escape
wait_screen "rc=0" || fail "the program did not end with exit code 0"

# --- What the files hold.
out=$("$BUILD/tools/bramblestock-db" check "$DATA") || fail "the check found faults: $out"
sum=0
while read -r t a; do
  if [ "$t" = W ]; then sum=$((sum - $(cents "$a"))); else sum=$((sum + $(cents "$a"))); fi
done < <("$BUILD/tools/bramblestock-db" dump "$DATA/ZEPHTRAN.DAT" |
  sed -nE 's/.*TRA:DEP_WITH="(.)".*TRA:AMOUNT=([0-9.]+).*/\1 \2/p')
stored=$("$BUILD/tools/bramblestock-db" dump "$DATA/ZEPHSYS.DAT" | sed -nE 's/.*SYS:BALANCE=(-?[0-9.]+).*/\1/p')
[ "$(money $((150000 + sum)))" = "$stored" ] || fail "the stored balance $stored is not 1500.00 plus the transactions ($(money $sum))"
[ "$(money $expected)" = "$stored" ] || fail "the stored balance $stored is not the one shown ($(money $expected))"
"$BUILD/tools/bramblestock-db" dump "$DATA/ZEPHSYS.DAT" | grep -qF "SYS:NEXT_CHK_NO=116" ||
  fail "the next check number is not 116"
ls "$DATA" | grep -qiE 'ZEPHTEMP|\.LOG$' && fail "a transaction log was left"

if [ "$FAILED" != 0 ]; then
  echo "--- last screen"
  plain
  exit 1
fi
echo "register test passed ($entered transactions)"
