#!/usr/bin/env bash
# Kills qvbrand and the program at every write-side system call they make
# and looks at the files left behind.
#
# Each command (qvbrand brand and unbrand; the program's B, U, C and M on two
# drives) runs on a fresh copy of a small corpus under strace, which sends
# SIGKILL at the N-th call of one kind (write, rename, unlink, ...), for
# N = 1, 2, 3... until a run ends by itself. After every kill each file is
# as before the command or as after it (its time aside): never missing,
# never half-written, no moved file lost; only a temporary QVxxxxxx.$$$ may be left
# beside it. The number of crash points tried is printed.
#
# Usage: crash_points_test.sh path/to/quirval_script path/to/qvbrand
# Exit status: 0 passed, 1 failed, 77 skipped (no strace, or no ptrace here).
set -u
runner=${1:?usage: crash_points_test.sh path/to/quirval_script path/to/qvbrand}
qvbrand=${2:?usage: crash_points_test.sh path/to/quirval_script path/to/qvbrand}
runner=$(cd "$(dirname "$runner")" && pwd)/$(basename "$runner")
qvbrand=$(cd "$(dirname "$qvbrand")" && pwd)/$(basename "$qvbrand")
snapshot="python3 $(cd "$(dirname "$0")" && pwd)/tools/tree_snapshot.py"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh" # brand_block

if ! command -v strace > /dev/null; then
  echo "SKIP: strace is not installed"
  exit 77
fi
if ! strace -f -qq -o /dev/null true 2> /dev/null; then
  echo "SKIP: strace cannot trace here (ptrace refused)"
  exit 77
fi
unset QUIRVAL_PASSWORD QUIRVAL_MASTER_PASSWORD QUIRVAL_DRIVES
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Every system call that can change a file, as this machine names them.
kinds=()
for kind in write pwrite64 writev pwritev pwritev2 ftruncate truncate fallocate lseek \
  rename renameat renameat2 link linkat symlink symlinkat unlink unlinkat \
  open openat openat2 creat mkdir mkdirat rmdir \
  utimensat utimes utime futimesat chmod fchmod fchmodat chown fchown fchownat lchown \
  setxattr lsetxattr fsetxattr removexattr lremovexattr fremovexattr \
  copy_file_range sendfile splice fsync fdatasync; do
  strace -qq -o /dev/null -e trace="$kind" true 2> /dev/null && kinds+=("$kind")
done

# The corpus: C: with a branded long-named program, an unbranded .COM with a
# kept attribute and a second name, a subdirectory; D: with an older file
# of the same name as one on C:. Big enough for several copy chunks.
template=$work/template
mkdir -p "$template/c/SUB" "$template/d"
{
  head -c 70000 /dev/urandom
  brand_block "Crash point owner" ""
} > "$template/c/Long Name Prog.exe"
head -c 65000 /dev/urandom > "$template/c/B.COM"
chmod 0750 "$template/c/B.COM"
setfattr -n user.comment -v "kept through everything" "$template/c/B.COM" 2> /dev/null
ln "$template/c/B.COM" "$template/c/SUB/B2.COM"
echo "old copy" > "$template/d/B.COM"
touch -d "2021-03-04 05:06:07.123456789" "$template"/c/* "$template/d/B.COM"
$snapshot snap "$template" -o "$work/before.json"

# Each command: a name and the words that run it in the directory "tree"
# (a copy of the template). The program's scripts start past its start-up
# panel and end with Esc Y; C: lists B.COM first, then "Long Name
# Prog.exe" (LONGNA~1.EXE).
program() { echo "$runner C=$work/tree/c D=$work/tree/d -- Space $* Esc y"; }
commands=(
  "qvbrand brand|$qvbrand brand --text Crash $work/tree/c/B.COM"
  "qvbrand unbrand|$qvbrand unbrand $work/tree/c/Long\\ Name\\ Prog.exe"
  "B|$(program e text:Crash Enter b)"
  "U|$(program Down u)"
  "C|$(program Enter Enter c D Enter)"
  "M|$(program Enter Enter m D Enter)"
)

fresh_tree() {
  rm -rf "$work/tree"
  cp -a "$template" "$work/tree"
}

tried=0
for entry in "${commands[@]}"; do
  name=${entry%%|*}
  command=${entry#*|}
  cd "$work" || exit 1
  fresh_tree
  $snapshot snap tree -o fresh.json
  if ! eval "$command" > out.txt 2>&1; then
    fail "$name: the command fails without a crash: $(tail -3 out.txt)"
    continue
  fi
  $snapshot snap tree -o after.json
  if $snapshot compare fresh.json after.json > /dev/null; then
    fail "$name: the command changed nothing"
    continue
  fi
  points=0
  for kind in "${kinds[@]}"; do
    for ((n = 1; ; n++)); do
      fresh_tree
      eval "strace -f -qq -o /dev/null -e trace=$kind \
        -e inject=$kind:signal=SIGKILL:when=$n -- $command" > out.txt 2>&1
      status=$?
      ((status == 137)) || break # ended by itself: no call number n
      points=$((points + 1))
      $snapshot snap tree -o crash.json
      if ! $snapshot between before.json after.json crash.json --temp 'QV??????.$$$' \
        > diff.txt; then
        fail "$name killed at $kind #$n:"
        sed 's/^/    /' diff.txt
      fi
    done
    if ((status != 0)); then
      fail "$name: ended with status $status under strace ($kind, no kill): $(tail -3 out.txt)"
    fi
  done
  echo "$name: $points crash points"
  tried=$((tried + points))
done
echo "$tried crash points tried over ${#kinds[@]} system call kinds"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
