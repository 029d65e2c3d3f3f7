# The end-to-end tests' helpers for the checkbook program itself: sourced
# after tmux_lib.sh, once $BUILD is the build directory's absolute path.
# Starting the program on a data directory ($DATA), money as cents, the
# amount on row 24, the lookup files typed in through Maintain Lookup
# Files, transactions typed into the register's entry form, and what the
# files hold at the end.

PROG="$BUILD/app/bramblestock"
DB="$BUILD/tools/bramblestock-db"

# new_data TITLE: $DATA, a new data directory holding only its settings
# file (with the title TITLE). demo_data: $DATA, the demo checkbook.
# copy_help: the help file beside them, so that F1 finds it there.
new_data() {
  DATA="$TMP/data"
  mkdir -p "$DATA"
  "$DB" settings "$DATA" --title "$1" >/dev/null || fail "settings failed"
}
demo_data() {
  DATA="$TMP/data"
  mkdir -p "$DATA"
  "$DB" demo "$DATA" >/dev/null || fail "the demo data could not be made"
}
copy_help() { cp -f "$BUILD/tools/TALMORE.HLP" "$DATA/" 2>/dev/null; }

# start_program NAME [PRINTER]: a pane NAME running the program in $DATA
# with a bare environment (BRAMBLESTOCK_PRINTER=PRINTER when given);
# when the program ends the pane shows "rc=" and its exit code.
start_program() {
  local printer=""
  [ $# -gt 1 ] && printer="BRAMBLESTOCK_PRINTER='$2' "
  new_pane "$1" "cd '$DATA' && env -i HOME='$TMP' TERM=tmux-256color LANG=C.UTF-8 PATH=/usr/bin:/bin $printer'$PROG'; echo \"rc=\$?\"; sleep 600"
}

# quit_program: Esc at the main menu ends the program with exit code 0.
quit_program() {
  key Escape
  wait_screen "rc=0" || fail "the program did not end with exit code 0"
}

# cents AMOUNT: an amount as typed or stored (1500, 75.5, -12.50) in
# cents. money CENTS: cents as the screen shows them (-12.50).
cents() {
  local a=${1#-} sign=1 frac=""
  [ "${1:0:1}" = - ] && sign=-1
  [[ $a == *.* ]] && frac=${a#*.}
  frac=${frac}00
  echo $((sign * (10#${a%%.*} * 100 + 10#${frac:0:2})))
}
money() { local c=$1 s=""; [ "$c" -lt 0 ] && s="-" && c=$((-c)); printf '%s%d.%02d' "$s" $((c / 100)) $((c % 100)); }

# row24: the amount on row 24 (the register's balance, a list's total).
# row24_is AMOUNT: row 24 shows that amount.
row24() { plain | sed -n 24p | sed -E 's/.*:[[:space:]]+(-?[0-9]+\.[0-9]{2}).*/\1/'; }
row24_is() { [ "$(row24)" = "$1" ]; }

# first_row_is CHECK_NO: the first row of a transaction list (row 10)
# shows that check number.
first_row_is() { plain | sed -n 10p | grep -qE "^║ +[0-9/]+   $1 "; }

# --- The lookup files ---------------------------------------------------

# open_lookups: from the main menu, Maintain Lookup Files; its bar is on
# the bank accounts.
open_lookups() {
  key M Enter
  wait_screen "Enter/Change Bank Accounts" || fail "the lookup menu did not open"
}
# close_lookups: Esc from the lookup menu back to the main menu.
close_lookups() {
  key Escape
  wait_gone "Enter/Change Payees" || fail "Esc did not leave the lookup menu"
}

# next_record FIRST WHAT: the form for a new record is open. An empty
# list opens it by itself (FIRST=1); otherwise Ins opens it.
next_record() {
  [ "$1" = 1 ] && return 0
  key IC
  wait_screen "Record will be Added" || fail "Ins did not open the $2 form"
}

# form_done TEXT: the form has closed and its list shows TEXT.
form_done() {
  wait_gone "Record will be" || fail "the form did not close ($1)"
  wait_screen "$1" || fail "the list does not show '$1'"
}

# bank_form NUMBER BANK NEXT_CHECK BALANCE ORDER: the open bank-account
# form filled in and saved (Enter on its last field); OPENING[NUMBER] is
# the opening balance in cents.
declare -A OPENING
bank_form() {
  at_field "Account No:" "$1"
  type_text "$1"; key Enter
  type_text "$2"; key Enter
  type_text "$3"; key Enter
  type_text "$4"; key Enter
  type_text "$5"; key Enter
  form_done "$2"
  OPENING[$1]=$(cents "$4")
}

# banks "NUMBER|BANK|NEXT_CHECK|BALANCE|ORDER"...: from the lookup menu
# with its bar on the bank accounts, the empty list and each account
# added, then Esc back to the menu.
banks() {
  local first=1 entry no bank check balance order
  key Enter
  wait_screen "Account No:" || fail "the empty bank-account list did not open its form"
  for entry in "$@"; do
    IFS='|' read -r no bank check balance order <<<"$entry"
    next_record $first bank
    first=0
    bank_form "$no" "$bank" "$check" "$balance" "$order"
  done
  key Escape
  wait_gone "$bank" || fail "Esc did not leave the bank-account list"
}

# payees "NAME[|FIELD...]"...: from the lookup menu with its bar on the
# bank accounts, the empty payee list and each payee added, then Esc back
# to the menu. A payee alone is saved with F10 from its first field; with
# further fields (address, second line, city, state, zip) each is typed
# after an Enter, and Enter on the last saves.
payees() {
  local first=1 entry name field rest
  key Down Enter
  wait_screen "Payee:" || fail "the empty payee list did not open its form"
  for entry in "$@"; do
    IFS='|' read -r name rest <<<"$entry"
    next_record $first payee
    first=0
    at_field "Payee:" "$name"
    type_text "$name"
    if [ "$entry" = "$name" ]; then
      key F10
    else
      IFS='|' read -r -a rest <<<"$rest"
      for field in "${rest[@]}"; do
        key Enter
        [ -n "$field" ] && type_text "$field"
      done
      key Enter
    fi
    form_done "$name"
  done
  key Escape
  wait_gone "Find:" || fail "Esc did not leave the payee list"
}

# spending_accounts NAME...: from the lookup menu with its bar on the
# payees, the empty spending-account list and each account added (Enter
# saves its one field), then Esc back to the menu.
spending_accounts() {
  local first=1 name
  key Down Enter
  wait_screen "Account:" || fail "the empty spending-account list did not open its form"
  for name in "$@"; do
    next_record $first account
    first=0
    at_field "Account:" "$name"
    type_text "$name"; key Enter
    form_done "$name"
  done
  key Escape
  wait_gone "Find:" || fail "Esc did not leave the spending-account list"
}

# --- The register ------------------------------------------------------

# open_register ACCOUNT: after the keys that chose the register from the
# main menu, its bank account typed in. BALANCE (cents) is then the
# balance the register should show: the opening balance from banks.
open_register() {
  wait_screen "Bank Account Number:" || fail "the register did not open"
  at_field "Bank Account Number:" "$1"
  type_text "$1"; key Enter
  BALANCE=${OPENING[$1]:-0}
}

# enter TYPE DATE PAYEE AMOUNT ACCOUNT [COMMENT]: one transaction through
# the entry form that is open (W: a check with the next number; D: a
# deposit, whose payee is the one named Deposit), saved with F10; the
# balance on row 24 follows.
BALANCE=0
ENTERED=0
enter() {
  if [ "$1" = D ]; then key d; fi
  key Enter  # the type
  key Enter  # not cancelled
  at_field "Date:" "$2 $3"
  type_text "$2"; key Enter
  key Enter  # the check number offered (DEP for a deposit)
  if [ "$1" = W ]; then type_text "$3"; fi
  key Enter
  at_field "Amount:" "$2 $3"
  type_text "$4"; key Enter
  type_text "$5"
  if [ $# -gt 5 ]; then key Enter; type_text "$6"; fi
  key F10
  saved "$1" "$4" "$2 $3"
}
# add TYPE DATE PAYEE AMOUNT ACCOUNT [COMMENT]: Ins, then enter.
add() {
  key IC
  wait_screen "Record will be Added" || fail "Ins did not open the entry form"
  enter "$@"
}
# saved TYPE AMOUNT WHAT: the entry form has closed and the balance on
# row 24 has moved by the signed amount.
saved() {
  wait_gone "Record will be Added" || fail "the form did not save ($3)"
  if [ "$1" = D ]; then BALANCE=$((BALANCE + $(cents "$2"))); else BALANCE=$((BALANCE - $(cents "$2"))); fi
  ENTERED=$((ENTERED + 1))
  wait_until row24_is "$(money $BALANCE)" || fail "after $3 the balance shows $(row24), not $(money $BALANCE)"
}

# --- The reports --------------------------------------------------------

# select_report N FIELD...: from the report menu, its N-th report, each
# FIELD of the selection window typed and taken with Enter, until the
# choice of the device.
select_report() {
  local n=$1 field
  shift
  key Home
  for _ in $(seq $((n - 1))); do key Down; done
  key Enter
  wait_screen "Account Number:" || fail "report $n: no selection window"
  for field in "$@"; do
    type_text "$field"; key Enter
  done
  wait_screen "Output Report to:" || fail "report $n: no device choice"
}
# report_ready WHAT: "Ready to Print...", then any key.
report_ready() {
  wait_screen "Ready to Print..." || fail "$1: no 'Ready to Print...'"
  key Space
}
# report_end WHAT: "Press any key to continue." and a key: the report
# menu again.
report_end() {
  wait_screen "Press any key to continue." || fail "$1: no 'Press any key to continue.'"
  key Space
  wait_gone "Press any key to continue." || fail "$1: the report did not end"
  wait_screen "Report Transactions" || fail "$1: the report menu did not come back"
}

# --- What the files hold -----------------------------------------------

# data_sound: every file in $DATA passes `bramblestock-db check`, and no
# transaction log is left.
data_sound() {
  local out
  out=$("$DB" check "$DATA") || fail "the check found faults: $out"
  if ls "$DATA" | grep -qiE 'ZEPHTEMP|\.LOG$'; then fail "a transaction log was left"; fi
}

# stored_balance [ACCOUNT]: the balance on file of the bank account (of
# every account when none is given, one a line).
stored_balance() {
  "$DB" dump "$DATA/ZEPHSYS.DAT" | grep -F "SYS:ACCOUNT_NO=\"${1:-}" | sed -nE 's/.*SYS:BALANCE=(-?[0-9.]+).*/\1/p'
}

# transactions_sum [ACCOUNT]: the signed sum in cents (deposits plus,
# checks minus) of the bank account's transactions on file (of all when
# none is given).
transactions_sum() {
  local sum=0 t a
  while read -r t a; do
    if [ "$t" = W ]; then sum=$((sum - $(cents "$a"))); else sum=$((sum + $(cents "$a"))); fi
  done < <("$DB" dump "$DATA/ZEPHTRAN.DAT" | grep -F "TRA:ACCOUNT_NO=\"${1:-}" |
    sed -nE 's/.*TRA:DEP_WITH="(.)".*TRA:AMOUNT=(-?[0-9.]+).*/\1 \2/p')
  echo "$sum"
}
