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
. "$(dirname "$0")/program_lib.sh"
tmux_lib cancel

new_data "Statement Journey"
start_program can "$TMP/printer.out"

wait_screen "Enter/Change Checks and Deposits" || fail "the main menu did not show"

# --- The lookup files: the bank account (opening balance 1000.00, the
# first check 101), payees and spending accounts.
open_lookups
banks "1001|First National|101|1000|1"
payees "Deposit" "Landlord" "Corner Grocer" "Power Company"
spending_accounts Salary Rent Groceries Utilities
close_lookups

# --- The month in the register.
key E Enter
open_register 1001
wait_screen "Record will be Added" || fail "the register of an empty account did not ask for a first transaction"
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
outstanding=$((BALANCE - 100000))  # everything entered is outstanding so far
wait_until row24_is "$(money $outstanding)" || fail "the outstanding total shows $(row24), not $(money $outstanding)"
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
  wait_until row24_is "$(money $outstanding)" || fail "after a cancel of $(money $1) the total shows $(row24), not $(money $outstanding)"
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
[ "$((BALANCE - outstanding))" = "$statement_ending" ] ||
  fail "the balance less the outstanding total is $(money $((BALANCE - outstanding))), not the statement's $(money $statement_ending)"

# --- The cleared list: its total is the statement's net for the month.
key C-q
wait_gone "Canceled Checks:" || fail "Ctrl+Q did not leave the list"
wait_screen "Cancel Outstanding Checks" || fail "the main menu did not come back"
key C Enter
wait_screen "Canceled Checks:" || fail "Cancel Outstanding Checks did not open again"
key Enter Right Enter
wait_screen "11/20/26   105    Y" || fail "the cleared transactions did not show"
wait_until row24_is "$(money $statement_net)" || fail "the cleared total shows $(row24), not the statement's $(money $statement_net)"
[ "$cleared" = "$statement_net" ] || fail "what was cleared ($(money $cleared)) is not the statement's net"
key C-q
wait_gone "Canceled Checks:" || fail "Ctrl+Q did not leave the cleared list"

# --- The register's balance did not move.
key E Enter
wait_screen "Bank Account Number:" || fail "the register did not open again"
key Enter
wait_screen "11/28/26   106    N" || fail "the register did not show the account"
wait_until row24_is "$(money $BALANCE)" || fail "the balance shows $(row24) after the cancels, not $(money $BALANCE)"
shows "11/20/26   105    Y" || fail "the register does not show check 105 as cancelled"
key C-q
wait_gone "Bank Account Number:" || fail "Ctrl+Q did not leave the register"
wait_screen "Cancel Outstanding Checks" || fail "the main menu did not come back"
quit_program

# --- What the files hold.
data_sound
marked=$("$DB" dump "$DATA/ZEPHTRAN.DAT" |
  sed -nE 's/.*TRA:CHECK_NO="([^"]*)".*TRA:CANCEL="Y".*TRA:AMOUNT=([0-9.]+).*/\1 \2/p' | LC_ALL=C sort | tr '\n' ' ')
[ "$marked" = "101 950.00 102 84.20 104 45.10 105 102.47 DEP 2000.00 DEP 500.00 " ] ||
  fail "the cancelled transactions on file are: $marked"
stored=$(stored_balance)
[ "$stored" = "$(money $BALANCE)" ] || fail "the stored balance $stored is not $(money $BALANCE)"

end_test "cancel checks test passed (statement net $(money $statement_net), outstanding $(money $outstanding))"
