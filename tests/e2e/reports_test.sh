#!/usr/bin/env bash
# The four transaction reports as a user prints them, in an 80 x 25 tmux
# pane on the demo checkbook: each report to the screen (it scrolls on a
# blank screen, "Press any key to continue." waits, the report menu comes
# back), into a file (the progress window counts; the file holds the
# report with its CR, LF and form feed), and to the printer with
# BRAMBLESTOCK_PRINTER naming a file, which collects all four. On the way
# a file name of the program's own is refused with its reason, and a
# BRAMBLESTOCK_PRINTER that names no printer stops the start with a
# message; a printer that cannot be written asks Retry, Ignore or Abort
# (Abort: exit code 2). At the end the data files pass
# `bramblestock-db check`.
# Exit 77: skipped (no tmux).
set -u

BUILD=$(cd "${1:?usage: reports_test.sh BUILD_DIR}" && pwd)
. "$(dirname "$0")/tmux_lib.sh"
. "$(dirname "$0")/program_lib.sh"
tmux_lib reports

PRINTED="$TMP/printed.txt"
demo_data
before=$(cd "$DATA" && ls)

# A setting that names no printer: refused before the screen is taken.
out=$(cd "$DATA" && BRAMBLESTOCK_PRINTER=office "$PROG" 2>&1 </dev/null)
rc=$?
[ $rc = 255 ] || fail "a bad BRAMBLESTOCK_PRINTER ended with $rc, not 255"
grep -qF 'BRAMBLESTOCK_PRINTER: "office"' <<<"$out" || fail "no message for a bad BRAMBLESTOCK_PRINTER: $out"

start_program rep "$PRINTED"
# A pause after every key and every text typed, so that a lone Esc is
# never read together with what follows it.
KEY_PAUSE=0.15
TYPE_PAUSE=0.05

wait_screen "Print Transaction Reports" || fail "the main menu did not show"
key P Enter
wait_screen "Report Transactions" || fail "the report menu did not open"

# choose N: the N-th report of the menu, and its selection typed in:
# the demo's first account, a payee or a spending account, all dates.
choose() {
  case $1 in
    1) select_report 1 1001-22 ;;
    2) select_report 2 1001-22 "Corner Grocery" 1/1/00 12/31/49 ;;
    3) select_report 3 1001-22 Groceries 1/1/00 12/31/49 ;;
    4) select_report 4 1001-22 1/1/00 12/31/49 ;;
  esac
}

for n in 1 2 3 4; do
  # To the screen.
  choose $n
  key s Enter
  report_ready "report $n to the screen"
  wait_screen "Total:" || fail "report $n: no total on the screen"
  screen=$(plain)
  grep -qF "Printing in Progress" <<<"$screen" && fail "report $n: the progress window shows over the screen output"
  grep -qF "Report Transactions" <<<"$screen" && fail "report $n: the menu shows under the screen output"
  report_end "report $n to the screen"

  # Into a file (report 1: a name of the program's own first).
  choose $n
  key f Enter
  if [ $n = 1 ]; then
    type_text "zephtran.k01"; key Enter
    wait_screen "ZEPHTRAN.K01 is a file of the program" || fail "ZEPHTRAN.K01 was not refused"
    key Space
    key C-Home
  fi
  type_text "r$n.txt"; key Enter
  report_ready "report $n to a file"
  wait_screen "Printing in Progress..." || fail "report $n: no progress window"
  wait_screen "Total Records Printed :" || fail "report $n: no counts"
  report_end "report $n to a file"
  f="$DATA/R$n.TXT"
  [ -f "$f" ] || fail "report $n: no file R$n.TXT"
  [ "$(tail -c 5 "$f" | od -An -c | tr -s ' ')" = " \n \r \f \r \r" ] || fail "R$n.TXT does not end with the footer"
  grep -qF "Account No:  1001-22" "$f" || fail "R$n.TXT has no account in its header"
  grep -qF "Bank:  First Prairie Bank" "$f" || fail "R$n.TXT has no bank in its header"
  [ "$(grep -c 'Total:' "$f")" = 1 ] || fail "R$n.TXT has not one total"
  # Report 2 prints the payee's lines only, report 3 the account's.
  lines=$(tr -d '\r' <"$f" | grep -aE '^ ?[0-9]+/[0-9]{2}/[0-9]{2}  ')
  [ -n "$lines" ] || fail "R$n.TXT has no transaction lines"
  case $n in
    2) grep -vqF "Corner Grocery" <<<"$lines" && fail "R2.TXT has lines of other payees" ;;
    3) grep -vqF "Groceries" <<<"$lines" && fail "R3.TXT has lines of other accounts" ;;
  esac

  # To the printer (the file BRAMBLESTOCK_PRINTER names).
  choose $n
  key Enter
  report_ready "report $n to the printer"
  report_end "report $n to the printer"
done

[ -f "$PRINTED" ] || fail "nothing reached the printer's file"
[ "$(grep -c 'Total:' "$PRINTED")" = 4 ] || fail "the printer's file does not hold the four reports"
[ "$(head -c 2 "$PRINTED" | od -An -c | tr -s ' ')" = " \r \r" ] || fail "the printer's job does not begin at the margin"
# The file reports and the printed ones are the same bytes.
for n in 1 2 3 4; do
  grep -qF "$(sed -n 8p "$DATA/R$n.TXT" | tr -d '\r')" "$PRINTED" || fail "the printed report $n differs from R$n.TXT"
done

key Escape
wait_gone "Report Transactions" || fail "Esc did not leave the report menu"
quit_program

# A printer that cannot be written (its directory is missing): the
# printer window; Ignore drops the report, Abort ends the program with 2.
T kill-session -t rep >/dev/null 2>&1
start_program rep "$TMP/no-such-dir/printer"
wait_screen "Print Transaction Reports" || fail "the main menu did not show again"
key P Enter
wait_screen "Report Transactions" || fail "the report menu did not open again"
for answer in I A; do
  choose 1
  key Enter
  report_ready "report 1 to a printer that fails"
  wait_screen "Press any key to continue." || fail "the failing report did not reach its end"
  key Space
  wait_screen "Error on Printer" || fail "no printer window for a printer that cannot be written"
  key $answer
  if [ $answer = I ]; then
    wait_screen "Report Transactions" || fail "Ignore did not go back to the report menu"
  fi
done
wait_screen "rc=2" || fail "Abort in the printer window did not end the program with exit code 2"
[ -e "$TMP/no-such-dir" ] && fail "the failing printer made a directory"

out=$("$DB" check "$DATA") || fail "the check found faults: $out"
after=$(cd "$DATA" && ls | grep -v '^R[1-4]\.TXT$')
[ "$before" = "$after" ] || fail "the data directory holds other files than before: $after"

end_test "reports test passed"
