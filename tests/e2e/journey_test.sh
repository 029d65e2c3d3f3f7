#!/usr/bin/env bash
# The whole program as a user meets it, in an 80 x 25 tmux pane: a new
# data directory made with `bramblestock-db settings`, the first start,
# three bank accounts, payees and spending accounts, standard
# transactions, a month of checks and deposits (some from the standard
# transactions) in the three registers, one changed and one deleted, one
# payee's transactions listed, each of the four reports into a file, a
# check printed to the printer (BRAMBLESTOCK_PRINTER names a file), and
# the end. Then every file passes `bramblestock-db check`, every bank
# account's balance is its opening balance plus its transactions and is
# what the register showed, and the report files and the printed check
# are the expected ones (tests/e2e/journey/, with today's date filled in).
# Cleared checks are cancelled before the reports, and the oldest month of
# one account is deleted at the end.
# The script waits for what it expects to see, never for a fixed time.
# Exit 77: skipped (no tmux).
set -u

BUILD=$(cd "${1:?usage: journey_test.sh BUILD_DIR}" && pwd)
EXPECTED="$(cd "$(dirname "$0")" && pwd)/journey"
. "$(dirname "$0")/tmux_lib.sh"
. "$(dirname "$0")/program_lib.sh"
tmux_lib journey

PRINTER="$TMP/printer.out"
new_data "Household Accounts"
copy_help
start_program jour "$PRINTER"

# esc TEXT: Esc, and its effect (TEXT gone) before the next key, so that
# it is never read together with the next key's bytes.
esc() {
  key Escape
  wait_gone "$1" || fail "Esc did not close '$1'"
}

wait_screen "Household Accounts" || fail "the first start did not show the main menu with the title"
for f in ZEPHSYS ZEPHTRAN ZEPHPAY ZEPHACNT ZEPHSTDT; do
  [ -f "$DATA/$f.DAT" ] || fail "the first start did not make $f.DAT"
done

# --- The lookup files, through Maintain Lookup Files.
open_lookups
banks "1001|First National|101|1500.00|1" "2002|City Savings|501|800.00|2" "3003|Credit Union|1001|250.00|3"
payees "Deposit" "Landlord|12 Elm Street||Millbrook|oh|44210" "Corner Grocer" \
  "Power Company|PO Box 2200||Millbrook|OH|44211" "Phone Company" "Gas Station"
spending_accounts Salary Rent Groceries Utilities Auto
esc "Enter/Change Payees"

# --- The registers. The first transaction of an account is asked for
# at once; the standard transactions are made from the entry form (F2).
# expected[ACCOUNT]: the balance each register showed when it was left.
declare -A expected
register() {  # ACCOUNT: open its register from the main menu
  acct=$1
  key Home Enter
  open_register "$1"
}
leave_register() {
  expected[$acct]=$BALANCE
  key C-q
  wait_screen "Household Accounts" || fail "Ctrl+Q did not leave the register"
}
# standard DATE: the entry form open, F2 chooses the bar's standard
# transaction (after Down DOWNS times), the date is typed and it is saved.
standard() {  # DATE TYPE AMOUNT DOWNS
  key F2
  wait_screen "Standard Transactions" || fail "F2 did not open the standard transactions"
  for _ in $(seq "$4"); do key Down; done
  key Enter
  wait_gone "D/W" || fail "the standard transaction was not chosen"
  wait_screen "Record will be Added" || fail "the entry form did not come back (standard $1)"
  key Enter
  at_field "Date:" "standard $1"
  type_text "$1"; key F10
  saved "$2" "$3" "standard $1"
}

register 1001
wait_screen "Record will be Added" || fail "the register of an empty account did not ask for its first transaction"
# The first standard transactions, made from the empty list that F2 opens.
key F2
wait_screen "(D)eposit/(W)ithdrawal:" || fail "the empty standard-transaction list did not open its form"
std_form() {  # TYPE PAYEE ACCOUNT AMOUNT COMMENT
  [ "$1" = D ] && key d
  key Enter
  type_text "$2"; key Enter
  type_text "$3"; key Enter
  type_text "$4"; key Enter
  type_text "$5"; key Enter
  wait_gone "Record will be" || fail "the standard transaction form did not save ($2)"
}
std_form D Deposit Salary 2000.00 "Salary"
key IC
wait_screen "Record will be Added" || fail "Ins did not open the standard transaction form"
std_form W Landlord Rent 950.00 "Rent for the month"
# The list shows both, deposits first, the bar on the one just added.
wait_screen "Landlord" || fail "the standard transaction list does not show the new one"
key Up Enter
wait_gone "D/W" || fail "the standard deposit was not chosen"
wait_screen "Record will be Added" || fail "the entry form did not come back (the first deposit)"
key Enter
at_field "Date:" "the first deposit"
type_text "110126"; key F10
saved D 2000.00 "the first deposit"
key IC; wait_screen "Record will be Added" || fail "Ins did not open the entry form"
standard 110226 W 950.00 1
add W 110326 "Corner Grocer" 84.20 Groceries
add W 110426 "Power Company" 61.35 Utilities "Electric bill"
add W 110626 "Gas Station" 38.00 Auto
add W 110926 "Phone Company" 55.99 Utilities
add W 111026 "Corner Grocer" 102.47 Groceries
key IC; wait_screen "Record will be Added" || fail "Ins did not open the entry form"
standard 111526 D 2000.00 0
add W 111826 "Gas Station" 35.25 Auto
add W 112126 "Corner Grocer" 66.66 Groceries
add W 112526 "Power Company" 12.00 Utilities "Late fee"
add W 113026 "Corner Grocer" 51.05 Groceries

