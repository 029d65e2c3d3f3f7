#!/usr/bin/env bash
# A bank statement taken into the register as a user takes it, in an 80 x
# 25 tmux pane: a new data directory with one bank account made in the
# program, a CSV statement imported with bramblestock-db while the program
# is closed (refused while it is open), then the register of the account
# showing the statement's lines with the new balance, and the entry form
# offering the next check number past the imported check. The same
# statement imported again adds nothing; every file passes
# `bramblestock-db check`, and the journal export of the directory gives
# the same balance. The script waits for what it expects to see, never for
# a fixed time. Exit 77: skipped (no tmux).
set -u

BUILD=$(cd "${1:?usage: import_test.sh BUILD_DIR}" && pwd)
. "$(dirname "$0")/tmux_lib.sh"
. "$(dirname "$0")/program_lib.sh"
tmux_lib import

new_data "Import Journey"

start() { start_program imp "$TMP/printer.out"; }
quit() {
  quit_program
  T kill-session -t imp
}

# --- A bank account made in the program: next check 101, balance 1500.00.
start
wait_screen "Enter/Change Checks and Deposits" || fail "the main menu did not show"
open_lookups
banks "1001|First National|101|1500|1"
close_lookups

# --- While the program has the files open the import is refused.
cat >"$TMP/march.csv" <<'EOF'
Date,Description,Amount,Check
03/05/2024,City Power & Light,-84.37,101
03/07/2024,Corner Grocer,-12.50,
03/15/2024,Acme Payroll,200.00,
03/20/2024,Landlord,-20.00,103
EOF
out=$("$DB" import "$DATA" --account 1001 "$TMP/march.csv" 2>&1)
rc=$?
[ $rc = 1 ] || fail "the import while the program runs ended with $rc"
[ "$out" = "the data files in $DATA are in use by another program; close it first" ] || fail "while open: $out"
quit

# --- Imported with the program closed: 1500 - 84.37 - 12.50 + 200 - 20.
out=$("$DB" import "$DATA" --account 1001 "$TMP/march.csv" 2>&1) || fail "the import failed: $out"
want="added line 2: 2024-03-05 101 -84.37 City Power & Light
added line 3: 2024-03-07 AUTO -12.50 Corner Grocer
added line 4: 2024-03-15 DEP 200.00 Acme Payroll
added line 5: 2024-03-20 103 -20.00 Landlord
4 lines: 4 added, 0 skipped; 4 new payees
balance of 1001: 1583.13 (was 1500.00); next check number 102"
[ "$out" = "$want" ] || fail "the import said: $out"

# --- The register shows the lines and the balance; Ins offers check 102.
start
wait_screen "Enter/Change Checks and Deposits" || fail "the main menu did not show again"
key Enter
open_register 1001
wait_screen "Corner Grocer" || fail "the register does not show the imported lines"
for text in "City Power & Light" "Acme Payroll" "Landlord" "-84.37" "200.00"; do
  shows "$text" || fail "the register does not show $text"
done
wait_until row24_is "1583.13" || fail "the register's balance shows $(row24), not 1583.13"
key IC
wait_screen "Record will be Added" || fail "Ins did not open the entry form"
plain | grep -qE "Check No: +102 " || { plain; fail "the entry form does not offer check number 102"; }
key C-q
wait_gone "Record will be Added" || fail "Ctrl+Q did not leave the entry form"
key C-q
wait_screen "List Transactions for One Payee" || fail "Ctrl+Q did not leave the register"
quit

# --- The same statement again adds nothing and changes no byte.
sum_before=$(cat "$DATA"/* | md5sum)
out=$("$DB" import "$DATA" --account 1001 "$TMP/march.csv" 2>&1)
rc=$?
[ $rc = 1 ] || fail "the second import ended with $rc"
case "$out" in *"4 lines: 0 added, 4 skipped"*"nothing was imported"*) ;; *) fail "the second import said: $out" ;; esac
[ "$(cat "$DATA"/* | md5sum)" = "$sum_before" ] || fail "the second import changed a file"

check=$("$DB" check "$DATA" 2>&1) || fail "check found faults: $check"
journal=$("$DB" export "$DATA" --format journal 2>&1) || fail "the export failed: $journal"
if command -v hledger >/dev/null 2>&1; then
  bal=$(printf '%s\n' "$journal" | hledger -f - balance assets:bank --flat --no-total -O csv 2>&1)
  [ "$bal" = $'"account","balance"\n"assets:bank:1001","1583.13"' ] || fail "hledger's balance: $bal"
fi

end_test "import journey: ok"
