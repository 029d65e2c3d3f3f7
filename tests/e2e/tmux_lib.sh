# The common part of the end-to-end tests that drive a program in tmux:
# sourced after the script has checked its arguments. Skips the test
# (exit 77) when tmux is missing; gives a temporary directory $TMP, a tmux
# server of the test's own (T ...), fail MESSAGE and $FAILED, and removes
# everything at the end.
#   tmux_lib NAME   (NAME: a short word for the server's socket)

tmux_lib() {
  if ! command -v tmux >/dev/null 2>&1; then
    echo "tmux not found: skipped"
    exit 77
  fi
  TMP=$(mktemp -d)
  SOCK="bramble-$1-$$"
  FAILED=0
  trap 'T kill-server >/dev/null 2>&1; rm -rf "$TMP"' EXIT
}

T() { tmux -L "$SOCK" "$@"; }

fail() {
  echo "FAIL: $*"
  FAILED=1
}
