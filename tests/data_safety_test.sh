#!/usr/bin/env bash
# A command either completes or leaves every file exactly as it was, and
# never touches a file the user did not name: each case below runs on real
# directories, records the whole tree before and after (content, mode,
# owner, inode, links, extended attributes and ACL, time to the nanosecond)
# and allows only the named file to change, and only in the way the command
# means. The program runs headless with a key script (quirval_script),
# or in a real terminal (tmux) where a signal or a size limit must reach
# the program itself.
#
# Cases that need root (another user, a mount, chattr) or tmux or strace,
# or a file system the kernel does not have, are skipped one by one with
# the reason.
#
# Usage: data_safety_test.sh path/to/quirval_script path/to/qvbrand path/to/quirval
# Exit status: 0 passed, 1 failed.
set -u
usage="usage: data_safety_test.sh path/to/quirval_script path/to/qvbrand path/to/quirval"
runner=${1:?$usage}
qvbrand=${2:?$usage}
quirval=${3:?$usage}
for tool in runner qvbrand quirval; do
  printf -v "$tool" '%s' "$(cd "$(dirname "${!tool}")" && pwd)/$(basename "${!tool}")"
done
tests=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
snapshot="python3 $tests/tools/tree_snapshot.py"
source "$tests/tmux_lib.sh" # brand_block, and the pane helpers for the terminal cases

