#!/usr/bin/env bash
# Runs bramblestock-report-demo in an 80 x 25 tmux pane: a report shown on
# the screen (scrolled on a blank screen, "Press any key to continue.",
# then the demo's screen back as it was), printed into a file and to a
# print queue (a stand-in lp on PATH that keeps its arguments and input),
# and printer trouble answered with Retry, Ignore and Abort in the printer
# window. Exit 77: skipped (no tmux).
set -u

BIN=${1:?usage: report_demo_test.sh path/to/bramblestock-report-demo}
. "$(dirname "$0")/tmux_lib.sh"
tmux_lib report

# screen_is SCREEN: the pane shows exactly SCREEN.
screen_is() { [ "$(plain)" = "$1" ]; }

# start NAME PRINTER: a fresh pane running the demo with that printer
# setting, waiting at its screen.
start() {
  NAME=$1
  LOG="$TMP/$NAME.log"
  : >"$LOG"
  T kill-session -t rep >/dev/null 2>&1
  new_pane rep "env -i HOME='$TMP' TERM=tmux-256color LANG=C.UTF-8 PATH='$TMP/bin:/usr/bin:/bin' BRAMBLESTOCK_PRINTER='$2' '$BIN' --log '$LOG'; echo \"rc \$?\" >> '$LOG'; sleep 60"
  wait_shown "Report demo"
  sleep 0.2
  before=$(plain)
}
# A pause after every key, so that a lone Esc is never read together
# with the key after it.
KEY_PAUSE=0.15

# A stand-in lp: its arguments one per line, and its input.
mkdir -p "$TMP/bin"
cat >"$TMP/bin/lp" <<EOF
#!/bin/sh
printf '%s\n' "\$@" > '$TMP/lp.args'
cat > '$TMP/lp.job'
EOF
chmod +x "$TMP/bin/lp"

# --- On the screen, and back -------------------------------------------------
start screen "$TMP/printed.txt"
key s
wait_shown "Press any key to continue."
shown=$(plain)
case "$shown" in *"Line  40 of the demo report"*) ;; *) fail "screen: the last line not shown" ;; esac
case "$shown" in *"Report demo"*) fail "screen: the demo's screen still shows under the report" ;; esac
# 40 lines and 2 page headers (3 lines each) have scrolled the first lines away.
case "$shown" in *"Line   1 of the demo report"*) fail "screen: the first line did not scroll away" ;; esac
[ "$(printf '%s\n' "$shown" | sed -n 24p)" = "Line  40 of the demo report" ] ||
  fail "screen: row 24 is '$(printf '%s\n' "$shown" | sed -n 24p)'"
key x
wait_logged "shown"
wait_until screen_is "$before" || { fail "screen: the demo's screen did not come back"; plain; }

# --- Into a file ---------------------------------------------------------------
key p
wait_logged "printed error=0"
key p
wait_logged "printed error=0"
ff=$(tr -cd '\f' <"$TMP/printed.txt" | wc -c)
[ "$ff" = 4 ] || fail "file: $ff form feeds, wanted 2 per report"
grep -q "Demo Report    Page   2" "$TMP/printed.txt" || fail "file: no second page"
[ "$(grep -c 'Line  40 of the demo report' "$TMP/printed.txt")" = 2 ] || fail "file: not appended twice"
key q
wait_logged "rc 0"

# --- To a print queue ------------------------------------------------------------
start queue "queue:office"
key p
wait_logged "printed error=0"
[ "$(tr '\n' ' ' <"$TMP/lp.args")" = "-s -d office -t Bramblestock " ] || fail "queue: lp got '$(cat "$TMP/lp.args")'"
grep -q "Line  40 of the demo report" "$TMP/lp.job" || fail "queue: the job is not the report"
key q

# --- Printer trouble: Retry after the fault is put right ---------------------------
start retry "$TMP/later/printed.txt"
key p
wait_shown "Error on Printer"
case "$(plain)" in *"(I)gnore - Error is not Important"*) ;; *) fail "retry: no Ignore offered" ;; esac
mkdir "$TMP/later"
key r
wait_logged "printed error=0"
grep -q "Line  40" "$TMP/later/printed.txt" || fail "retry: nothing printed after Retry"
wait_until screen_is "$before" || fail "retry: the window did not go"
key q

# --- Ignore drops the report; Abort ends the program --------------------------------
start ignore /dev/full
key p
wait_shown "Printer out of paper"
key i
wait_logged "printed error=14"
key p
wait_shown "Printer out of paper"
key a
wait_logged "rc 2"

end_test "report demo: all checks passed"
