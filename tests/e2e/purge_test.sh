#!/usr/bin/env bash
# Deleting old transactions as a new user does it, in an 80 x 25 tmux pane:
# on the demo data directory, System Utilities, Delete Old Transactions,
# the demo's first bank account and the last day of the month before last
# (its first months of the year), the confirmation answered with Enter,
# every phase shown, back in the menu. Then every file passes
# `bramblestock-db check`, and in date order the account starts with the
# prior balance: a cancelled deposit "DEP" on that day carrying the sum of
# the transactions deleted, followed only by later ones; the other
# account keeps all of its transactions and the balances stay.
# Exit 77: skipped (no tmux).
set -u

BUILD=$(cd "${1:?usage: purge_test.sh BUILD_DIR}" && pwd)
. "$(dirname "$0")/tmux_lib.sh"
. "$(dirname "$0")/program_lib.sh"
tmux_lib purge

demo_data
copy_help

ACCOUNT=1001-22
OTHER=2002-55
# The last day of the month before last, as typed (mm/dd/yy) and as dumped.
first_of_month=$(date +%Y-%m-01)
CUT_TYPED=$(date -d "$first_of_month -1 month -1 day" +%m%d%y)
CUT_SHOWN=$(date -d "$first_of_month -1 month -1 day" +%m/%d/%y)
CUT_KEY=$(date -d "$first_of_month -1 month -1 day" +%Y%m%d)

# Dump lines of one account's transactions, in date order, without their
# record numbers (a pack renumbers them).
transactions() {
  "$DB" dump "$DATA/ZEPHTRAN.DAT" --key TRA:DATE_KEY | grep -F "TRA:ACCOUNT_NO=\"$1\"" | sed 's/^[0-9]*: //'
}
field() { sed -n "s/.*$1=\"\{0,1\}\([^\" ]*\).*/\1/p"; }
# YYYYMMDD of a dumped date MM/DD/YYYY.
day_key() { awk -F/ '{ printf "%s%s%s\n", $3, $1, $2 }'; }

before=$(transactions "$ACCOUNT")
other_before=$(transactions "$OTHER")
balances_before=$("$DB" dump "$DATA/ZEPHSYS.DAT" | field SYS:BALANCE)
# The prior balance: deposits plus, everything else minus, up to the cut-off.
expected=0
old=0
while read -r line; do
  d=$(field TRA:DATE <<<"$line" | day_key)
  [ "$d" -le "$CUT_KEY" ] || continue
  amount=$(field TRA:AMOUNT <<<"$line")
  cents=$(awk -v a="$amount" 'BEGIN { printf "%d", (a < 0 ? a * 100 - 0.5 : a * 100 + 0.5) }')
  [ "$(field TRA:DEP_WITH <<<"$line")" = D ] || cents=$((-cents))
  expected=$((expected + cents))
  old=$((old + 1))
done <<<"$before"
[ "$old" -gt 5 ] || fail "the demo account has only $old transactions up to $CUT_SHOWN"
EXPECTED=$(awk -v c="$expected" 'BEGIN { printf "%.2f", c / 100 }')

start_program purge
# A pause after every key, so that a lone Esc is never read together
# with the key after it.
KEY_PAUSE=0.15

wait_screen "System Utilities" || fail "the main menu did not show"
key S Enter
wait_screen "Delete Old Transactions" || fail "the utility menu did not open"
key D Enter
wait_screen "File Maintenance" || fail "Delete Old Transactions did not open its window"
wait_screen "Enter Bank Account Number" || fail "the window does not ask for the bank account"
type_text "$ACCOUNT"; key Enter
wait_screen "Enter Last Date to Delete" || fail "the account was not taken"
type_text "$CUT_TYPED"; key Enter
wait_screen "Enter to DELETE; Esc to Abort" || fail "the confirmation was not asked for"
screen=$(plain)
grep -qF "Account Number:  $ACCOUNT" <<<"$screen" || fail "the window does not show the account"
grep -qF "Last Date:  $CUT_SHOWN" <<<"$screen" || fail "the window does not show the date $CUT_SHOWN"
[ "$(transactions "$ACCOUNT")" = "$before" ] || fail "transactions went before the confirmation"
key Enter
wait_gone "File Maintenance" || fail "the window did not close after the run"
wait_screen "Delete Old Transactions" || fail "the utility menu did not show again"
key Escape
wait_gone "Delete Old Transactions" || fail "Esc did not leave the utility menu"
quit_program

# --- What the files hold.
data_sound
after=$(transactions "$ACCOUNT")
first=$(head -n 1 <<<"$after")
[ "$(field TRA:CHECK_NO <<<"$first")" = DEP ] || fail "the account does not start with a DEP: $first"
[ "$(field TRA:DEP_WITH <<<"$first")" = D ] || fail "the prior balance is no deposit: $first"
[ "$(field TRA:CANCEL <<<"$first")" = Y ] || fail "the prior balance is not cancelled: $first"
[ "$(field TRA:AMOUNT <<<"$first")" = "$EXPECTED" ] || fail "the prior balance is not $EXPECTED: $first"
[ "$(field TRA:DATE <<<"$first" | day_key)" = "$CUT_KEY" ] || fail "the prior balance is not dated $CUT_SHOWN: $first"
grep -qF "TRA:COMMENT=\"Beginning Balance as of $CUT_SHOWN\"" <<<"$first" || fail "the comment is wrong: $first"
while read -r line; do
  [ "$(field TRA:DATE <<<"$line" | day_key)" -gt "$CUT_KEY" ] || fail "an old transaction is left: $line"
done < <(tail -n +2 <<<"$after")
[ "$(wc -l <<<"$after")" = $(($(wc -l <<<"$before") - old + 1)) ] || fail "the account holds the wrong number"
[ "$(transactions "$OTHER")" = "$other_before" ] || fail "the other account's transactions changed"
[ "$("$DB" dump "$DATA/ZEPHSYS.DAT" | field SYS:BALANCE)" = "$balances_before" ] || fail "a balance changed"
"$DB" dump "$DATA/ZEPHPAY.DAT" | grep -qF 'PAY:PAYEE="Deposit' || fail "the payee Deposit is missing"
"$DB" dump "$DATA/ZEPHACNT.DAT" | grep -qF 'ACN:ACCOUNT="Prior Balance' || fail "the account Prior Balance is missing"
ls "$DATA" | grep -qiE '\.T00$' && fail "a pack's copy was left"

end_test "purge test passed"
