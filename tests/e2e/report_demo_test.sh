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
keep_server

plain() { T capture-pane -p -t rep; }

# wait_for TEXT: until a line of the log is TEXT.
wait_for() {
  wait_until file_has "$LOG" "$1" && return 0
  fail "$NAME: no '$1' in the log"
  cat "$LOG"
  return 1
}

# until_shown TEXT: until the pane shows the text.
until_shown() {
  wait_until shows rep "$1" && return 0
  fail "$NAME: '$1' not shown"
  plain
  return 1
}

# start NAME PRINTER: a fresh pane running the demo with that printer
# setting, waiting at its screen.
start() {
  NAME=$1
  LOG="$TMP/$NAME.log"
  : >"$LOG"
  T kill-session -t rep >/dev/null 2>&1
  T -f /dev/null new-session -d -s rep -x 80 -y 25 \
    "env -i HOME='$TMP' TERM=tmux-256color LANG=C.UTF-8 PATH='$TMP/bin:/usr/bin:/bin' BRAMBLESTOCK_PRINTER='$2' '$BIN' --log '$LOG'; echo \"rc \$?\" >> '$LOG'; sleep 60"
  T set -g -t rep escape-time 10 >/dev/null
  until_shown "Report demo"
  sleep 0.2
  before=$(plain)
}
keys() { T send-keys -t rep "$@"; sleep 0.15; }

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
keys s
until_shown "Press any key to continue."
shown=$(plain)
case "$shown" in *"Line  40 of the demo report"*) ;; *) fail "screen: the last line not shown" ;; esac
case "$shown" in *"Report demo"*) fail "screen: the demo's screen still shows under the report" ;; esac
# 40 lines and 2 page headers (3 lines each) have scrolled the first lines away.
case "$shown" in *"Line   1 of the demo report"*) fail "screen: the first line did not scroll away" ;; esac
[ "$(printf '%s\n' "$shown" | sed -n 24p)" = "Line  40 of the demo report" ] ||
  fail "screen: row 24 is '$(printf '%s\n' "$shown" | sed -n 24p)'"
keys x
wait_for "shown"
sleep 0.2
[ "$(plain)" = "$before" ] || { fail "screen: the demo's screen did not come back"; plain; }

# --- Into a file ---------------------------------------------------------------
keys p
wait_for "printed error=0"
keys p
wait_for "printed error=0"
ff=$(tr -cd '\f' <"$TMP/printed.txt" | wc -c)
[ "$ff" = 4 ] || fail "file: $ff form feeds, wanted 2 per report"
grep -q "Demo Report    Page   2" "$TMP/printed.txt" || fail "file: no second page"
[ "$(grep -c 'Line  40 of the demo report' "$TMP/printed.txt")" = 2 ] || fail "file: not appended twice"
keys q
wait_for "rc 0"

# --- To a print queue ------------------------------------------------------------
start queue "queue:office"
keys p
wait_for "printed error=0"
[ "$(tr '\n' ' ' <"$TMP/lp.args")" = "-s -d office -t Bramblestock " ] || fail "queue: lp got '$(cat "$TMP/lp.args")'"
grep -q "Line  40 of the demo report" "$TMP/lp.job" || fail "queue: the job is not the report"
keys q

# --- Printer trouble: Retry after the fault is put right ---------------------------
start retry "$TMP/later/printed.txt"
keys p
until_shown "Error on Printer"
case "$(plain)" in *"(I)gnore - Error is not Important"*) ;; *) fail "retry: no Ignore offered" ;; esac
mkdir "$TMP/later"
keys r
wait_for "printed error=0"
grep -q "Line  40" "$TMP/later/printed.txt" || fail "retry: nothing printed after Retry"
[ "$(plain)" = "$before" ] || fail "retry: the window did not go"
keys q

# --- Ignore drops the report; Abort ends the program --------------------------------
start ignore /dev/full
keys p
until_shown "Printer out of paper"
keys i
wait_for "printed error=14"
keys p
until_shown "Printer out of paper"
keys a
wait_for "rc 2"

[ "$FAILED" = 0 ] && echo "report demo: all checks passed"
exit "$FAILED"