# A change: check 102 (Corner Grocer, 84.20) becomes 94.20.
key C-PgUp
wait_screen "11/01/26   DEP" || fail "Ctrl+PgUp did not show the first page"
key Down Down Enter
wait_screen "Record will be Changed" || fail "Enter did not open the form to change"
plain | grep -qF "Check No:  102" || fail "the bar was not on check 102"
key Enter Enter Enter Enter Enter
at_field "Amount:" "the change"
type_text "94.20"; key F10
wait_gone "Record will be Changed" || fail "the change was not saved"
BALANCE=$((BALANCE - 1000))
wait_until row24_is "$(money $BALANCE)" || fail "after the change the balance shows $(row24)"

# A deletion: the newest check (110, 51.05) gives its number back.
key C-PgDn
key Delete
wait_screen "Press Enter to Delete" || fail "Del did not ask for Enter"
key Enter
wait_gone "Press Enter to Delete" || fail "the deletion did not end"
BALANCE=$((BALANCE + 5105))
wait_until row24_is "$(money $BALANCE)" || fail "after the deletion the balance shows $(row24)"
wait_gone "11/30/26" || fail "the deleted check still shows"

# F2 prints the check under the bar: check 109, to Power Company.
wait_screen "11/25/26   109" || fail "the newest check is not 109"
key F2
printed() { grep -qaF "Twelve and 00/100" "$PRINTER" 2>/dev/null; }
wait_until printed || fail "F2 printed no check of 12.00"
wait_screen "11/25/26   109" || fail "the register did not come back after the check"
leave_register

register 2002
wait_screen "Record will be Added" || fail "the register of 2002 did not ask for its first transaction"
# October and November: the October ones go in the deletion of old
# transactions at the end.
enter D 100526 Deposit 300.00 Salary
add W 101226 "Gas Station" 42.10 Auto
add D 110526 Deposit 150.00 Salary
add W 112026 "Phone Company" 19.99 Utilities
leave_register

register 3003
wait_screen "Record will be Added" || fail "the register of 3003 did not ask for its first transaction"
enter W 110826 "Corner Grocer" 25.00 Groceries
add D 112826 Deposit 125.50 Salary
leave_register

# --- One payee's transactions: the account number of the last register
# is offered; the grocer's checks of 1001 and their total.
key Home Down Enter
wait_screen "Payee:" || fail "the payee list did not open"
at_field "Bank Account Number:" "payee list"
key C-Home; type_text "1001"; key Enter
at_field "Payee:" "payee list"
type_text "Corner Grocer"; key Enter
wait_screen "11/21/26" || fail "the grocer's transactions did not show"
grocer=$(( -(9420 + 10247 + 6666) ))
wait_until row24_is "$(money $grocer)" || fail "the payee's total shows $(row24), not $(money $grocer)"
plain | grep -qF "Gas Station" && fail "another payee's transaction is listed"
key C-q
wait_screen "Household Accounts" || fail "Ctrl+Q did not leave the payee list"

# --- Cancelling cleared checks: LIST_TRA_CAN, the main menu's third item.
# The statement of 1001 shows the first deposit and checks 101 and 102
# cleared: each is cancelled with Enter, the outstanding total (the
# signed sum of what is left) following every cancel.
journey_cancel() {
  key C Enter
  wait_screen "Canceled Checks:" || fail "Cancel Outstanding Checks did not open"
  at_field "Bank Account Number:" "cancel"
  key C-Home; type_text "1001"; key Enter
  key Enter
  wait_screen "11/25/26   109" || fail "the outstanding transactions of 1001 did not show"
  local outstanding=$((expected[1001] - OPENING[1001])) amount
  wait_until row24_is "$(money $outstanding)" ||
    fail "the outstanding total shows $(row24), not $(money $outstanding)"
  for amount in 200000 -95000 -9420; do
    key Enter
    wait_screen "Enter to Cancel; ESC to Abort." || fail "Enter did not open the cancel window"
    key Enter
    wait_gone "Enter to Cancel; ESC to Abort." || fail "the cancel window did not close"
    outstanding=$((outstanding - amount))
    wait_until row24_is "$(money $outstanding)" ||
      fail "after a cancel of $(money $amount) the total shows $(row24), not $(money $outstanding)"
  done
  wait_until first_row_is 103 || fail "check 103 is not the first outstanding one"
  key C-q
  wait_screen "Household Accounts" || fail "Ctrl+Q did not leave the cancel list"
}
journey_cancel

