#!/usr/bin/env bash
# Quirval where it cannot draw: with no terminal at all (standard input and
# output redirected and no controlling terminal, so /dev/tty cannot be
# opened) and on a terminal of type "dumb" (no cursor placement). Both end
# at once with one line on the error output and a non-zero status, and
# write nothing else.
#
# Usage: no_terminal_test.sh path/to/quirval
# Exit status: 0 passed, 1 failed, 77 skipped (setsid or script missing).
set -u
binary=${1:?usage: $0 path/to/quirval}
for tool in setsid script timeout; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

echo "== no terminal"
# setsid leaves the program without a controlling terminal.
timeout 20 setsid -w "$binary" < /dev/null > "$work/stdout" 2> "$work/stderr"
status=$?
((status != 0 && status < 124)) || fail "no terminal: exit status $status"
[[ ! -s $work/stdout ]] || fail "no terminal: wrote $(wc -c < "$work/stdout") bytes to its output"
[[ $(wc -l < "$work/stderr") == 1 ]] || fail "no terminal: error output is not one line: $(cat "$work/stderr")"
grep -q "needs a terminal" "$work/stderr" || fail "no terminal: message $(cat "$work/stderr")"

echo "== TERM=dumb"
# script gives the program a pseudo-terminal; all it wrote comes back.
TERM=dumb timeout 20 script -qefc "$binary" /dev/null < /dev/null > "$work/pty"
status=$?
((status != 0 && status < 124)) || fail "TERM=dumb: exit status $status"
tr -d '\r' < "$work/pty" > "$work/lines"
[[ $(wc -l < "$work/lines") == 1 ]] || fail "TERM=dumb: not one line: $(od -c "$work/pty" | head -5)"
grep -q $'\e' "$work/pty" && fail "TERM=dumb: escape codes written"
grep -q 'type "dumb"' "$work/lines" || fail "TERM=dumb: message $(cat "$work/lines")"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
