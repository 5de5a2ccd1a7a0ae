#!/usr/bin/env bash
# qvbrand as a script runs it: exit statuses for all done, some failed (one
# read-only file among three) and usage errors; --json parsed by python3; the
# password read from a pipe never appears in /proc/PID/cmdline; no curses
# library is linked.
#
# Usage: qvbrand_cli_test.sh path/to/qvbrand
# Exit status: 0 passed, 1 failed.
set -u
qvbrand=${1:?usage: qvbrand_cli_test.sh path/to/qvbrand}
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
unset QUIRVAL_PASSWORD QUIRVAL_MASTER_PASSWORD
cd "$work"

expect_status() {  # expected, then the command
  local expected=$1
  shift
  "$@" > out.txt 2> err.txt
  local status=$?
  [[ $status == "$expected" ]] || fail "$* ended with $status, not $expected: $(cat err.txt)"
}

echo "== no terminal library"
if command -v ldd > /dev/null && ldd "$qvbrand" | grep -q curses; then
  fail "qvbrand links curses: $(ldd "$qvbrand" | grep curses)"
fi

echo "== exit statuses"
head -c 1000 /dev/zero > "First Program.exe"
head -c 500 /dev/zero > second.COM
head -c 300 /dev/zero > locked-down.zip
expect_status 0 "$qvbrand" brand --text "Release 1" "First Program.exe" second.COM
chmod a-w locked-down.zip
# The read-only file has no brand to remove: no failure.
expect_status 0 "$qvbrand" unbrand "First Program.exe" locked-down.zip second.COM
[[ $(stat -c %s second.COM) == 500 ]] || fail "second.COM still has its brand"
expect_status 1 "$qvbrand" brand --text "Release 2" "First Program.exe" locked-down.zip second.COM
[[ $(cat err.txt) == "qvbrand: locked-down.zip: Read only/hidden/system file!" ]] ||
  fail "stderr of the partial failure: $(cat err.txt)"
[[ $(stat -c %s locked-down.zip) == 300 ]] || fail "the read-only file changed"
[[ $(stat -c %s second.COM) == 540 ]] || fail "second.COM is $(stat -c %s second.COM) bytes"
for usage in "" "show" "brand x.exe" "show --base 200 x.exe" "show --password s x.exe" "frobnicate x.exe"; do
  # shellcheck disable=SC2086
  expect_status 2 "$qvbrand" $usage
  [[ -s out.txt ]] && fail "usage error '$usage' wrote to stdout"
done
expect_status 0 "$qvbrand" --help
grep -q "^Usage: qvbrand show" out.txt || fail "--help: $(head -1 out.txt)"

echo "== --json"
"$qvbrand" show --json "First Program.exe" second.COM locked-down.zip missing.exe > json.txt 2> /dev/null
status=$?
[[ $status == 1 ]] || fail "show with a missing file ended with $status"
python3 - json.txt <<'PY' || fail "the JSON lines"
import json, sys
rows = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
keys = {"file", "name", "size", "state", "text", "position", "result", "error"}
assert all(set(r) == keys for r in rows), rows
first, second, plain, missing = rows
assert first["name"] == "FIRSTP~1.EXE" and first["state"] == "branded", first
assert first["text"] == "Release 2" and first["position"] == 1010 and first["size"] == 1040, first
assert second["text"] == "Release 2" and second["position"] == 510, second
assert plain["state"] == "none" and plain["text"] is None and plain["position"] is None, plain
assert missing["result"] == "failed" and missing["error"] == "No such file or directory", missing
PY

echo "== the password stays out of the command line"
mkfifo secret.pipe
expect_status 0 "$qvbrand" unbrand second.COM  # a brand made without the password
"$qvbrand" brand --text "Locked" --password-file secret.pipe second.COM > pipe_out.txt 2>&1 &
pid=$!
# qvbrand waits in the pipe's open until the password is written.
until [[ -r /proc/$pid/cmdline ]] && tr '\0' ' ' < /proc/$pid/cmdline | grep -q -- "--password-file"; do
  kill -0 "$pid" 2> /dev/null || break
  sleep 0.01
done
cmdline=$(tr '\0' ' ' < /proc/$pid/cmdline 2> /dev/null)
[[ $cmdline == *"--password-file secret.pipe"* ]] || fail "cmdline of the running qvbrand: '$cmdline'"
[[ $cmdline == *"Sesame-42"* ]] && fail "the password shows in /proc/$pid/cmdline"
echo "Sesame-42" > secret.pipe
wait "$pid" || fail "branding with the piped password: $(cat pipe_out.txt)"
"$qvbrand" show second.COM > out.txt
[[ $(cat out.txt) == "second.COM: locked at 510" ]] || fail "without the password: $(cat out.txt)"
QUIRVAL_PASSWORD=Sesame-42 "$qvbrand" show second.COM > out.txt
[[ $(cat out.txt) == "second.COM: branded at 510: Locked" ]] || fail "with the password: $(cat out.txt)"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