# --- The four reports of 1001, each into a file.
key Home Down Down Down Enter
wait_screen "Report Transactions" || fail "the report menu did not open"
report() {  # N FILE FIELD...: the N-th report, its selection typed, into FILE
  local n=$1 file=$2
  shift 2
  select_report "$n" 1001 "$@"
  key f Enter
  at_field "Enter file name:" "report $n"
  type_text "$file"; key Enter
  report_ready "report $n"
  report_end "report $n"
}
report 1 all.txt
report 2 grocer.txt "Corner Grocer" 110526 112526
report 3 utilities.txt Utilities 110526 112526
report 4 dates.txt 110526 112526
esc "Report Transactions"

# --- Deleting the oldest transactions: UTIL_DELETE, the utility menu's
# second item.
# The oldest month: the October transactions of 2002 give way to a
# prior balance dated 10/31/26.
journey_purge() {
  key S Enter
  wait_screen "Delete Old Transactions" || fail "the utility menu did not open"
  key D Enter
  wait_screen "Enter Bank Account Number" || fail "Delete Old Transactions did not ask for the bank account"
  type_text "2002"; key Enter
  wait_screen "Enter Last Date to Delete" || fail "the bank account was not taken"
  type_text "103126"; key Enter
  wait_screen "Enter to DELETE; Esc to Abort" || fail "the deletion was not confirmed first"
  key Enter
  wait_gone "File Maintenance" || fail "the deletion did not end"
  wait_screen "Delete Old Transactions" || fail "the utility menu did not come back"
  esc "Delete Old Transactions"
}
journey_purge

quit_program

# --- What the files hold.
data_sound
for a in 1001 2002 3003; do
  sum=$(transactions_sum $a)
  stored=$(stored_balance $a)
  [ "$(money $((OPENING[$a] + sum)))" = "$stored" ] ||
    fail "$a: the stored balance $stored is not its opening balance plus its transactions ($(money $sum))"
  [ "$(money ${expected[$a]})" = "$stored" ] || fail "$a: the stored balance $stored is not the one shown ($(money ${expected[$a]}))"
done
"$DB" dump "$DATA/ZEPHSYS.DAT" | grep -F 'SYS:ACCOUNT_NO="1001' | grep -qF "SYS:NEXT_CHK_NO=110" ||
  fail "the next check number of 1001 is not 110"
"$DB" dump "$DATA/ZEPHSTDT.DAT" | grep -c 'STD:DEP_WITH' | grep -qx 2 || fail "the two standard transactions are not on file"
# Cancelled: the three cleared transactions of 1001 and the prior balance
# of 2002, which is its first transaction now; October is gone.
cancelled=$("$DB" dump "$DATA/ZEPHTRAN.DAT" | grep -F 'TRA:CANCEL="Y"' | sed -nE 's/.*TRA:ACCOUNT_NO="([0-9]+).*TRA:CHECK_NO="([A-Z0-9]+).*/\1 \2/p' | sort | tr '\n' ' ')
[ "$cancelled" = "1001 101 1001 102 1001 DEP 2002 DEP " ] || fail "the cancelled transactions are: $cancelled"
first2002=$("$DB" dump "$DATA/ZEPHTRAN.DAT" --key TRA:DATE_KEY | grep -F 'TRA:ACCOUNT_NO="2002' | head -n 1)
for want in 'TRA:DATE=10/31/2026' 'TRA:AMOUNT=257.90' 'TRA:DEP_WITH="D"' 'TRA:COMMENT="Beginning Balance as of 10/31/26"'; do
  grep -qF "$want" <<<"$first2002" || fail "the prior balance of 2002 lacks $want: $first2002"
done
[ "$("$DB" dump "$DATA/ZEPHTRAN.DAT" | grep -F 'TRA:ACCOUNT_NO="2002' | grep -cF 'TRA:DATE=10/')" = 1 ] ||
  fail "October transactions of 2002 are left beside the prior balance"

# The report files and the printed check, byte for byte: the expected
# files write <CR>, <LF>, <FF> and <LF*n> for the control bytes (their own
# line breaks do not count) and @TODAY@ for the date the reports print.
today=$(date +%m/%d/%y)
expand() { grep -v '^#' "$1" | tr -d '\n' | perl -pe 's/\@TODAY\@/'"${today//\//\\/}"'/g; s/<LF\*(\d+)>/"\n" x $1/ge; s/<CR>/\r/g; s/<LF>/\n/g; s/<FF>/\f/g'; }
same() {  # EXPECTED ACTUAL
  if ! cmp -s <(expand "$EXPECTED/$1") "$2"; then
    fail "$2 differs from $1:"
    diff <(expand "$EXPECTED/$1" | od -c) <(od -c <"$2") | head -20
  fi
}
same all.prn "$DATA/ALL.TXT"
same grocer.prn "$DATA/GROCER.TXT"
same utilities.prn "$DATA/UTILITIES.TXT"
same dates.prn "$DATA/DATES.TXT"
same check.prn "$PRINTER"

end_test "journey test passed"
