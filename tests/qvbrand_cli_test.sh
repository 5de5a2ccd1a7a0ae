#!/usr/bin/env bash
# qvbrand as a script runs it: exit statuses for all done, some failed (one
# read-only file among three) and usage errors; --json parsed by python3; the
# password read from a pipe never appears in /proc/PID/cmdline; no curses
# library is linked; a tree walked with --recursive, 5,000 levels deep too;
# exact times kept; names with control bytes quoted, usage errors included;
# lost output is an error; a file that cannot be read is a failure; a
# file-size limit is "File too large"; symbolic links by the program's rule;
# no core dump while a password is held; setuid and setgid bits kept.
#
# Checks marked "(DOS layer)" need the DOS layer's link rule, drive root
# descriptors or setuid keeping.
#
# Usage: qvbrand_cli_test.sh path/to/qvbrand
# Exit status: 0 passed, 1 failed.
set -u
qvbrand=${1:?usage: qvbrand_cli_test.sh path/to/qvbrand}
qvbrand=$(cd "$(dirname "$qvbrand")" && pwd)/$(basename "$qvbrand")
completion=$(cd "$(dirname "$0")/.." && pwd)/packaging/qvbrand.bash-completion
work=$(mktemp -d)
# A 5,000-level tree is made on tmpfs when there is one: removing it from a
# journalling disk file system can take ten seconds.
deep=$(mktemp -d -p "$( [[ -w /dev/shm ]] && echo /dev/shm || echo "${TMPDIR:-/tmp}")")
core_pattern_saved=""
cleanup() {
  [[ -n $core_pattern_saved ]] && printf '%s\n' "$core_pattern_saved" > /proc/sys/kernel/core_pattern
  chmod -R u+w "$work"
  rm -rf "$work" "$deep"
}
trap cleanup EXIT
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
[[ $(cat err.txt) == "qvbrand: locked-down.zip: the file is read-only: left alone" ]] ||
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
keys = {"file", "file_hex", "name", "size", "state", "text", "position", "offset", "signed",
        "result", "error"}
assert all(set(r) == keys for r in rows), rows
first, second, plain, missing = rows
assert first["name"] == "FIRSTP~1.EXE" and first["state"] == "branded", first
assert first["text"] == "Release 2" and first["position"] == 1010 and first["size"] == 1040, first
assert first["offset"] == 1000 and first["signed"] is False and first["file_hex"] is None, first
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
[[ $(cat out.txt) == "second.COM: locked at 500" ]] || fail "without the password: $(cat out.txt)"
QUIRVAL_PASSWORD=Sesame-42 "$qvbrand" show second.COM > out.txt
[[ $(cat out.txt) == "second.COM: branded at 500: Locked" ]] || fail "with the password: $(cat out.txt)"

echo "== which attributes stopped a file"
head -c 100 /dev/zero > .both.exe
chmod a-w .both.exe
expect_status 1 "$qvbrand" brand --text "X" .both.exe
[[ $(cat err.txt) == "qvbrand: .both.exe: the file is read-only and hidden: left alone" ]] ||
  fail "read-only and hidden: $(cat err.txt)"

echo "== --recursive"
mkdir -p tree/sub/deep outside_dir
for f in tree/a.exe tree/sub/b.ZIP tree/sub/ro.com tree/sub/deep/d.Com outside.exe outside_dir/c.exe; do
  head -c 200 /dev/zero > "$f"
done
echo "notes" > tree/notes.txt
head -c 200 /dev/zero > tree/sub/setup.exelog
chmod a-w tree/sub/ro.com
ln -s ../outside.exe tree/link.exe
ln -s ../outside_dir tree/dirlink
ln -s missing.exe tree/dangling.exe
mkfifo tree/pipe.exe
"$qvbrand" brand -r --json --text "Tree" tree > tree.json 2> tree.err
status=$?
[[ $status == 1 ]] || fail "brand -r with a read-only file ended with $status"
[[ $(cat tree.err) == "qvbrand: tree/sub/ro.com: the file is read-only: left alone" ]] ||
  fail "brand -r stderr: $(cat tree.err)"
python3 - tree.json << 'EOF' || fail "brand -r JSON: $(cat tree.json)"
import json, sys
rows = [json.loads(line) for line in open(sys.argv[1])]
got = [(r["file"], r["result"]) for r in rows]
assert got == [("tree/a.exe", "branded"), ("tree/sub/b.ZIP", "branded"),
               ("tree/sub/ro.com", "failed"), ("tree/sub/deep/d.Com", "branded")], got
