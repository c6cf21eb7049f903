#!/usr/bin/env bash
# Runs a test program with an X display: the caller's DISPLAY when one is set, else a private Xvfb
# (24-bit screen, 96 dpi) started for this one run and stopped after it. Xvfb picks a free display
# itself (-displayfd), so parallel test runs never race for a display number. Listing the tests
# needs no display.
set -uo pipefail

for arg in "$@"; do
  [[ $arg == --gtest_list_tests ]] && exec "$@"
done
[[ -n "${DISPLAY:-}" ]] && exec "$@"

if ! command -v Xvfb >/dev/null; then
  echo "with_display.sh: Xvfb is missing (Debian package xvfb)" >&2
  exit 1
fi

dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
xvfb=$!
cleanup() {
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

# Xvfb writes the display number and a line end once it accepts connections. The limit only
# guards a hang: on a machine loaded with parallel test runs a start took over 20 s.
deadline=$((SECONDS + 120))
while ((SECONDS < deadline)); do
  grep -q $'^[0-9]\+$' "$dir/display" 2>/dev/null && break
  if ! kill -0 "$xvfb" 2>/dev/null; then
    echo "with_display.sh: Xvfb did not start:" >&2
    cat "$dir/log" >&2
    exit 1
  fi
  sleep 0.05
done
number=$(head -n1 "$dir/display")
if [[ -z $number ]]; then
  echo "with_display.sh: Xvfb gave no display within 120 s" >&2
  exit 1
fi

DISPLAY=":$number" "$@"
exit $?