unset QUIRVAL_PASSWORD QUIRVAL_MASTER_PASSWORD QUIRVAL_DRIVES
export LC_ALL=C.UTF-8
work=$(mktemp -d)
chmod 0755 "$work" # another user's runs must reach their directories
mounts=()  # mount points, in the order mounted
refusal="" # why the last mount was refused
loops=()   # loop devices set up for file system images
locked=()  # files made immutable or append-only (chattr)
socket="quirval-safety-$$-0"
runs=0
finish() {
  tmux_ kill-server 2> /dev/null
  ((${#locked[@]} == 0)) || chattr -i -a "${locked[@]}" 2> /dev/null
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[i]}" 2> /dev/null || umount -l "${mounts[i]}" 2> /dev/null
  done
  for i in "${loops[@]}"; do losetup -d "$i" 2> /dev/null; done
  rm -rf "$work"
}
trap finish EXIT
# A test stopped from outside still gives back its mounts and loop devices.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
failures=0
skipped=()
fail() {
  echo "FAIL [$case_name]: $*"
  failures=$((failures + 1))
}
skip_case() {
  echo "  skipped: $*"
  skipped+=("$case_name ($*)")
}
am_root() { [[ $(id -u) == 0 ]]; }

# ---------------------------------------------------------------- a case

# A case works in $T (the tree recorded), with the drives C: = $T/c and
# D: = $T/d.
begin_case() {
  case_name=$1
  echo "== $case_name"
  case_dir=$work/case$((++case_count))
  T=$case_dir/tree
  C=$T/c
  D=$T/d
  mkdir -p "$C" "$D"
}
case_count=0

# Records the tree as it is now: before the command.
record_before() { $snapshot snap "$T" -o "$case_dir/before.json"; }

# The tree after the command against the one before: only the paths given
# (relative to $T, PATH=content|data|dosattrib|created|removed|any) may
# change.
expect_changes() {
  $snapshot snap "$T" -o "$case_dir/after.json"
  local -a allow=()
  local rule
  for rule in "$@"; do allow+=(--allow "$rule"); done
  if ! $snapshot compare "$case_dir/before.json" "$case_dir/after.json" "${allow[@]}" > "$case_dir/diff.txt"; then
    fail "the tree changed where it may not:"
    sed 's/^/    /' "$case_dir/diff.txt"
    show_output
  fi
}
expect_unchanged() { expect_changes; }

# The entry OLD of the tree before and NEW after agree in the fields.
expect_same_as_before() { # old new fields
  if ! $snapshot same "$case_dir/before.json" "$1" "$case_dir/after.json" "$2" --fields "$3" > "$case_dir/same.txt"; then
    fail "$2 is not $1 as it was:"
    sed 's/^/    /' "$case_dir/same.txt"
  fi
}

expect_content() { # path, file holding the expected bytes
  cmp -s "$1" "$2" || fail "${1#"$T"/} does not hold what it should ($(stat -c %s "$1" 2> /dev/null || echo missing) bytes)"
}

show_output() {
  # The list rows of the last screen (frame characters as "|"), and any
  # messages.
  [[ -s $case_dir/screen.txt ]] && sed -n '3,5p;8,15p;24p' "$case_dir/screen.txt" | tr '\200-\377' '|' | sed 's/^/    | /'
  [[ -s $case_dir/stderr.txt ]] && sed 's/^/    ! /' "$case_dir/stderr.txt"
}

# A body of n random bytes in a file beside the tree, and a program made of
# it with a brand at its end.
body() { head -c "$2" /dev/urandom > "$case_dir/$1.body"; }
branded() { # path, body name, owner text
  {
    cat "$case_dir/$2.body"
    brand_block "$3" ""
  } > "$1"
}
stamp_time="2021-03-04 05:06:07.123456789"
stamp() { touch -h -d "$stamp_time" "$@"; }

# An ACL entry for user 4321 (or the uid given) (rw-) besides the owner's,
# group's and others' bits, with the mask setfacl would make, written as the
# kernel keeps it: version 2, then (tag, permissions, id) entries. Returns 1
# where the file system keeps no ACL.
add_acl() {
  python3 - "$1" "${2:-4321}" << 'PY'
import os, struct, sys
path, uid = sys.argv[1], int(sys.argv[2])
mode = os.stat(path).st_mode
entries = [(0x01, (mode >> 6) & 7, 0xFFFFFFFF), (0x02, 6, uid), (0x04, (mode >> 3) & 7, 0xFFFFFFFF),
           (0x10, (mode >> 3) & 7 | 6, 0xFFFFFFFF), (0x20, mode & 7, 0xFFFFFFFF)]
value = struct.pack("<I", 2) + b"".join(struct.pack("<HHI", *entry) for entry in entries)
try:
    os.setxattr(path, "system.posix_acl_access", value)
except OSError:
    sys.exit(1)
PY
}

# ---------------------------------------------------------------- how commands run

# The program headless on C: and D: with the key script; the start-up panel
# is passed first and the program left with Esc Y at the end. as_user runs
# it as another user, program_args are its switches; the last screen lands
# in screen.txt, every text the message line showed on the way in
# messages.txt.
as_user=()
program_args=()
keys() {
  local -a switches=()
  local switch
  for switch in "${program_args[@]}"; do switches+=(--arg "$switch"); done
  install -m 0666 /dev/null "$case_dir/messages.txt" # another user's run writes it
  # A program that hangs (a FIFO opened for reading) fails the case, not the suite.
  timeout -k 5 120 "${as_user[@]}" "$runner" "${switches[@]}" --messages "$case_dir/messages.txt" "C=$C" "D=$D" \
    -- Space "$@" screen Esc y > "$case_dir/screen.txt" 2> "$case_dir/stderr.txt"
  local status=$?
  ((status == 0)) || fail "the program ended with status $status$( ((status == 124)) && echo ' (hung: stopped after 120 s)')"
}
nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)

# qvbrand with its status in $status and its messages in stderr.txt.
qvb() {
  timeout -k 5 120 "${as_user[@]}" "$qvbrand" "$@" > "$case_dir/stdout.txt" 2> "$case_dir/stderr.txt"
  status=$?
}

# The screen row (1-based) as the last screen of keys showed it.
screen_row() { sed -n "$1p" "$case_dir/screen.txt"; }

# The message line showed a text holding $1 while the keys ran.
expect_message() {
  grep -qaF -- "$1" "$case_dir/messages.txt" ||
    fail "no message names $1 (the message line showed: $(tr '\n\200-\377' '/|' < "$case_dir/messages.txt"))"
}

# ================================================================ the cases

# 1. A size limit below the branded size: the write fails with an error (no
# SIGXFSZ ends the program) and the file keeps every byte and its time.
case_size_limit_qvbrand() {
  begin_case "1: qvbrand brand under ulimit -f below the branded size"
  head -c 1023990 /dev/urandom > "$C/Limit.exe"
  stamp "$C/Limit.exe"
  record_before
  (
    ulimit -f 1000
    qvb brand --text "Size limit" "$C/Limit.exe"
    exit $status
  )
  status=$?
  ((status == 1)) || fail "qvbrand ended with status $status, not 1 (153: killed by SIGXFSZ)"
  expect_unchanged
}

# The program in a real terminal: it must ignore SIGXFSZ itself.
case_size_limit_program() {
  begin_case "1: the program's B under ulimit -f below the branded size"
  have_tmux || return
  head -c 1023990 /dev/urandom > "$C/Limit.exe"
  stamp "$C/Limit.exe"
  record_before
  printf '#!/bin/sh\nulimit -f 1000\nexec "%s" "$@"\n' "$quirval" > "$case_dir/limited.sh"
  chmod +x "$case_dir/limited.sh"
  binary=$case_dir/limited.sh
  start_program "$C" ""
  open_main_screen || return
  key e
  key -l "Size limit"
  key Enter b t # t: the date column turns to time once B has ended
  local tries
  for ((tries = 0; tries < 300; tries++)); do
    [[ -s $work/status || $(text_at 7 33 4) == Time ]] && break
    sleep 0.1
  done
  if [[ -s $work/status ]]; then
    fail "the program ended during B with status $(cat "$work/status") (153: killed by SIGXFSZ)"
  elif [[ $(text_at 7 33 4) != Time ]]; then
    fail "the program does not come back after B"
  else
    end_program && check_terminal_given_back
  fi
  expect_unchanged
}

# 2. A copy never takes the place of another file that shares its 8.3 alias.
case_alias_collision() {
  begin_case "2: C onto a drive where another file has the same alias"
  body long 3000
  body other 2000
  cp "$case_dir/long.body" "$C/My Long Mixed Name.EXE"
  cp "$case_dir/other.body" "$D/My Long Other File.exe"
  printf 'data on C' > "$C/DATA.exe"
  printf 'data on D' > "$D/Data.EXE"
  stamp "$C"/* "$D"/*
  record_before
  keys Enter Enter c D Enter
  expect_changes "d/My Long Mixed Name.EXE=created" "d/DATA.exe=created"
  expect_content "$D/My Long Mixed Name.EXE" "$case_dir/long.body"
}

# 3. U takes exactly the block out, in place: mode (setuid and setgid
# included), owner, extended attributes, ACL, links and time stay.
unbrand_fixture() {
  local mode
  for mode in 0666 0775 4755 2775 0644; do
    body "m$mode" 4000
    branded "$C/m$mode.exe" "m$mode" "Mode $mode"
    chmod "$mode" "$C/m$mode.exe"
  done
  body attrs 5000
  branded "$C/Attrs Kept.exe" attrs "Attributes"
  setfattr -n user.comment -v "kept by U" "$C/Attrs Kept.exe"
  setfattr -n user.DOSATTRIB -v '"0x20"' "$C/Attrs Kept.exe"
  add_acl "$C/Attrs Kept.exe" || echo "  (no ACL here: the case runs without one)"
  stamp "$C"/*
}
expect_unbranded_in_place() {
  expect_changes "c/*=content"
  local mode
  for mode in 0666 0775 4755 2775 0644; do expect_content "$C/m$mode.exe" "$case_dir/m$mode.body"; done
  expect_content "$C/Attrs Kept.exe" "$case_dir/attrs.body"
}
case_unbrand_keeps_the_file() {
  begin_case "3: U under umask 077 keeps mode, owner, attributes and ACL"
  unbrand_fixture
  record_before
  (
    umask 077
    keys Enter Enter Enter Enter Enter Enter u
  )
  expect_unbranded_in_place

  begin_case "3: qvbrand unbrand under umask 077 keeps mode, owner, attributes and ACL"
  unbrand_fixture
  record_before
  (
    umask 077
    qvb unbrand "$C"/*
    ((status == 0)) || fail "qvbrand unbrand ended with $status: $(cat "$case_dir/stderr.txt")"
  )
  expect_unbranded_in_place
}

# Root's branded PROG.EXE, writable by everyone, in directories everyone may
# enter: what a user who is not the owner can change in place.
roots_branded_file_writable_by_all() {
  chmod 0777 "$T" "$C" "$D"
  chmod 0755 "$case_dir"
  body prog 3000
  branded "$C/PROG.EXE" prog "Root's brand"
  chmod 0666 "$C/PROG.EXE"
  stamp "$C/PROG.EXE"
  record_before
}

# 3 and 14 as another user (uid 65534) on root's files in a 0777 directory.
case_not_the_owner() {
  begin_case "3: U by a user who is not the owner keeps the owner"
  am_root || {
    skip_case "needs root"
    return
  }
  roots_branded_file_writable_by_all
  as_user=("${nobody[@]}")
  keys u
  as_user=()
  # In place, so owner, mode and inode stay; only the owner may set a
  # file's time, so its time cannot be given back (OCLOG 031 says so).
  expect_changes "c/PROG.EXE=data"
  expect_content "$C/PROG.EXE" "$case_dir/prog.body"

  begin_case "3: qvbrand unbrand by a user who is not the owner keeps the owner"
  roots_branded_file_writable_by_all
  as_user=("${nobody[@]}")
  qvb unbrand "$C/PROG.EXE"
  as_user=()
  expect_changes "c/PROG.EXE=data"
  expect_content "$C/PROG.EXE" "$case_dir/prog.body"

  # 14: a writable file whose time this user may not set is branded all the
  # same; only its time cannot be given back, and the listing shows the brand.
  begin_case "14: B by a user who may write the file but not set its time"
  chmod 0777 "$T" "$C" "$D"
  chmod 0755 "$case_dir"
  body prog 3000
  cp "$case_dir/prog.body" "$C/PROG.EXE"
  chmod 0666 "$C/PROG.EXE"
  stamp "$C/PROG.EXE"
  record_before
  as_user=("${nobody[@]}")
  keys e text:Nobody Enter b
  as_user=()
  expect_changes "c/PROG.EXE=data"
  [[ $(stat -c %s "$C/PROG.EXE") == 3040 ]] || fail "PROG.EXE is $(stat -c %s "$C/PROG.EXE") bytes, not 3040"
  [[ $(screen_row 8 | cut -c 45-50) == "Nobody" ]] || fail "the listing does not show the brand: $(screen_row 8)"
}

# 4. U through a symbolic link unbrands the file it points to (the link
# stays a link); U on one name of a hard link unbrands the one inode.
case_links() {
  begin_case "4: U through a symbolic link and on one name of a hard link"
  body target 3000
  branded "$C/target.exe" target "Linked"
  ln -s target.exe "$C/LINK.EXE"
  body hard 2000
  branded "$C/HARD1.EXE" hard "Hard"
  ln "$C/HARD1.EXE" "$C/HARD2.EXE"
  stamp "$C"/*
  record_before
  # The list: HARD1, HARD2, LINK, TARGET. U on HARD1 and LINK.
  keys Enter Down Enter u
  expect_changes "c/target.exe=content" "c/HARD1.EXE=content" "c/HARD2.EXE=content"
  expect_content "$C/target.exe" "$case_dir/target.body"
  expect_content "$C/HARD2.EXE" "$case_dir/hard.body"

  begin_case "4: qvbrand unbrand on one name of a hard link"
  body hard 2000
  branded "$C/HARD1.EXE" hard "Hard"
  ln "$C/HARD1.EXE" "$C/HARD2.EXE"
  stamp "$C"/*
  record_before
  qvb unbrand "$C/HARD1.EXE"
  expect_changes "c/HARD1.EXE=content" "c/HARD2.EXE=content"
  expect_content "$C/HARD2.EXE" "$case_dir/hard.body"
}

# 5. A dangling symbolic link named like U's old backup is left alone.
case_dangling_backup_name() {
  begin_case "5: U beside a dangling symbolic link NAME.BAK"
  body prog 3000
  branded "$C/NAME.EXE" prog "Dangling"
  ln -s nowhere "$C/NAME.BAK"
  stamp "$C"/*
  record_before
  keys Down u # the dangling link is listed (as itself) before NAME.EXE
  expect_changes "c/NAME.EXE=content"
  expect_content "$C/NAME.EXE" "$case_dir/prog.body"
}

# 6. D changes nothing it does not delete.
case_delete() {
  begin_case "6: D through a symbolic link deletes the link only"
  printf 'read-only target' > "$C/target.exe"
  setfattr -n user.DOSATTRIB -v '"0x21"' "$C/target.exe"
  chmod 0444 "$C/target.exe"
  ln -s target.exe "$C/LINK.EXE"
  stamp "$C"/*
  record_before
  keys d y # LINK.EXE is listed first
  expect_changes "c/LINK.EXE=removed"

  begin_case "6: a delete that fails leaves the file's attributes"
  am_root || {
    skip_case "needs root"
    return
  }
  chmod 0755 "$case_dir" "$T" "$D"
  printf 'kept' > "$C/KEEP.EXE"
  setfattr -n user.DOSATTRIB -v '"0x23"' "$C/KEEP.EXE"
  chmod 0444 "$C/KEEP.EXE"
  chown -R 65534:65534 "$C"
  chmod 0555 "$C" # its owner may change the file but not remove it
  stamp "$C/KEEP.EXE"
  record_before
  as_user=("${nobody[@]}")
  keys d y
  as_user=()
  expect_unchanged
}

# 8. A copy never takes the long name of a file deleted a moment ago.
case_deleted_long_name() {
  begin_case "8: a copy does not take a just-deleted file's long name"
  mkdir "$C/SUB"
  printf 'final' > "$C/Report Final.exe"
  printf 'draft' > "$C/SUB/Report Draft.exe"
  stamp "$C/Report Final.exe" "$C/SUB/Report Draft.exe"
  record_before
  # With subdirectories on: C:\REPORT~1.EXE, then C:\SUB\REPORT~1.EXE.
  keys r q d y c C Enter Enter
  expect_changes "c/Report Final.exe=removed" "c/Report Draft.exe=created"
}

# 9. Only host names ending in .exe, .com or .zip are branded, whatever
# their alias looks like.
case_not_executables() {
  begin_case "9: B on files whose alias ends in .COM, .ZIP, .EXE"
  local name
  for name in notes.community backup.zipped setup.exelog; do printf '%s' "$name" > "$C/$name"; done
  stamp "$C"/*
  record_before
  keys e text:Owner Enter Enter Enter Enter b
  expect_unchanged

  begin_case "9: qvbrand brand on files whose alias ends in .COM, .ZIP, .EXE"
  for name in notes.community backup.zipped setup.exelog; do printf '%s' "$name" > "$C/$name"; done
  stamp "$C"/*
  record_before
  qvb brand --text Owner "$C"/*
  expect_unchanged
}

# 10. A 0-byte .EXE: refused, or branded so that the listing and qvbrand
# read the brand and U gives back the empty file.
case_empty_executable() {
  begin_case "10: B on a 0-byte .EXE"
  : > "$C/EMPTY.EXE"
  stamp "$C/EMPTY.EXE"
  record_before
  keys e text:Owner Enter b
  if [[ $(stat -c %s "$C/EMPTY.EXE") == 0 ]]; then
    expect_unchanged
    return
  fi
  qvb show "$C/EMPTY.EXE"
  grep -q "Owner" "$case_dir/stdout.txt" || fail "qvbrand show does not read the brand B wrote: $(cat "$case_dir/stdout.txt")"
  keys u
  expect_changes "c/EMPTY.EXE=content"
  [[ $(stat -c %s "$C/EMPTY.EXE") == 0 ]] || fail "U leaves $(stat -c %s "$C/EMPTY.EXE") bytes"
}

# 12. Where nothing else is said, C and M behave as cp -p and mv.
case_copy_like_cp() {
  begin_case "12: C keeps a sparse file sparse"
  truncate -s 256M "$C/SPARSE.DAT"
  head -c 1M /dev/urandom | dd of="$C/SPARSE.DAT" bs=1M seek=100 conv=notrunc status=none
  stamp "$C/SPARSE.DAT"
  record_before
  keys c D Enter
  expect_changes "d/SPARSE.DAT=created"
  expect_same_as_before c/SPARSE.DAT d/SPARSE.DAT type,sha256,size
  local blocks
  blocks=$(stat -c %b "$D/SPARSE.DAT")
  ((blocks <= 2 * $(stat -c %b "$C/SPARSE.DAT") + 64)) ||
    fail "the copy takes $blocks blocks of 512 bytes, the source $(stat -c %b "$C/SPARSE.DAT")"

  begin_case "12: C writes through a destination that is a symbolic link"
  printf 'new content' > "$C/A.EXE"
  printf 'old content' > "$D/real.exe"
  ln -s real.exe "$D/A.EXE"
  stamp "$C"/* "$D/real.exe"
  record_before
  keys c D Enter
  # Written in place or replaced: the file the link names gets the content,
  # the link stays as it is.
  expect_changes "d/real.exe=any"
  expect_content "$D/real.exe" "$C/A.EXE"

  begin_case "12: C refuses a source that became a FIFO after the listing"
  printf 'was a file' > "$C/A.EXE"
  stamp "$C/A.EXE"
  record_before
  keys "run:rm '$C/A.EXE' && mkfifo '$C/A.EXE'" c D Enter
  expect_changes "c/A.EXE=any"
  [[ -p $C/A.EXE ]] || fail "the FIFO is gone"

  begin_case "12: M across drives keeps mode, owner and every extended attribute"
  printf 'moved' > "$C/MOVED.EXE"
  chmod 0750 "$C/MOVED.EXE"
  chown 4321:4322 "$C/MOVED.EXE" 2> /dev/null
  setfattr -n user.comment -v "moves along" "$C/MOVED.EXE"
  add_acl "$C/MOVED.EXE" || true
  stamp "$C/MOVED.EXE"
  record_before
  keys m D Enter
  expect_changes "c/MOVED.EXE=removed" "d/MOVED.EXE=created"
  expect_same_as_before c/MOVED.EXE d/MOVED.EXE type,sha256,mode,uid,gid,xattrs,mtime_s
}

# 13. Rename takes plain 8.3 names only.
case_rename_paths() {
  local name
  for name in 'SUB\IN.EXE' '..\..\ESC.EXE' 'D:OUT.EXE' '..\UP.EXE'; do
    begin_case "13: N to \"$name\" is refused"
    mkdir "$C/SUB"
    printf 'stays' > "$C/PROG.EXE"
    stamp "$C/PROG.EXE"
    record_before
    keys n CtrlEnd "text:$name" Enter
    expect_unchanged
  done
}

# 15. M replaces an existing target, as C does, across drives and within one.
case_move_replaces() {
  begin_case "15: M to another drive replaces an existing target"
  printf 'new' > "$C/PROG.EXE"
  printf 'old target' > "$D/PROG.EXE"
  stamp "$C/PROG.EXE" "$D/PROG.EXE"
  cp "$C/PROG.EXE" "$case_dir/prog.body"
  record_before
  keys m D Enter
  expect_changes "c/PROG.EXE=removed" "d/PROG.EXE=any"
  expect_content "$D/PROG.EXE" "$case_dir/prog.body"

  begin_case "15: M within a drive replaces an existing target"
  mkdir "$C/SUB"
  printf 'new' > "$C/PROG.EXE"
  printf 'old target' > "$C/SUB/PROG.EXE"
  stamp "$C/PROG.EXE" "$C/SUB/PROG.EXE"
  cp "$C/PROG.EXE" "$case_dir/prog.body"
  record_before
  keys m C Enter Down Enter # the tree: the root, then SUB
  expect_changes "c/PROG.EXE=removed" "c/SUB/PROG.EXE=any"
  expect_content "$C/SUB/PROG.EXE" "$case_dir/prog.body"
}

# 16. A copy is a plain file: not read-only, hidden or system, so a second
# copy replaces the first; the execute bits stay.
case_copy_is_plain() {
  begin_case "16: C of a read-only file twice"
  printf 'first' > "$C/RO.EXE" # both contents of one length: C copies the listed size
  chmod 0555 "$C/RO.EXE"
  setfattr -n user.DOSATTRIB -v '"0x27"' "$C/RO.EXE"
  stamp "$C/RO.EXE"
  record_before
  keys c D Enter "run:printf again > '$C/RO.EXE'" c D Enter
  expect_changes "c/RO.EXE=data" "d/RO.EXE=created"
  expect_content "$D/RO.EXE" "$C/RO.EXE"
  local mode
  mode=$(stat -c %a "$D/RO.EXE")
  ((8#$mode & 8#200)) || fail "the copy is not writable by its owner: $mode"
  (((8#$mode & 8#111) == 8#111)) || fail "the copy lost its execute bits: $mode"
  # A record in the text form says no read-only, hidden or system.
  local record
  record=$(getfattr --only-values -n user.DOSATTRIB "$D/RO.EXE" 2> /dev/null | tr -d '\0')
  if [[ $record =~ ^0x[0-9a-fA-F]+$ ]] && (((record & 7) != 0)); then
    fail "the copy's attribute record is $record, not a plain file's"
  fi
}

# A full file system: B and C fail and leave everything as it was (no
# QVTMP file left); U needs no space and works.
case_full_disk() {
  begin_case "full tmpfs: B, C and U"
  am_root || {
    skip_case "needs root to mount a tmpfs"
    return
  }
  local full=$T/full
  mkdir "$full"
  mount -t tmpfs -o size=256k,mode=0755 tmpfs "$full" 2> /dev/null || {
    skip_case "mount refused"
    return
  }
  mounts+=("$full")
  head -c 8192 /dev/urandom > "$full/PROG.EXE"
  printf 'older' > "$full/BIG.EXE"
  body branded 8192
  branded "$full/WAS.EXE" branded "Full"
  head -c 100000 /dev/urandom > "$C/BIG.EXE"
  head -c 1M /dev/zero > "$full/filler" 2> /dev/null
  stamp "$full"/*.EXE "$C/BIG.EXE"
  record_before

  qvb brand --text Full "$full/PROG.EXE"
  ((status == 1)) || fail "qvbrand brand on a full disk ended with $status"
  expect_unchanged
  # C: is the tree's own directory, D: the full one.
  local D=$full
  keys c D Enter
  expect_unchanged
  # The full one as C:, listed BIG.EXE, FILLER, PROG.EXE, WAS.EXE.
  local C=$full
  keys e text:Full Enter Down Down b
  expect_unchanged
  keys Down Down Down u
  expect_changes "full/WAS.EXE=content"
  expect_content "$full/WAS.EXE" "$case_dir/branded.body"
}

# ---------------------------------------------------------------- signals mid-copy

have_tmux() {
  command -v tmux > /dev/null || {
    skip_case "tmux is not installed"
    return 1
  }
}
have_strace() {
  command -v strace > /dev/null && strace -f -qq -o /dev/null true 2> /dev/null || {
    skip_case "strace is missing or cannot trace here"
    return 1
  }
}
key() { tmux_ send-keys -t q "$@"; }
# The program's process: the only child of the pane's shell.
program_pid() { pgrep -P "$(tmux_ display -p -t q '#{pane_pid}')" | head -n 1; }

# The directory's file system makes unnamed files (O_TMPFILE); the case is
# skipped where it does not.
have_unnamed_files() { # directory
  python3 -c 'import os, sys; os.close(os.open(sys.argv[1], os.O_TMPFILE | os.O_WRONLY, 0o600))' "$1" 2> /dev/null || {
    skip_case "no O_TMPFILE on the target's file system"
    return 1
  }
}

# The program $1 holds a file of the directory $2 open: its copy there has
# begun, whether under a temporary name or none (O_TMPFILE, shown as
# "DIR/#inode (deleted)").
holds_file_in() { # pid directory
  local fd
  for fd in /proc/"$1"/fd/*; do
    [[ $(readlink "$fd" 2> /dev/null) == "$2"/* ]] && return 0
  done
  return 1
}

# 7. A signal or a closed terminal during C removes the temporary copy.
# strace (a detached tracer, so the program stays the pane's child) slows
# every data transfer so the copy is still running when the signal comes.
# KILL ends the program with no chance to clean up: where the file system
# makes unnamed files the copy must have no name until it is complete, so
# nothing is left (round 2, case 7).
signal_mid_copy() { # how: TERM | HUP | KILL | close
  if [[ $1 == close ]]; then
    begin_case "7: closing the terminal during C leaves no temporary file"
  elif [[ $1 == KILL ]]; then
    begin_case "round 2, case 7: SIGKILL during C leaves no temporary file"
  else
    begin_case "7: SIG$1 during C leaves no temporary file"
  fi
  have_tmux && have_strace || return
  [[ $1 != KILL ]] || have_unnamed_files "$D" || return
  head -c 8M /dev/urandom > "$C/BIG.DAT"
  stamp "$C/BIG.DAT"
  record_before
  cat > "$case_dir/slow.sh" << EOF
#!/bin/sh
exec strace -DDD -f -qq -o /dev/null -e trace=write,pwrite64,pwritev,copy_file_range,sendfile,splice,rename,renameat,renameat2,linkat \\
  -e inject=write,pwrite64,pwritev:delay_enter=100000 \\
  -e inject=copy_file_range,sendfile,splice,rename,renameat,renameat2,linkat:delay_enter=5000000 "$quirval" "\$@"
EOF
  chmod +x "$case_dir/slow.sh"
  binary=$case_dir/slow.sh
  start_program "$C" "QUIRVAL_DRIVES=D=$D"
  open_main_screen || return
  local pid tries
  pid=$(program_pid)
  key c D Enter
  for ((tries = 0; tries < 600; tries++)); do
    holds_file_in "$pid" "$D" && break
    sleep 0.05
  done
  ((tries < 600)) || fail "the copy to D: does not begin"
  wait_for_text "Copying files" 100 || fail "no progress screen while the copy runs"
  case $1 in
    close) tmux_ kill-server ;;
    *) kill -s "$1" "$pid" ;;
  esac
  for ((tries = 0; tries < 300; tries++)); do
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2> /dev/null; then
    fail "the program still runs 30 s after the signal"
    kill -s KILL "$pid"
  fi
  tmux_ kill-server 2> /dev/null
  expect_unchanged
}

# ================================================================ second round

# ---------------------------------------------------------------- file systems

# Mounts the image file $2 of type $1 on the directory $3 through a loop
# device; when that is refused, says why in $refusal and gives the loop
# device back.
try_mount_image() { # type image directory
  local loop
  loop=$(losetup --find --show "$2" 2>&1) || {
    refusal="no loop device: $loop"
    return 1
  }
  loops+=("$loop")
  mkdir -p "$3"
  refusal=$(mount -t "$1" "$loop" "$3" 2>&1) || {
    refusal=${refusal%%$'\n'*}
    refusal="mounting $1 refused: ${refusal##*: }"
    losetup -d "$loop" 2> /dev/null && unset 'loops[${#loops[@]}-1]'
    return 1
  }
  mounts+=("$3")
}

# The same, skipping the case with the reason when the mount is refused.
mount_image() { # type image directory
  try_mount_image "$@" || {
    skip_case "$refusal"
    return 1
  }
}

# The case's tree on ext4, where chattr +i and +a hold: the work directory
# where that is ext4, else a small ext4 image mounted on $T.
tree_on_ext4() {
  am_root || {
    skip_case "needs root (chattr)"
    return 1
  }
  if [[ $(stat -f -c %T "$work") != ext2/ext3 ]]; then
    command -v mkfs.ext4 > /dev/null || {
      skip_case "mkfs.ext4 is not installed"
      return 1
    }
    truncate -s 32M "$case_dir/ext4.img"
    mkfs.ext4 -q -F "$case_dir/ext4.img" || {
      skip_case "mkfs.ext4 failed"
      return 1
    }
    mount_image ext4 "$case_dir/ext4.img" "$T" || return 1
    mkdir -p "$C" "$D"
  fi
}

# A tmpfs of its own on $T/$1.
tmpfs_in_tree() {
  mkdir "$T/$1"
  mount -t tmpfs -o size=16m,mode=0755 tmpfs "$T/$1" 2> /dev/null || {
    skip_case "mounting a tmpfs refused"
    return 1
  }
  mounts+=("$T/$1")
}

# chattr +i or +a, undone at the end; skips the case where it is refused
# (a move of an ordinary file would pass for one that was refused).
lock() { # i|a file
  chattr "+$1" "$2" 2> /dev/null || {
    skip_case "chattr +$1 refused"
    return 1
  }
  locked+=("$2")
}

# ---------------------------------------------------------------- round 2, case 1

# A move that cannot delete its source leaves one file: the source exactly
# as it was and no copy, with an error naming it; or (had the source gone
# after all) the file at its target only.
expect_moved_or_kept() { # source target (relative to $T), shown name
  if [[ -e $T/$1 || -L $T/$1 ]]; then
    expect_unchanged
    expect_message "$3"
  else
    expect_changes "$1=removed" "$2=created"
    expect_same_as_before "$1" "$2" type,sha256,size
  fi
}

# M of a file whose source cannot be removed (chattr +i: no rename, no
# unlink; +a: the same, though it may be read and appended to): within the
# drive (a rename), to another drive on the same file system and to a
# tmpfs (both a copy and a delete).
move_undeletable() { # i|a subdir|drive|tmpfs
  begin_case "round 2, case 1: M of a chattr +$1 file, to $2"
  tree_on_ext4 || return
  local target=d
  if [[ $2 == subdir ]]; then
    mkdir "$C/SUB"
    target=c/SUB
  elif [[ $2 == tmpfs ]]; then
    tmpfs_in_tree tmpfs || return
    target=tmpfs
  fi
  body prog 3000
  cp "$case_dir/prog.body" "$C/PROG.EXE"
  setfattr -n user.comment -v "stays" "$C/PROG.EXE"
  stamp "$C/PROG.EXE"
  lock "$1" "$C/PROG.EXE" || return
  record_before
  if [[ $2 == subdir ]]; then
    keys m C Enter Down Enter # the tree: the root, then SUB
  else
    local D=$T/$target
    keys m D Enter
  fi
  expect_moved_or_kept c/PROG.EXE "$target/PROG.EXE" PROG.EXE
}

# Twenty tagged files, the seventh immutable: M stops there, as B, U, D and
# C stop at a failing file. The six before it are moved, it and the rest
# stay, and the message line names it.
case_move_stops_at_failure() {
  begin_case "round 2, case 1: M of 20 tagged files, the 7th immutable"
  tree_on_ext4 || return
  local n
  for ((n = 1; n <= 20; n++)); do printf 'file %02d of the twenty' "$n" > "$C/F$(printf %02d "$n").EXE"; done
  stamp "$C"/*
  lock i "$C/F07.EXE" || return
  record_before
  local -a tags=()
  for ((n = 1; n <= 20; n++)); do tags+=(Enter); done
  keys "${tags[@]}" m D Enter
  expect_changes "c/F0[1-6].EXE=removed" "d/F0[1-6].EXE=created"
  for ((n = 1; n <= 6; n++)); do
    expect_same_as_before "c/F0$n.EXE" "d/F0$n.EXE" type,sha256,mode,uid,gid,xattrs,mtime_s
  done
  expect_message F07.EXE
}

# A user moving an own file out of a directory the user may not write:
# the rename and the delete are refused, so the file stays exactly (no
# attribute record written on it on the way) and no copy is left.
move_from_unwritable() { # subdir|drive
  begin_case "round 2, case 1: M by a user who may not write the source directory, to $1"
  am_root || {
    skip_case "needs root"
    return
  }
  chmod 0755 "$case_dir" "$T" "$C" # root's: the user may enter, not write
  local target=d
  if [[ $1 == subdir ]]; then
    mkdir "$C/SUB"
    target=c/SUB
  fi
  chown 65534:65534 "$T/$target"
  body own 3000
  cp "$case_dir/own.body" "$C/OWN.EXE"
  chown 65534:65534 "$C/OWN.EXE"
  stamp "$C/OWN.EXE"
  record_before
  as_user=("${nobody[@]}")
  case $1 in
    subdir) keys m C Enter Down Enter ;;
    drive) keys m D Enter ;;
  esac
  as_user=()
  expect_unchanged
  expect_message OWN.EXE
}

# ---------------------------------------------------------------- round 2, case 2

# Files of user 65534 with setuid and setgid bits: B and U by their owner
# write them, which makes the kernel drop those bits, so they must be given
# back. A setgid bit of a group the owner is not in (G*.EXE, group 0) the
# kernel will not give back: the mode may then lose that bit alone, and the
# program must say so.
setid_fixture() {
  chmod 0755 "$case_dir" "$T"
  chown 65534:65534 "$C"
  local name group
  for name in U4755 U2755 U6755 G2755 G6755; do
    group=65534
    [[ $name == G* ]] && group=0
    body "$name" 3000
    cp "$case_dir/$name.body" "$C/$name.EXE"
    chown "65534:$group" "$C/$name.EXE"
  done
  setid_modes
  stamp "$C"/*
}
# Each file's mode as its name says; between B and U too, so U is judged
# on its own.
setid_modes() {
  local name
  for name in U4755 U2755 U6755 G2755 G6755; do chmod "${name:1}" "$C/$name.EXE"; done
}

# After $1 (B or U): every U*.EXE has its mode exactly; a G*.EXE keeps its
# setuid bit, and its setgid bit unless the program said it could not keep
# it (on stderr, naming the file, or on the screen).
expect_setid_modes() { # what, stderr|screen
  local name before now
  for name in U4755 U2755 U6755 G2755 G6755; do
    before=${name:1}
    now=$(stat -c %04a "$C/$name.EXE")
    if [[ $name == U* ]]; then
      [[ $now == "$before" ]] || fail "after $1 $name.EXE has mode $now, not $before"
    elif (((8#$now | 8#2000) != (8#$before | 8#2000))); then
      fail "after $1 $name.EXE has mode $now, not $before (only the setgid bit may go)"
    elif [[ $now != "$before" ]] && ! said "$2" "$name.EXE"; then
      fail "after $1 $name.EXE lost its setgid bit ($now) and nothing said so"
    fi
  done
}

# The program said something of the file $2: named it on stderr, or
# showed an error on the screen (as it shows a time it could not give back).
said() { # stderr|screen name
  case $1 in
    stderr) grep -qF "$2" "$case_dir/stderr.txt" ;;
    screen) program_said 'Error|OCLOG' ;;
  esac
}

# B then U by qvbrand as the owner.
case_setid_qvbrand() {
  begin_case "round 2, case 2: qvbrand brand and unbrand by a non-root owner keep setuid and setgid"
  am_root || {
    skip_case "needs root"
    return
  }
  setid_fixture
  record_before
  as_user=("${nobody[@]}")
  qvb brand --text "Owner" "$C"/*.EXE
  expect_setid_modes "qvbrand brand" stderr
  local file
  for file in "$C"/*.EXE; do
    [[ $(stat -c %s "$file") == 3040 ]] || fail "qvbrand brand left ${file##*/} at $(stat -c %s "$file") bytes"
  done
  setid_modes
  qvb unbrand "$C"/*.EXE
  as_user=()
  expect_setid_modes "qvbrand unbrand" stderr
  expect_changes "c/G*.EXE=any"
  for file in "$C"/*.EXE; do expect_content "$file" "$case_dir/$(basename "$file" .EXE).body"; done
}

# The program as that user in a real terminal. Its output is recorded
# (pipe-pane) so a message shown for a second is read after the command.
case_setid_program() {
  begin_case "round 2, case 2: B and U in the program by a non-root owner keep setuid and setgid"
  am_root || {
    skip_case "needs root"
    return
  }
  have_tmux || return
  setid_fixture
  record_before
  printf '#!/bin/sh\nexec %s "%s" "$@"\n' "${nobody[*]}" "$quirval" > "$case_dir/as_nobody.sh"
  chmod +x "$case_dir/as_nobody.sh"
  binary=$case_dir/as_nobody.sh
  start_program "$C" ""
  tmux_ pipe-pane -t q "cat > '$case_dir/pane.log'"
  open_main_screen || return
  key e
  key -l "Owner"
  key Enter
  # The five files are listed G2755, G6755, U2755, U4755, U6755.
  key Enter Enter Enter Enter Enter b t # t: the date column turns to time once B has ended
  wait_for_at 7 33 Time 300 || {
    fail "the program does not come back after B"
    screen_text
    return
  }
  expect_setid_modes B screen
  local file
  for file in "$C"/*.EXE; do
    [[ $(stat -c %s "$file") == 3040 ]] || fail "B left ${file##*/} at $(stat -c %s "$file") bytes"
  done
  setid_modes
  key Home Enter Enter Enter Enter Enter u t
  wait_for_at 7 33 Date 300 || {
    fail "the program does not come back after U"
    screen_text
    return
  }
  expect_setid_modes U screen
  end_program
  expect_changes "c/G*.EXE=any"
  for file in "$C"/*.EXE; do expect_content "$file" "$case_dir/$(basename "$file" .EXE).body"; done
}

# The program's output so far, its control sequences taken out, holds a
# text that the regular expression $1 matches.
program_said() {
  python3 - "$case_dir/pane.log" "$1" << 'PY'
import re, sys
text = open(sys.argv[1], "rb").read().decode("utf-8", "replace")
text = re.sub(r"\x1b\[[0-9;?>=]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(\x07|\x1b\\)|\x1b[()][0-9A-Za-z]|\x1b.", "", text)
sys.exit(0 if re.search(sys.argv[2], text) else 1)
PY
}

# ---------------------------------------------------------------- round 2, case 3

# /S lists the tree below C: and nothing a symbolic link leads out to; a
# B over every listed file brands nothing out there. As root the program
# runs as user 65534, who owns the tree's files: a listing that ran away
# into / can then brand nothing of the system's.
case_recursion_stays_inside() {
  begin_case "round 2, case 3: /S and a B of every listed file beside links out of the tree"
  mkdir -p "$C/E" "$T/outside"
  body inside 3000
  body outside 3000
  cp "$case_dir/inside.body" "$C/INSIDE.EXE"
  cp "$case_dir/inside.body" "$C/E/DEEPER.EXE"
  cp "$case_dir/outside.body" "$T/outside/OUTSIDE.EXE"
  ln -s "$T/outside" "$C/E/lnk"
  ln -s / "$C/root"
  stamp "$C"/*.EXE "$C/E/DEEPER.EXE" "$T/outside/OUTSIDE.EXE"
  if am_root; then
    chmod 0755 "$case_dir"
    chown -h -R 65534:65534 "$T"
    as_user=("${nobody[@]}")
  fi
  record_before
  program_args=(/S)
  keys
  local listed
  listed=$(screen_row 3 | grep -ao 'Total Files Found = *[0-9]*' | grep -o '[0-9]*$')
  grep -qa OUTSIDE "$case_dir/screen.txt" && fail "the listing shows the file a link leads to"
  # The two programs, and at most the two links as entries of their own.
  ((${listed:-0} <= 4)) || fail "/S lists $listed files below a tree of two (it follows the links)"
  # Every listed file tagged (the first 25 of a listing that ran away).
  local -a tags=()
  local n
  for ((n = 0; n < ${listed:-0} && n < 25; n++)); do tags+=(Enter); done
  keys e text:Owner Enter "${tags[@]}" b
  expect_changes "c/INSIDE.EXE=content" "c/E/DEEPER.EXE=content"
}

# ---------------------------------------------------------------- round 2, case 4

# The DOS attribute word of a file's record, as a number ("" for none): the
# text form Samba writes ("0x2020"), before any binary part.
dos_record() {
  python3 - "$1" << 'PY'
import os, sys
try:
    value = os.getxattr(sys.argv[1], "user.DOSATTRIB", follow_symlinks=False)
except OSError:
    sys.exit(0)
text = value.split(b"\0")[0].decode("ascii", "replace").strip('"')
print(int(text, 16) if text.lower().startswith("0x") else text)
PY
}

# A sets the hidden bit of a record that holds more than the three DOS
# bits A shows: 0x2020 (archive and a bit of Samba's own) becomes 0x2022.
case_attribute_record_bits() {
  begin_case "round 2, case 4: A sets hidden in a record holding 0x2020"
  printf 'record' > "$C/REC.EXE"
  setfattr -n user.DOSATTRIB -v '"0x2020"' "$C/REC.EXE"
  stamp "$C/REC.EXE"
  record_before
  keys a Enter Down Esc y Enter # past read-only, hidden flipped on, written
  expect_changes "c/REC.EXE=dosattrib"
  local record
  record=$(dos_record "$C/REC.EXE")
  [[ $record == $((0x2022)) ]] || fail "the record holds $(printf '0x%x' "$record" 2> /dev/null || echo "$record"), not 0x2022"
}

# The entries of a file's ACL but the owner's, as tag:permissions:id.
acl_but_owner() {
  python3 - "$1" << 'PY'
import os, struct, sys
try:
    value = os.getxattr(sys.argv[1], "system.posix_acl_access")
except OSError:
    sys.exit(0)
entries = [struct.unpack_from("<HHI", value, at) for at in range(4, len(value), 8)]
print(" ".join("%#x:%o:%d" % entry for entry in entries if entry[0] != 0x01))
PY
}

# Read-only is the owner's write bit alone: R on and off again gives the
# mode (setuid and setgid too) and an ACL with a named user back exactly.
# On, the mode loses only 0200 and the ACL's other entries stay.
case_read_only_round_trip() {
  begin_case "round 2, case 4: A read-only on then off keeps modes and an ACL"
  printf 'plain' > "$C/M0664.EXE"
  chmod 0664 "$C/M0664.EXE"
  printf 'setid' > "$C/M6775.EXE"
  chmod 6775 "$C/M6775.EXE"
  printf 'acl' > "$C/NAMED.EXE"
  chmod 0664 "$C/NAMED.EXE"
  add_acl "$C/NAMED.EXE" 65534 || echo "  (no ACL here: NAMED.EXE runs without one)"
  stamp "$C"/*
  record_before
  local name before=()
  for name in M0664 M6775 NAMED; do before+=("$(stat -c %04a "$C/$name.EXE")"); done
  acl_but_owner "$C/NAMED.EXE" > "$case_dir/acl.before"
  # Listed M0664, M6775, NAMED; each asks in turn.
  keys Enter Enter Enter a Up Esc y Enter Up Esc y Enter Up Esc y Enter
  local i=0 now
  for name in M0664 M6775 NAMED; do
    now=$(stat -c %04a "$C/$name.EXE")
    [[ $now == $(printf %04o $((8#${before[i]} & ~8#200))) ]] ||
      fail "read-only made $name.EXE mode $now from ${before[i]}"
    i=$((i + 1))
  done
  acl_but_owner "$C/NAMED.EXE" > "$case_dir/acl.on"
  cmp -s "$case_dir/acl.before" "$case_dir/acl.on" ||
    fail "read-only changed more of the ACL than the owner's entry: $(cat "$case_dir/acl.before") -> $(cat "$case_dir/acl.on")"
  keys Enter Enter Enter a Up Esc y Enter Up Esc y Enter Up Esc y Enter
  expect_changes "c/*=dosattrib"
}

# ---------------------------------------------------------------- round 2, case 5

# qvbrand on a branded file the user may not read: an error for the file,
# never "no brand".
case_qvbrand_unreadable() {
  begin_case "round 2, case 5: qvbrand show and unbrand on a file the user may not read"
  am_root || {
    skip_case "needs root"
    return
  }
  chmod 0755 "$case_dir" "$T" "$C"
  body secret 3000
  branded "$C/SECRET.EXE" secret "Root's own"
  chmod 0600 "$C/SECRET.EXE"
  stamp "$C/SECRET.EXE"
  record_before
  as_user=("${nobody[@]}")
  local command
  for command in show unbrand; do
    qvb "$command" "$C/SECRET.EXE"
    ((status == 1)) || fail "qvbrand $command ended with $status, not 1"
    grep -qF "$C/SECRET.EXE" "$case_dir/stderr.txt" ||
      fail "qvbrand $command does not name the file on stderr: $(cat "$case_dir/stderr.txt")"
  done
  qvb show --json "$C/SECRET.EXE"
  ((status == 1)) || fail "qvbrand show --json ended with $status, not 1"
  python3 - "$case_dir/stdout.txt" > "$case_dir/json.txt" << 'PY' || fail "qvbrand show --json gives $(cat "$case_dir/json.txt")"
import json, sys
lines = open(sys.argv[1]).read().splitlines()
if len(lines) != 1:
    print("%d lines: %r" % (len(lines), lines))
    sys.exit(1)
o = json.loads(lines[0])
if o.get("state") == "none" or o.get("error") is None or o.get("result") != "failed":
    print("state %r, result %r, error %r" % (o.get("state"), o.get("result"), o.get("error")))
    sys.exit(1)
PY
  as_user=()
  expect_unchanged
}

# ---------------------------------------------------------------- round 2, case 6

# The FAT image $1 served read-write through FUSE on the directory $2, for a
# kernel without vfat (fusefat mounts read-only unless told rw+). fusefat
# returns once the mount is in place; the mount is given back with the others
# at the end. Says why not in $refusal.
fuse_mount_fat() { # image directory
  [[ -c /dev/fuse ]] || {
    refusal="no /dev/fuse"
    return 1
  }
  command -v fusefat > /dev/null || {
    refusal="fusefat is not installed"
    return 1
  }
  mkdir -p "$2"
  fusefat -o rw+ "$1" "$2" > "$case_dir/fusefat.log" 2>&1 && mountpoint -q "$2" || {
    refusal="fusefat refused: $(head -n 1 "$case_dir/fusefat.log")"
    return 1
  }
  mounts+=("$2")
}

# A FAT file system as D:: the kernel's vfat on a loop device, else the
# same image through FUSE.
fat_drive() {
  am_root || {
    skip_case "needs root to mount"
    return 1
  }
  command -v mkfs.vfat > /dev/null || {
    skip_case "mkfs.vfat (dosfstools) is not installed"
    return 1
  }
  truncate -s 8M "$case_dir/fat.img"
  mkfs.vfat "$case_dir/fat.img" > /dev/null || {
    skip_case "mkfs.vfat failed"
    return 1
  }
  if ! try_mount_image vfat "$case_dir/fat.img" "$T/fat"; then
    local kernel=$refusal
    fuse_mount_fat "$case_dir/fat.img" "$T/fat" || {
      skip_case "$kernel; $refusal"
      return 1
    }
    echo "  FAT through fusefat ($kernel)"
  fi
  D=$T/fat
}

# What FAT cannot hold (mode bits, owner, extended attributes, an ACL, the
# odd second) is dropped; the copy itself completes.
fat_source() { # name
  body "$1" 70000
  cp "$case_dir/$1.body" "$C/$1.EXE"
  chmod 0750 "$C/$1.EXE"
  chown 4321:4322 "$C/$1.EXE"
  setfattr -n user.comment -v "not on FAT" "$C/$1.EXE"
  add_acl "$C/$1.EXE" || true
  stamp "$C/$1.EXE"
}

expect_fat_copy() { # name on C:, name on the FAT drive
  expect_content "$D/$2" "$case_dir/$1.body"
  [[ -e $D/$2 ]] || return
  local from to
  from=$(date -d "$stamp_time" +%s)
  to=$(stat -c %Y "$D/$2")
  ((to - from < 2 && from - to < 2)) || fail "$2 on FAT has the time $(date -d "@$to"), the source $stamp_time"
}

case_fat_target() {
  begin_case "round 2, case 6: C and M to a FAT drive"
  fat_drive || return
  fat_source COPIED
  fat_source MOVED
  record_before
  keys c D Enter      # listed COPIED, MOVED
  keys Down m D Enter
  expect_changes "c/MOVED.EXE=removed" "fat/MOVED.EXE=created" "fat/COPIED.EXE=created"
  expect_fat_copy COPIED COPIED.EXE
  expect_fat_copy MOVED MOVED.EXE
}

# FAT takes names whatever their case: ReadMe.txt would land on readme.txt,
# a file of another name, and must not. OTHER.TXT, tagged first, goes
# there as usual: the drive takes copies, it refuses this one. The refusal
# is the copy's own message (access denied), which names no file.
case_fat_case_collision() {
  local command
  for command in c m; do
    begin_case "round 2, case 6: ${command^^} of ReadMe.txt to a FAT drive holding readme.txt"
    fat_drive || return
    printf 'another file' > "$C/OTHER.TXT"
    printf 'the file to copy' > "$C/ReadMe.txt"
    printf 'already on FAT, another name' > "$D/readme.txt"
    stamp "$C/OTHER.TXT" "$C/ReadMe.txt" "$D/readme.txt"
    record_before
    keys Enter Enter "$command" D Enter # listed OTHER.TXT, README.TXT
    if [[ $command == m ]]; then
      expect_changes "c/OTHER.TXT=removed" "fat/OTHER.TXT=created"
    else
      expect_changes "fat/OTHER.TXT=created"
    fi
    expect_message "Error: 261 occured in copying files"
  done
}

# ================================================================ the table

cases=(
  case_size_limit_qvbrand
  case_size_limit_program
  case_alias_collision
  case_unbrand_keeps_the_file
  case_not_the_owner
  case_links
  case_dangling_backup_name
  case_delete
  "signal_mid_copy TERM"
  "signal_mid_copy HUP"
  "signal_mid_copy KILL"
  "signal_mid_copy close"
  case_deleted_long_name
  case_not_executables
  case_empty_executable
  case_copy_like_cp
  case_rename_paths
  case_move_replaces
  case_copy_is_plain
  case_full_disk
  "move_undeletable i subdir"
  "move_undeletable i drive"
  "move_undeletable i tmpfs"
  "move_undeletable a subdir"
  "move_undeletable a drive"
  "move_undeletable a tmpfs"
  case_move_stops_at_failure
  "move_from_unwritable subdir"
  "move_from_unwritable drive"
  case_setid_qvbrand
  case_setid_program
  case_recursion_stays_inside
  case_attribute_record_bits
  case_read_only_round_trip
  case_qvbrand_unreadable
  case_fat_target
  case_fat_case_collision
)
only=${DATA_SAFETY_CASES:-} # e.g. DATA_SAFETY_CASES=case_links while working on one
for entry in "${cases[@]}"; do
  [[ -z $only || " $only " == *" ${entry%% *} "* ]] || continue
  as_user=()
  program_args=()
  $entry
done

((${#skipped[@]} == 0)) || printf 'skipped: %s\n' "${skipped[@]}"
if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