EOF
for f in outside.exe outside_dir/c.exe tree/sub/setup.exelog tree/sub/ro.com; do
  [[ $(stat -c %s "$f") == 200 ]] || fail "$f was changed by brand -r"
done
[[ $(cat tree/notes.txt) == notes ]] || fail "tree/notes.txt changed"
[[ -L tree/link.exe && -L tree/dirlink ]] || fail "a link was replaced"
expect_status 1 "$qvbrand" brand -r --text "Tree" tree/dirlink
grep -q "symbolic link to a directory" err.txt || fail "a named link to a directory: $(cat err.txt)"
expect_status 0 "$qvbrand" unbrand -r tree/sub/deep tree/a.exe
[[ $(stat -c %s tree/sub/deep/d.Com) == 200 && $(stat -c %s tree/a.exe) == 200 ]] ||
  fail "unbrand -r left a brand"
expect_status 2 "$qvbrand" brand --text "X" -r
expect_status 1 "$qvbrand" show tree
[[ $(cat err.txt) == "qvbrand: tree: Is a directory (use -r to act on the files below it)" ]] ||
  fail "a directory without -r: $(cat err.txt)"

echo "== exact times kept"
for when in "2050-06-01 12:34:56.123456789" "2108-03-04 05:06:07.5" "1975-01-01 00:00:01.25" \
  "2030-01-01 00:00:01.000000001"; do
  head -c 300 /dev/zero > timed.exe
  touch -d "$when UTC" timed.exe
  before=$(stat -c %y timed.exe)
  expect_status 0 "$qvbrand" brand --text "T" timed.exe
  [[ $(stat -c %y timed.exe) == "$before" ]] || fail "brand changed $before to $(stat -c %y timed.exe)"
  expect_status 0 "$qvbrand" unbrand timed.exe
  [[ $(stat -c %y timed.exe) == "$before" ]] || fail "unbrand changed $before to $(stat -c %y timed.exe)"
done

echo "== names with control bytes"
evil=$'evil\e[2J\e]0;pwned\a.exe'
head -c 100 /dev/zero > "$evil"
expect_status 0 "$qvbrand" brand --text "X" "$evil"
[[ $(cat out.txt) == "\$'evil\\033[2J\\033]0;pwned\\a.exe': branded at 100: X" ]] ||
  fail "plain output: $(cat -v out.txt)"
chmod a-w "$evil"
expect_status 1 "$qvbrand" unbrand "$evil"
grep -q $'\e' err.txt && fail "stderr holds an escape byte: $(cat -v err.txt)"
grep -qF "\$'evil\\033[2J" err.txt || fail "stderr does not quote the name: $(cat -v err.txt)"
head -c 100 /dev/zero > $'bad\xff.exe'
head -c 100 /dev/zero > $'bad\xfe.exe'
expect_status 0 "$qvbrand" show --json $'bad\xff.exe' $'bad\xfe.exe'
python3 - out.txt << 'EOF' || fail "non-UTF-8 names in --json: $(cat -v out.txt)"
import json, sys
a, b = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
assert a["file"] == b["file"] == "bad\ufffd.exe", (a, b)
assert bytes.fromhex(a["file_hex"]) == b"bad\xff.exe" and bytes.fromhex(b["file_hex"]) == b"bad\xfe.exe"
EOF

echo "== lost output is an error"
head -c 100 /dev/zero > out.exe
"$qvbrand" show out.exe > /dev/full 2> err.txt
status=$?
[[ $status == 1 ]] || fail "show > /dev/full ended with $status"
grep -q "write error" err.txt || fail "show > /dev/full: $(cat err.txt)"
"$qvbrand" brand --text "Closed" out.exe >&- 2> err.txt
status=$?
[[ $status == 1 ]] || fail "brand with stdout closed ended with $status"
grep -q "write error" err.txt || fail "brand with stdout closed: $(cat err.txt)"
[[ $(stat -c %s out.exe) == 140 ]] || fail "out.exe is $(stat -c %s out.exe) bytes with stdout closed"
"$qvbrand" --version > /dev/full 2> /dev/null && fail "--version > /dev/full ended with 0"

echo "== wording"
head -c 300 /dev/zero > worded.exe
expect_status 0 "$qvbrand" brand --text "W" worded.exe
expect_status 0 "$qvbrand" unbrand worded.exe
[[ $(cat out.txt) == "worded.exe: unbranded" ]] || fail "unbrand says: $(cat out.txt)"
expect_status 0 "$qvbrand" unbrand worded.exe
[[ $(cat out.txt) == "worded.exe: no brand to remove (unchanged)" ]] || fail "unbrand of no brand says: $(cat out.txt)"
expect_status 1 "$qvbrand" show tree/notes.txt
[[ $(cat err.txt) == "qvbrand: tree/notes.txt: This is NOT an EXE/COM/ZIP file!" ]] ||
  fail "show of a .txt says: $(cat err.txt)"

