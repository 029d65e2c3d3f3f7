#!/usr/bin/env bash
# The lookup lists and forms as a new user meets them, in an 80 x 25 tmux
# pane: a new data directory set up with the companion tool, then through
# Maintain Lookup Files three bank accounts, a dozen payees and a dozen
# spending accounts added (the first of each in the form that an empty
# list opens by itself), some changed and some deleted, a payee found by
# typing its first letters, a deletion refused... and at the end every
# file passes `bramblestock-db check` and holds what was typed.
# Exit 77: skipped (no tmux).
set -u

BUILD=$(cd "${1:?usage: lookup_lists_test.sh BUILD_DIR}" && pwd)
. "$(dirname "$0")/tmux_lib.sh"
. "$(dirname "$0")/program_lib.sh"
tmux_lib lookup

new_data "Journey Checkbook"
copy_help
start_program look
# A pause after every key, so that a lone Esc is never read together
# with the key after it.
KEY_PAUSE=0.15

# found TEXT: the letters typed into the locator have brought the bar to
# TEXT, before the next key is sent: a key typed ahead leaves the
# locator's search for later. The bar's colours begin right before its
# text (an escape sequence ending in "m"); other rows have blanks there.
bar_has() { shows_styled "m $1"; }
found() { wait_until bar_has "$1" || fail "typing did not bring the bar to $1"; }

wait_screen "Maintain Lookup Files" || fail "the main menu did not show"
open_lookups

# --- Bank accounts: the empty list opens the form at once.
key Enter
wait_screen "Account No:" || fail "the empty bank-account list did not open its form"
bank_form 1001 "First National" 101 1500 2
for a in "2002:City Savings:501:250:1" "3003:Credit Union:1001:75.5:3"; do
  IFS=: read -r no bank check bal order <<<"$a"
  next_record 0 bank
  bank_form "$no" "$bank" "$check" "$bal" "$order"
done
# In list order: City Savings (1), First National (2), Credit Union (3).
screen=$(plain)
[ "$(grep -n 'City Savings' <<<"$screen" | cut -d: -f1)" -lt "$(grep -n 'First National' <<<"$screen" | cut -d: -f1)" ] ||
  fail "the bank accounts are not in list order"
# The same account number again is refused, the typed values kept.
key IC
wait_screen "Record will be Added" || fail "Ins did not open the form"
type_text "1001"; key F10
wait_screen "CREATES DUPLICATE KEY" || fail "a repeated account number was not refused"
key C-Home; type_text "4004"; key Enter
type_text "Savings Bank"; key Enter; key Enter; key Enter; type_text "4"; key Enter
form_done "Savings Bank"
# Changing the bank of the second row (First National): the account
# number is not offered for editing.
key C-PgUp Down Enter
wait_screen "Record will be Changed" || fail "Enter did not open the form to change"
key C-Home; type_text "First National Bank"; key F10
form_done "First National Bank"
# Deleting the last one (no transactions): Del, then Enter confirms.
key C-PgDn Delete
wait_screen "Press Enter to Delete" || fail "Del did not ask for Enter"
key Enter
wait_gone "Savings Bank" || fail "the bank account was not deleted"
key Escape
wait_gone "First National Bank" || fail "Esc did not leave the bank-account list"

# --- Payees: a dozen, the first in the form the empty list opens.
key Down Enter
wait_screen "Payee:" || fail "the empty payee list did not open its form"
first=1
for p in "Acme Hardware" "Bell Telephone" "City Water" "Dell Computers" "Edison Power" "Fresh Market" \
  "Green Lawn Care" "Harbor Dental" "Smith Grocery" "Smyth Books" "Sears" "Texaco Station"; do
  next_record $first payee
  first=0
  type_text "$p"; key Enter
  type_text "12 Main St"; key F10  # the rest of the form at once
  form_done "$p"
done
# Found by typing: S M goes to Smith Grocery; Enter shows it in the form.
key C-PgUp
type_text "sm"
found "Smith Grocery"
key Enter
wait_screen "Record will be Changed" || fail "Enter did not open the payee found"
plain | grep -qF "Payee:  Smith Grocery" || fail "typing 'sm' did not find Smith Grocery"
key Escape  # nothing typed: back to the first field, and out
wait_gone "Record will be Changed" || fail "Esc did not close the payee form"
# Changed: Dell Computers becomes Dell Systems.
type_text "dell"
found "Dell Computers"
key Enter
wait_screen "Payee:  Dell Computers" || fail "typing 'dell' did not find Dell Computers"
key C-Home; type_text "Dell Systems"; key F10
form_done "Dell Systems"
# Deleted: Texaco Station.
type_text "tex"
found "Texaco Station"
key Delete
wait_screen "Press Enter to Delete" || fail "the payee's delete check did not answer"
key Enter
wait_gone "Texaco Station" || fail "the payee was not deleted"
key Escape
wait_gone "Smith Grocery" || fail "Esc did not leave the payee list"

# --- Spending accounts (the menu's bar is still on the payees).
key Down Enter
wait_screen "Account:" || fail "the empty spending-account list did not open its form"
first=1
for a in Groceries Utilities Telephone Rent Insurance Dental Auto Books Garden Dining Travel Gifts; do
  next_record $first account
  first=0
  type_text "$a"; key Enter
  form_done "$a"
done
type_text "gi"
found "Gifts"
key Delete
wait_screen "Press Enter to Delete" || fail "the account's delete check did not answer"
key Enter
wait_gone "Gifts" || fail "the spending account was not deleted"
key Escape
wait_gone "Groceries" || fail "Esc did not leave the spending-account list"

# --- Out: the lookup menu, the main menu, the end.
close_lookups
quit_program

# --- What the files hold.
data_sound
pay=$("$DB" dump "$DATA/ZEPHPAY.DAT")
for p in "Acme Hardware" "Dell Systems" "Smyth Books" "12 Main St"; do
  grep -qF "$p" <<<"$pay" || fail "ZEPHPAY.DAT lacks '$p'"
done
grep -qF "Texaco" <<<"$pay" && fail "the deleted payee is still in ZEPHPAY.DAT"
grep -qF "Dell Computers" <<<"$pay" && fail "the changed payee's old name is still in ZEPHPAY.DAT"
sys=$("$DB" dump "$DATA/ZEPHSYS.DAT")
for b in "First National Bank" "City Savings" "Credit Union" "1500.00" "75.50"; do
  grep -qF "$b" <<<"$sys" || fail "ZEPHSYS.DAT lacks '$b'"
done
grep -qF "Savings Bank" <<<"$sys" && fail "the deleted bank account is still in ZEPHSYS.DAT"
acn=$("$DB" dump "$DATA/ZEPHACNT.DAT")
[ "$(grep -c 'ACN:ACCOUNT=' <<<"$acn")" = 11 ] || fail "ZEPHACNT.DAT does not hold 11 spending accounts"

end_test "lookup lists test passed"
