#!/usr/bin/env bash
# A new user's first data directory, made exactly as the README's section
# "A new data directory" says, in an 80 x 25 tmux pane with a bare shell
# (HOME in a temporary directory, PATH only /usr/bin:/bin): the build is
# installed into ~/.local, the README's commands are typed as they stand,
# and the installed program starts on the new directory with its title;
# F1 finds the installed help file (the data directory has none); Quit
# ends with exit code 0. The README's build commands are not run again:
# the build under test is the one installed. Exit 77: skipped (no tmux).
set -u

BUILD=${1:?usage: setup_test.sh BUILD_DIR SOURCE_DIR}
SRC=${2:?usage: setup_test.sh BUILD_DIR SOURCE_DIR}
. "$(dirname "$0")/tmux_lib.sh"
tmux_lib setup

# The commands of the README's section, one a line.
commands=$(awk '/^### A new data directory/ { on = 1; next } /^#/ { on = 0 } on && /^    / { sub(/^    /, ""); print }' \
  "$SRC/README.md")
[ -n "$commands" ] || { echo "FAIL: the README has no section 'A new data directory' with commands"; exit 1; }

start_shell setup

# shell COMMAND: runs a command in the pane's shell and waits until it is
# done: it then prints its exit code as "rc=N" and the prompt is back.
shell() {
  key "clear; $1; echo \"rc=\$?\"" Enter
  wait_until at_prompt_rc || fail "the shell did not finish '$1'"
}
at_prompt_rc() { printf '%s' "$(plain)" | tail -n 2 | head -n 1 | grep -q '^rc=[0-9]*$' &&
  [ "$(printf '%s' "$(plain)" | tail -n 1)" = "$" ]; }
last_rc() { printf '%s' "$(plain)" | grep '^rc=' | tail -n 1; }

shell "cd '$SRC'"
started=no
while IFS= read -r line; do
  case "$line" in
    ./scripts/deps* | "cmake -S "* | "cmake --build "*) continue ;;  # the build exists
    "cmake --install "*)
      line=$(printf '%s' "$line" | sed -E "s#cmake --install [^ ]+#cmake --install '$BUILD'#")
      shell "$line >/dev/null"
      [ "$(last_rc)" = "rc=0" ] || fail "'$line' failed: $(last_rc)"
      ;;
    *bramblestock | *"&& bramblestock")
      # The program itself: started last, its exit code shown when it ends.
      key "clear; $line; echo \"rc=\$?\"" Enter
      started=yes
      ;;
    *)
      shell "$line"
      [ "$(last_rc)" = "rc=0" ] || fail "'$line' failed: $(last_rc) $(plain)"
      ;;
  esac
done <<<"$commands"
[ "$started" = yes ] || fail "the README's commands do not start the program"

[ -x "$TMP/.local/bin/bramblestock" ] || fail "the program was not installed into ~/.local/bin"
[ -f "$TMP/.local/share/bramblestock/TALMORE.HLP" ] || fail "the help file was not installed"
[ -e "$TMP/checkbook/TALMORE.HLP" ] && fail "the data directory has a help file of its own"

wait_screen "Enter/Change Checks and Deposits" || fail "the installed program did not show the main menu"
wait_screen "Household account" || fail "the main menu does not show the title the settings gave"

# F1: the help comes from the installed help file.
key F1
wait_screen "A menu lists what the program can do" || fail "F1 did not find the installed help file"
key Escape
wait_gone "A menu lists what the program can do" || fail "Esc did not close the help"

key Q Enter
wait_until at_prompt_rc || fail "Quit did not end the program"
[ "$(last_rc)" = "rc=0" ] || fail "the program ended with $(last_rc)"
for f in ZEPHDEF ZEPHSYS ZEPHTRAN ZEPHPAY ZEPHACNT ZEPHSTDT; do
  [ -f "$TMP/checkbook/$f.DAT" ] || fail "the first start did not leave $f.DAT"
done

end_test "setup test passed"