echo "== usage errors quote names"
head -c 100 /dev/zero > $'-\e]0;title\a.exe'
expect_status 2 "$qvbrand" show $'-\e]0;title\a.exe'
grep -q $'[\e\a]' err.txt && fail "the usage error holds raw control bytes: $(cat -v err.txt)"
grep -qF "unknown option \$'-\\033]0;title\\a.exe'" err.txt || fail "the usage error: $(cat -v err.txt)"
expect_status 0 "$qvbrand" show -- $'-\e]0;title\a.exe'
grep -q $'[\e\a]' out.txt && fail "stdout holds raw control bytes: $(cat -v out.txt)"

echo "== a file that cannot be read is a failure"
chmod o+x "$work"
mkdir -m 755 unreadable
head -c 200 /dev/zero > unreadable/secret.exe
expect_status 0 "$qvbrand" brand --text "Hidden" unreadable/secret.exe
chmod 200 unreadable/secret.exe
as_reader=()
[[ $(id -u) == 0 ]] && as_reader=(setpriv --reuid=65534 --regid=65534 --clear-groups)
for command in show unbrand; do
  expect_status 1 "${as_reader[@]}" "$qvbrand" "$command" unreadable/secret.exe
  [[ $(cat err.txt) == "qvbrand: unreadable/secret.exe: cannot open the file: permission denied (DOS error 5)" ]] ||
    fail "$command of an unreadable file: $(cat err.txt) / $(cat out.txt)"
done
"${as_reader[@]}" "$qvbrand" show --json unreadable/secret.exe > json.txt 2> /dev/null
python3 - json.txt << 'PY' || fail "--json of an unreadable file: $(cat json.txt)"
import json, sys
row = json.loads(open(sys.argv[1]).read())
assert row["result"] == "failed" and row["state"] is None and row["error"].startswith("cannot open the file"), row
PY
chmod 644 unreadable/secret.exe
[[ $(stat -c %s unreadable/secret.exe) == 240 ]] || fail "the unreadable file changed"

echo "== a file-size limit is File too large"
head -c 4096 /dev/zero > limited.exe
(ulimit -f 4; "$qvbrand" brand --text "Limit" limited.exe > out.txt 2> err.txt)
status=$?
[[ $status == 1 ]] || fail "brand under ulimit -f ended with $status"
[[ $(cat err.txt) == "qvbrand: limited.exe: the brand could not be written: File too large" ]] ||
  fail "brand under ulimit -f: $(cat err.txt)"
[[ $(stat -c %s limited.exe) == 4096 ]] || fail "limited.exe is $(stat -c %s limited.exe) bytes"

echo "== symbolic links"
head -c 200 /dev/zero > mine.exe
ln -s mine.exe my-link.exe
expect_status 0 "$qvbrand" brand --text "Through" my-link.exe
[[ -L my-link.exe && $(stat -c %s mine.exe) == 240 ]] || fail "a link of mine to my file was not followed"
if [[ $(id -u) == 0 ]]; then
  # A link that 65534 owns, to a file root owns: refused, nothing touched.
  head -c 200 /dev/zero > roots.exe
  ln -s roots.exe theirs.exe
  chown -h 65534:65534 theirs.exe
  expect_status 1 "$qvbrand" brand --text "Hijack" theirs.exe
  [[ $(cat err.txt) == "qvbrand: theirs.exe: cannot open the file: permission denied (DOS error 5)" ]] ||
    fail "a link of another user to root's file (DOS layer): $(cat err.txt)"
  [[ $(stat -c %s roots.exe) == 200 ]] || fail "root's file was branded through another user's link (DOS layer)"
  # Its owner owns the file it points to: followed.
  head -c 200 /dev/zero > nobodys.exe
  chown 65534:65534 nobodys.exe
  ln -s nobodys.exe nobodys-link.exe
  chown -h 65534:65534 nobodys-link.exe
  expect_status 0 "$qvbrand" brand --text "Owner" nobodys-link.exe
  [[ $(stat -c %s nobodys.exe) == 240 ]] || fail "a link whose owner owns its file was not followed"
fi

