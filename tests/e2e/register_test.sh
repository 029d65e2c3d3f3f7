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
. "$(dirname "$0")/program_lib.sh"
tmux_lib register

new_data "Register Journey"
start_program reg "$TMP/printer.out"

wait_screen "Enter/Change Checks and Deposits" || fail "the main menu did not show"

# --- The lookup files: a bank account, payees, spending accounts.
open_lookups
banks "1001|First National|101|1500|1"
payees "Deposit" "Landlord" "Corner Grocer" "Power Company" "Phone Company" "Gas Station"
spending_accounts Salary Rent Groceries Utilities Auto
close_lookups

# --- The register: the account without transactions asks for its first.
key Up Up Up Up Enter
open_register 1001
wait_screen "Record will be Added" || fail "the register of an empty account did not ask for a first transaction"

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
wait_until cursor_has "Amount:" || fail "the amount of check 102 was not reached"
type_text "94.20"; key F10
wait_gone "Record will be Changed" || fail "the change was not saved"
BALANCE=$((BALANCE - 1000))
wait_until row24_is "$(money $BALANCE)" || fail "after the change the balance shows $(row24), not $(money $BALANCE)"

# --- A deletion: the newest check (116) gives its number back.
key C-PgDn
key Delete
wait_screen "Press Enter to Delete" || fail "Del did not ask for Enter"
key Enter
wait_gone "Press Enter to Delete" || fail "the deletion did not end"
BALANCE=$((BALANCE + 999))
wait_until row24_is "$(money $BALANCE)" || fail "after the deletion the balance shows $(row24), not $(money $BALANCE)"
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
wait_until printed || fail "F2 printed no check of 51.05"
grep -qaF "Corner Grocer" "$TMP/printer.out" || fail "the printed check does not name its payee"
wait_screen "11/27/26   115" || fail "the register did not come back after the check"

# --- One payee's transactions: the register's account is offered.
key C-q
wait_gone "Bank Account Number:" || fail "Ctrl+Q did not leave the register"
wait_screen "List Transactions for One Payee" || fail "the main menu did not come back"
key Down Enter
wait_screen "Payee:" || fail "the payee list did not open"
key Enter
wait_until cursor_has "Payee:" || fail "the payee field was not reached"
type_text "Corner Grocer"; key Enter
wait_screen "11/27/26" || fail "the payee's transactions did not show"
grocer=$(( -(9420 + 4510 + 10247 + 6666 + 1999 + 8880 + 5105) ))
wait_until row24_is "$(money $grocer)" || fail "the payee's total shows $(row24), not $(money $grocer)"
[ "$(plain | grep -c 'Corner Grocer  ')" -ge 7 ] || fail "not every Corner Grocer transaction is listed"
plain | grep -qF "Gas Station" && fail "another payee's transaction is listed"
key C-q
wait_screen "List Transactions for One Payee" || fail "Ctrl+Q did not leave the payee list"
quit_program

# --- What the files hold.
data_sound
sum=$(transactions_sum)
stored=$(stored_balance)
[ "$(money $((150000 + sum)))" = "$stored" ] || fail "the stored balance $stored is not 1500.00 plus the transactions ($(money $sum))"
[ "$(money $BALANCE)" = "$stored" ] || fail "the stored balance $stored is not the one shown ($(money $BALANCE))"
"$DB" dump "$DATA/ZEPHSYS.DAT" | grep -qF "SYS:NEXT_CHK_NO=116" ||
  fail "the next check number is not 116"

end_test "register test passed ($ENTERED transactions)"
