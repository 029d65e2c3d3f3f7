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
tmux_lib lookup

DATA="$TMP/data"
mkdir -p "$DATA"
"$BUILD/tools/bramblestock-db" settings "$DATA" --title "Journey Checkbook" >/dev/null || fail "settings failed"
cp -f "$BUILD/tools/TALMORE.HLP" "$DATA/" 2>/dev/null

T -f /dev/null new-session -d -s look -x 80 -y 25 \
  "cd '$DATA' && env -i HOME='$TMP' TERM=tmux-256color LANG=C.UTF-8 PATH=/usr/bin:/bin '$BUILD/app/bramblestock'; echo \"rc=\$?\"; sleep 600"
T set -g -t look escape-time 10 >/dev/null

plain() { T capture-pane -p -t look; }
# wait_screen TEXT: until the pane shows TEXT.
wait_screen() {
  wait_until shows look "$1" && return 0
  return 1
}
# wait_gone TEXT: until the pane no longer shows TEXT.
wait_gone() {
  wait_until hides look "$1" && return 0
  return 1
}
# A key (tmux key names), and a pause long enough for a lone Esc to be
# taken as Esc.
key() {
  T send-keys -t look "$@"
  sleep 0.15
}
type_text() { T send-keys -t look -l "$1"; }
# found TEXT: the letters typed into the locator have brought the bar to
# TEXT, before the next key is sent: a key typed ahead leaves the
# locator's search for later. The bar's colours begin right before its
# text (an escape sequence ending in "m"); other rows have blanks there.
bar_has() { T capture-pane -p -e -t look | grep -qF -- "m $1"; }
found() { wait_until bar_has "$1" || fail "typing did not bring the bar to $1"; }
# form_done TEXT: the form has closed and its list shows TEXT.
form_done() {
  wait_gone "Record will be" || fail "the form did not close ($1)"
  wait_screen "$1" || fail "the list does not show '$1'"
}

wait_screen "Maintain Lookup Files" || fail "the main menu did not show"
key M Enter
wait_screen "Enter/Change Bank Accounts" || fail "the lookup menu did not open"

# --- Bank accounts: the empty list opens the form at once.
key Enter
wait_screen "Account No:" || fail "the empty bank-account list did not open its form"
add_bank() {  # account, bank, next check number, balance, list order
  type_text "$1"; key Enter
  type_text "$2"; key Enter
  type_text "$3"; key Enter
  type_text "$4"; key Enter
  type_text "$5"; key Enter
  form_done "$2"
}
add_bank 1001 "First National" 101 1500 2
for a in "2002:City Savings:501:250:1" "3003:Credit Union:1001:75.5:3"; do
  IFS=: read -r no bank check bal order <<<"$a"
  key IC
  wait_screen "Record will be Added" || fail "Ins did not open the form"
  add_bank "$no" "$bank" "$check" "$bal" "$order"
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
  if [ $first = 0 ]; then
    key IC
    wait_screen "Record will be Added" || fail "Ins did not open the payee form"
  fi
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
  if [ $first = 0 ]; then
    key IC
    wait_screen "Record will be Added" || fail "Ins did not open the account form"
  fi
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
key Escape
wait_gone "Enter/Change Payees" || fail "Esc did not leave the lookup menu"
key Escape
wait_screen "rc=0" || fail "the program did not end with exit code 0"

# --- What the files hold.
out=$("$BUILD/tools/bramblestock-db" check "$DATA") || fail "the check found faults: $out"
pay=$("$BUILD/tools/bramblestock-db" dump "$DATA/ZEPHPAY.DAT")
for p in "Acme Hardware" "Dell Systems" "Smyth Books" "12 Main St"; do
  grep -qF "$p" <<<"$pay" || fail "ZEPHPAY.DAT lacks '$p'"
done
grep -qF "Texaco" <<<"$pay" && fail "the deleted payee is still in ZEPHPAY.DAT"
grep -qF "Dell Computers" <<<"$pay" && fail "the changed payee's old name is still in ZEPHPAY.DAT"
sys=$("$BUILD/tools/bramblestock-db" dump "$DATA/ZEPHSYS.DAT")
for b in "First National Bank" "City Savings" "Credit Union" "1500.00" "75.50"; do
  grep -qF "$b" <<<"$sys" || fail "ZEPHSYS.DAT lacks '$b'"
done
grep -qF "Savings Bank" <<<"$sys" && fail "the deleted bank account is still in ZEPHSYS.DAT"
acn=$("$BUILD/tools/bramblestock-db" dump "$DATA/ZEPHACNT.DAT")
[ "$(grep -c 'ACN:ACCOUNT=' <<<"$acn")" = 11 ] || fail "ZEPHACNT.DAT does not hold 11 spending accounts"
ls "$DATA" | grep -qiE 'ZEPHTEMP|\.LOG$' && fail "a transaction log was left"

if [ "$FAILED" != 0 ]; then
  echo "--- last screen"
  plain
  exit 1
fi
echo "lookup lists test passed"