echo "== a tree 5,000 directories deep"
python3 - "$deep" << 'PY'
import os, sys
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_DIRECTORY)
for level in range(5000):
    if level % 500 == 0:
        made = os.open("p.exe", os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=fd)
        os.ftruncate(made, 200)
        os.close(made)
    os.mkdir("level", dir_fd=fd)
    below = os.open("level", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
    os.close(fd)
    fd = below
PY
(cd "$deep" && ulimit -n 64 && "$qvbrand" brand -r --json --text "Deep" . > "$work/deep.json" 2> "$work/deep.err")
status=$?
[[ $status == 0 ]] ||
  fail "brand -r of 5,000 levels (DOS layer: root descriptors) ended with $status: $(head -c 300 "$work/deep.err")"
[[ $(grep -c '"result":"branded"' "$work/deep.json") == 10 ]] ||
  fail "brand -r of 5,000 levels branded $(grep -c '"result":"branded"' "$work/deep.json") of 10 files (DOS layer)"

echo "== no core dump while a password is held"
# qvbrand reads the password, then waits in the master password's pipe,
# and is killed with SIGABRT there: no core may be written (the process is
# not dumpable), and no core written holds the password. As root the core
# pattern points into the test's directory meanwhile and is put back.
check_cores() {
  local cores=$work/cores
  mkdir -p "$cores"
  chmod 1777 "$cores"
  if [[ $(id -u) == 0 && -w /proc/sys/kernel/core_pattern ]]; then
    core_pattern_saved=$(cat /proc/sys/kernel/core_pattern)
    printf '%s\n' "$cores/core.%e.%p" > /proc/sys/kernel/core_pattern || core_pattern_saved=""
  fi
  # A dumpable process killed the same way must leave a core, or this
  # machine writes none where the test can see and there is nothing to check.
  { (cd "$cores" && ulimit -c unlimited && exec bash -c 'kill -ABRT $$'); } > /dev/null 2>&1
  if [[ -z $(ls "$cores") ]]; then
    echo "SKIP: no core is written here (core_pattern $(cat /proc/sys/kernel/core_pattern))"
  else
    rm -f "$cores"/*
    printf 'Sesame-core-42\n' > core_pw
    head -c 200 /dev/zero > cored.exe
    mkfifo master.pipe
    (cd "$cores" && ulimit -c unlimited &&
      exec "$qvbrand" show --password-file "$work/core_pw" --master-password-file "$work/master.pipe" \
        "$work/cored.exe") > /dev/null 2>&1 &
    local pid=$!
    # The open returns once qvbrand opened the pipe: the password is read by then.
    exec 4> master.pipe
    sleep 0.2
    kill -ABRT "$pid"
    wait "$pid" 2> /dev/null
    local status=$?
    exec 4>&-
    [[ $status == 134 ]] || fail "qvbrand killed with SIGABRT ended with $status"
    [[ -z $(ls "$cores") ]] || fail "qvbrand holding a password left a core: $(ls "$cores")"
    grep -rl "Sesame-core-42" "$cores" > /dev/null 2>&1 && fail "the password is in a core file"
  fi
  if [[ -n $core_pattern_saved ]]; then
    printf '%s\n' "$core_pattern_saved" > /proc/sys/kernel/core_pattern
    core_pattern_saved=""
  fi
}
check_cores

echo "== setuid and setgid bits kept"
if [[ $(id -u) == 0 ]] && command -v setpriv > /dev/null; then
  chmod o+x "$work"
  mkdir -m 755 suid
  chown 65534:65534 suid
  for mode in 4755 2755 6755; do
    head -c 300 /dev/zero > "suid/p$mode.exe"
    chown 65534:65534 "suid/p$mode.exe"
    chmod "$mode" "suid/p$mode.exe"
    for command in "brand --text Setuid" unbrand; do
      # shellcheck disable=SC2086
      expect_status 0 setpriv --reuid=65534 --regid=65534 --clear-groups "$qvbrand" $command "suid/p$mode.exe"
      [[ $(stat -c %a "suid/p$mode.exe") == "$mode" ]] ||
        fail "${command%% *} by the owner turned mode $mode into $(stat -c %a "suid/p$mode.exe") (DOS layer)"
      chmod "$mode" "suid/p$mode.exe"
    done
  done
else
  echo "SKIP: needs root and setpriv"
fi

echo "== bash completion"
words=$(bash -c 'source "$1"; COMP_WORDS=(qvbrand br); COMP_CWORD=1; _qvbrand; echo "${COMPREPLY[*]}"' _ "$completion")
[[ $words == brand ]] || fail "completion of 'br': '$words'"
words=$(bash -c 'source "$1"; COMP_WORDS=(qvbrand brand --al); COMP_CWORD=2; _qvbrand; echo "${COMPREPLY[*]}"' _ "$completion")
[[ $words == --allow-signed ]] || fail "completion of 'brand --al': '$words'"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
