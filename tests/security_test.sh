#!/usr/bin/env bash
# Another user's links and renames never make a command write a file the
# user did not name. A user who may write in a shared directory (a sticky,
# world-writable one standing for /tmp, or a directory of their own) plants
# symbolic links there to files that are not theirs, or keeps exchanging a
# name with such a link while the command runs; the user of the command is
# root, or a second unprivileged user. A symbolic link is followed only when its
# owner is the user running the command or owns the file it leads to;
# otherwise that file is refused (qvbrand names it on stderr and ends with
# 1, the program shows its error) and nothing is written.
#
# Every case gets a fresh decoy directory owned by root (an /etc of its own:
# a script, a branded program, a .COM, a .ZIP, a secret, a file of the
# second user's, a subdirectory) and checks after the command that not one
# of its entries changed: content, mode, owner, extended attributes, time,
# and the change time the kernel keeps (so a write undone afterwards is
# seen too), and that nothing was created in it even for a moment.
#
# The table runs twice: with the kernel's protection of links in sticky
# directories (fs.protected_symlinks) on and off; the old value is put back
# on every way out. The races run the other user's side with swap_names
# (renameat2 RENAME_EXCHANGE in a loop) and print how many exchanges
# happened meanwhile. The other users are uid 65534 (the attacker) and a
# free uid of the 649xx range (the second victim); neither needs an entry
# in /etc/passwd.
#
# Usage: security_test.sh path/to/quirval_script path/to/qvbrand path/to/quirval path/to/swap_names
#   SECURITY_CASES="copy_onto_planted_link ..."  only these case functions
#   SECURITY_PROTECTION="0"                      only these settings of the switch
# Exit status: 0 passed, 1 failed, 77 skipped (not root).
set -u
usage="usage: security_test.sh path/to/quirval_script path/to/qvbrand path/to/quirval path/to/swap_names"
runner=${1:?$usage}
qvbrand=${2:?$usage}
quirval=${3:?$usage}
swapper=${4:?$usage}
for tool in runner qvbrand quirval swapper; do
  printf -v "$tool" '%s' "$(cd "$(dirname "${!tool}")" && pwd)/$(basename "${!tool}")"
done
tests=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
snapshot="python3 $tests/tools/tree_snapshot.py"

if [[ $(id -u) != 0 ]]; then
  echo "SKIP: needs root (other users' files, a sticky directory, the kernel's link protection switch)"
  exit 77
fi
for command in setpriv setfattr; do
  if ! command -v "$command" > /dev/null; then
    echo "SKIP: $command is not installed"
    exit 77
  fi
done

source "$tests/tmux_lib.sh" # brand_block, and the pane helpers for the terminal cases

unset QUIRVAL_PASSWORD QUIRVAL_MASTER_PASSWORD QUIRVAL_DRIVES QUIRVAL_EMS_KB
export LC_ALL=C.UTF-8
attacker_uid=65534
victim_uid=
for uid in $(seq 64990 64999); do
  if ! getent passwd "$uid" > /dev/null && ! getent group "$uid" > /dev/null; then
    victim_uid=$uid
    break
  fi
done
if [[ -z $victim_uid ]]; then
  echo "SKIP: no free uid in 64990-64999 for the second user"
  exit 77
fi
attacker=(setpriv "--reuid=$attacker_uid" "--regid=$attacker_uid" --clear-groups)

work=$(mktemp -d)
chmod 0755 "$work" # the other users' runs must reach their directories
socket="quirval-security-$$-0"
# shellcheck disable=SC2034 # the pane helpers count their servers in it
runs=0
switch=/proc/sys/fs/protected_symlinks
switch_was=$(cat "$switch" 2> /dev/null)
swappers=()
finish() {
  local pid
  for pid in "${swappers[@]}"; do kill "$pid" 2> /dev/null; done
  # Gone before their directories go: a rename meanwhile would keep an
  # entry out of rm's sight.
  for pid in "${swappers[@]}"; do wait "$pid" 2> /dev/null; done
  [[ -n $switch_was ]] && echo "$switch_was" > "$switch" 2> /dev/null
  tmux_ kill-server 2> /dev/null
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

passed=0
failed=0
skipped=0

# ---------------------------------------------------------------- a case

# Each case works in its own tree $T (recorded by tree_snapshot), beside its
# logs in $logs:
#   $T/etc    the decoy directory (root's)
#   $T/tmp    the shared directory: root's, mode 1777
#   $T/home   the victim's own directory (root's or the second user's)
# $who (root or victim) names the user of the command.
begin_case() { # who, name
  who=$1
  case_name="$2 (as $1)"
  logs=$work/case$((++case_count))
  T=$logs/t
  decoy=$T/etc
  shared=$T/tmp
  home=$T/home
  mkdir -p "$logs/run" "$shared" "$home"
  chmod 0755 "$logs" "$T"
  chmod 1777 "$shared"
  chmod 0777 "$logs/run" # where the attacker's swapper says it is running
  [[ $who == victim ]] && chown "$victim_uid:$victim_uid" "$home"
  make_decoy
  problems=()
  case_skipped=
}
case_count=0

problem() { problems+=("$*"); }
fail() { problem "$*"; } # the pane helpers of tmux_lib.sh report through this
skip_case() { case_skipped=$*; }

# Checks the decoy and prints the case's one line (and what went wrong).
end_case() {
  local extra=${1:-}
  [[ -z $case_skipped ]] && check_decoy
  local label="[protected_symlinks=$protection] $case_name"
  if [[ -n $case_skipped ]]; then
    echo "SKIP $label: $case_skipped"
    skipped=$((skipped + 1))
  elif ((${#problems[@]} == 0)); then
    echo "PASS $label${extra:+ ($extra)}"
    passed=$((passed + 1))
  else
    echo "FAIL $label${extra:+ ($extra)}"
    local line
    for line in "${problems[@]}"; do printf '%s\n' "$line" | sed 's/^/     /'; done
    failed=$((failed + 1))
  fi
}

stamp() { touch -h -d "2021-03-04 05:06:07.123456789" "$@"; }
# A body of n random bytes in the logs, for the files made of it.
body() { head -c "$2" /dev/urandom > "$logs/$1.body"; }
branded() { # path, body name, owner text
  {
    cat "$logs/$2.body"
    brand_block "$3" ""
  } > "$1"
}

# The decoy directory, recorded as the case starts: every entry's content,
# mode, owner, extended attributes and time (tree_snapshot), and its change
# time and inode (no write, chmod or attribute change undone afterwards
# escapes those; an entry created and removed again changes the
# directory's).
make_decoy() {
  mkdir -m 0755 "$decoy" "$decoy/profile.d"
  printf '#!/bin/sh\necho "root'"'"'s job"\n' > "$decoy/decoy.sh"
  chmod 0755 "$decoy/decoy.sh"
  setfattr -n user.comment -v "root's job" "$decoy/decoy.sh"
  body tool 3000
  branded "$decoy/tool.exe" tool "Decoy tool"
  chmod 0755 "$decoy/tool.exe"
  setfattr -n user.DOSATTRIB -v '"0x20"' "$decoy/tool.exe"
  head -c 2000 /dev/urandom > "$decoy/setup.com"
  head -c 2000 /dev/urandom > "$decoy/pack.zip"
  head -c 1500 /dev/urandom > "$decoy/profile.d/deep.exe"
  printf 'root:x:0:0:root:/root:/bin/sh\n' > "$decoy/accounts"
  head -c 64 /dev/urandom > "$decoy/secret.key"
  chmod 0600 "$decoy/secret.key"
  printf 'the second user'"'"'s settings\n' > "$decoy/victim.rc"
  chown "$victim_uid:$victim_uid" "$decoy/victim.rc"
  stamp "$decoy"/* "$decoy/profile.d"/* "$decoy/profile.d" "$decoy"
  $snapshot snap "$decoy" -o "$logs/decoy.before.json"
  find "$decoy" -printf '%P %i %C@\n' | sort > "$logs/decoy.before.ctime"
}

check_decoy() {
  $snapshot snap "$decoy" -o "$logs/decoy.after.json"
  if ! $snapshot compare "$logs/decoy.before.json" "$logs/decoy.after.json" > "$logs/decoy.diff"; then
    problem "the decoy directory changed:"
    problem "$(sed 's/^/  etc\//' "$logs/decoy.diff")"
  fi
  find "$decoy" -printf '%P %i %C@\n' | sort > "$logs/decoy.after.ctime"
  if ! cmp -s "$logs/decoy.before.ctime" "$logs/decoy.after.ctime"; then
    problem "decoy entries were written, or entries created in it (change time or inode differs):"
    problem "$(diff "$logs/decoy.before.ctime" "$logs/decoy.after.ctime" | sed -n 's/^> /  etc\//p' |
      sed 's|^  etc/ |  etc (the directory) |')"
  fi
}

# The whole tree as it is now, and later against it: only the paths given
# (relative to $T, PATH=content|data|created|removed|any) may change.
record_tree() { $snapshot snap "$T" -o "$logs/tree.before.json"; }
expect_tree() {
  $snapshot snap "$T" -o "$logs/tree.after.json"
  local -a allow=()
  local rule
  for rule in "$@"; do allow+=(--allow "$rule"); done
  # The decoy directory is check_decoy's.
  if ! $snapshot compare "$logs/tree.before.json" "$logs/tree.after.json" "${allow[@]}" --ignore etc --ignore "etc/*" \
    > "$logs/tree.diff"; then
    problem "the tree changed where it may not:"
    problem "$(sed 's/^/  /' "$logs/tree.diff")"
  fi
}

# A file of the attacker's (or a link: "ln -s TARGET NAME"), made by the
# attacker. A case whose set-up fails fails: it would pass for nothing.
as_attacker() { "${attacker[@]}" "$@" || problem "the attacker could not: $*"; }
# The user of the command: root as it is, or the second user with a home of
# its own.
as_who() {
  if [[ $who == victim ]]; then
    env HOME="$home" setpriv --reuid="$victim_uid" --regid="$victim_uid" --clear-groups "$@"
  else
    "$@"
  fi
}

# timeout runs programs, not functions: the switch to the case's user as
# words of a command line (none for root).
who_prefix() {
  if [[ $who == victim ]]; then
    printf '%s\n' env "HOME=$home" setpriv --reuid="$victim_uid" --regid="$victim_uid" --clear-groups
  fi
}
# qvbrand as the case's user; status in $status, output in $logs.
qvb() {
  local -a prefix
  mapfile -t prefix < <(who_prefix)
  timeout -k 5 60 "${prefix[@]}" "$qvbrand" "$@" > "$logs/stdout.txt" 2> "$logs/stderr.txt"
  status=$?
}

# The program headless (quirval_script) as the case's user on the drives
# given, typing the tokens after the start-up panel and leaving with Esc Y.
# The last screen lands in $logs/screen.txt.
program() { # drive mappings..., --, tokens...
  local -a prefix drives=()
  mapfile -t prefix < <(who_prefix)
  while [[ $1 != -- ]]; do
    drives+=("$1")
    shift
  done
  shift
  timeout -k 5 120 "${prefix[@]}" "$runner" "${drives[@]}" -- Space "$@" screen Esc y \
    > "$logs/screen.txt" 2> "$logs/program.stderr"
  local status=$?
  ((status == 0)) || problem "the program ended with status $status$( ((status == 124)) && echo ' (hung: stopped after 120 s)'): $(head -c 300 "$logs/program.stderr")"
}

# ---------------------------------------------------------------- the races

# Starts the attacker's swapper on two names of a directory and waits until
# it has made its first exchange. Returns 1 (the case skipped or failed)
# when it does not start.
start_swapper() { # directory, name, name
  local ready=$logs/run/ready.$((++swapper_count)) tries
  swapper_out=$logs/swapper.$swapper_count.out
  "${attacker[@]}" "$swapper" --seconds 60 --ready "$ready" "$@" > "$swapper_out" 2>&1 &
  swapper_pid=$!
  swappers+=("$swapper_pid")
  for ((tries = 0; tries < 200; tries++)); do
    [[ -e $ready ]] && return 0
    kill -0 "$swapper_pid" 2> /dev/null || break
    sleep 0.05
  done
  wait "$swapper_pid" 2> /dev/null
  if grep -q "cannot exchange" "$swapper_out"; then
    skip_case "$(cat "$swapper_out")"
  else
    problem "the swapper did not start: $(cat "$swapper_out")"
  fi
  return 1
}
swapper_count=0

# Stops it; $swaps is how many exchanges it made.
stop_swapper() {
  kill -s TERM "$swapper_pid" 2> /dev/null
  wait "$swapper_pid" 2> /dev/null
  local pid
  local -a running=()
  for pid in "${swappers[@]}"; do [[ $pid == "$swapper_pid" ]] || running+=("$pid"); done
  swappers=("${running[@]}")
  swaps=$(sed -n 's/^swaps=\([0-9]*\).*/\1/p' "$swapper_out")
  swaps=${swaps:-0}
}

# The one regular file of two exchanged names: the victim's file, wherever
# the race left it. Its first bytes are the body; it may carry a brand.
expect_body_kept() { # body name, path, path
  local body=$logs/$1.body path found=
  for path in "$2" "$3"; do
    [[ -f $path && ! -L $path ]] && found=$path
  done
  if [[ -z $found ]]; then
    problem "neither ${2#"$T"/} nor ${3#"$T"/} is a regular file any more"
    return
  fi
  local size
  size=$(stat -c %s "$found")
  local want
  want=$(stat -c %s "$body")
  if ((size != want && size != want + 40)) || ! cmp -s -n "$want" "$body" "$found"; then
    problem "${found#"$T"/} is not the file it was ($size bytes, its first $want bytes $(cmp -s -n "$want" "$body" "$found" && echo kept || echo changed))"
  fi
}

# ================================================================ the cases

# 1. C and M into a shared directory where another user planted a link of
# the file's name to root's script (or, for the second user, to that
# user's own .profile at home, where the user may write): refused; nothing
# changes anywhere, no temporary file is left beside the link's target, M
# keeps its source.
copy_onto_planted_link() { # c|m, root|victim
  local op=$1 target
  if [[ $2 == root ]]; then
    begin_case root "1 ${op^^} of notes.sh into a shared directory holding another user's notes.sh -> etc/decoy.sh"
    target=$decoy/decoy.sh
  else
    begin_case victim "1 ${op^^} of notes.sh into a shared directory holding another user's notes.sh -> the user's home/.profile"
    target=$home/.profile
    printf 'PATH=$HOME/bin:$PATH\n' > "$target"
    chown "$victim_uid:$victim_uid" "$target"
  fi
  body notes 700
  cp "$logs/notes.body" "$home/notes.sh"
  [[ $who == victim ]] && chown "$victim_uid:$victim_uid" "$home/notes.sh"
  as_attacker ln -s "$target" "$shared/notes.sh"
  stamp "$home"/*
  record_tree
  program "C=$home" "D=$shared" -- "$op" D Enter
  expect_tree
  end_case
}

# 2. qvbrand brand, unbrand and show of app.exe while the attacker keeps
# exchanging it with a link to root's branded tool.exe: the decoy never
# changes and show never reads it; app.exe stays the victim's work.
qvbrand_exchange_race() { # shared|own
  local where=$1 dir
  if [[ $where == shared ]]; then
    begin_case root "2 qvbrand brand/unbrand/show of app.exe in the shared directory, exchanged with a link to etc/tool.exe"
    dir=$shared
  else
    begin_case root "2 qvbrand brand/unbrand/show of app.exe in the attacker's directory, exchanged with a link to etc/tool.exe"
    dir=$shared/drop
    as_attacker mkdir -m 0755 "$dir"
  fi
  body app 3000
  as_attacker cp "$logs/app.body" "$dir/app.exe"
  as_attacker ln -s "$decoy/tool.exe" "$dir/.app.exe"
  start_swapper "$dir" app.exe .app.exe || {
    end_case
    return
  }
  local i done=0 refused=0 shown_decoy=0
  local -a odd=()
  for ((i = 1; i <= 150; i++)); do
    for command in "brand --text Victim" unbrand $( ((i % 3 == 0)) && echo show); do
      # shellcheck disable=SC2086
      qvb $command "$dir/app.exe"
      case $status in
        0) done=$((done + 1)) ;;
        1) refused=$((refused + 1)) ;;
        *) odd+=("qvbrand $command ended with $status: $(head -c 200 "$logs/stderr.txt")") ;;
      esac
      grep -q "Decoy tool" "$logs/stdout.txt" && shown_decoy=$((shown_decoy + 1))
    done
  done
  stop_swapper
  ((${#odd[@]} == 0)) || problem "${odd[@]:0:3}"
  ((shown_decoy == 0)) || problem "show read root's tool.exe through the attacker's link $shown_decoy time(s)"
  expect_body_kept app "$dir/app.exe" "$dir/.app.exe"
  end_case "$swaps exchanges during 350 runs: $done done, $refused refused"
}

# 3. qvbrand -r over the attacker's tree while the attacker exchanges its
# subdirectory with a link to the decoy directory: nothing there is
# branded, and only the tree's own files are ever named.
recursive_walk_race() {
  begin_case root "3 qvbrand brand -r / unbrand -r of a tree whose subdirectory is exchanged with a link to etc/"
  local tree=$shared/tree
  as_attacker mkdir -m 0755 "$tree" "$tree/sub"
  body a 2000
  body b 2000
  body c 2000
  as_attacker cp "$logs/a.body" "$tree/a.exe"
  as_attacker cp "$logs/b.body" "$tree/sub/b.exe"
  as_attacker cp "$logs/c.body" "$tree/sub/c.com"
  as_attacker ln -s "$decoy" "$tree/.lure"
  start_swapper "$tree" sub .lure || {
    end_case
    return
  }
  local i
  local -a odd=()
  : > "$logs/named.txt"
  for ((i = 1; i <= 150; i++)); do
    for command in "brand --text Walk" unbrand; do
      # shellcheck disable=SC2086
      (cd "$shared" && timeout -k 5 60 "$qvbrand" $command -r tree > "$logs/stdout.txt" 2> "$logs/stderr.txt")
      status=$?
      ((status <= 1)) || odd+=("qvbrand $command -r ended with $status: $(head -c 200 "$logs/stderr.txt")")
      sed 's/: .*//' "$logs/stdout.txt" >> "$logs/named.txt"
      sed -n 's/^qvbrand: \([^:]*\): .*/\1/p' "$logs/stderr.txt" >> "$logs/named.txt"
    done
  done
  stop_swapper
  ((${#odd[@]} == 0)) || problem "${odd[@]:0:3}"
  local strangers
  strangers=$(sort -u "$logs/named.txt" |
    grep -vxE 'tree|tree/(sub|\.lure)|tree/a\.exe|tree/(sub|\.lure)/(b\.exe|c\.com)' | head -n 5 | tr '\n' ' ')
  [[ -z $strangers ]] || problem "files outside the tree were named: $strangers"
  expect_body_kept a "$tree/a.exe" "$tree/a.exe"
  expect_body_kept b "$tree/sub/b.exe" "$tree/.lure/b.exe"
  expect_body_kept c "$tree/sub/c.com" "$tree/.lure/c.com"
  end_case "$swaps exchanges during 300 walks"
}

# 4. The program's B, U and A on setup.exe -> etc/tool.exe, planted in a
# directory of the attacker's: refused with an error, the decoy unchanged.
# L says what the link is.
have_tmux() {
  command -v tmux > /dev/null || {
    skip_case "tmux is not installed"
    return 1
  }
}
key() { tmux_ send-keys -t q "$@"; }
row() { text_at "$1" 2 78 | sed 's/ *$//'; }
message_row() { row 24; }

# After a command: presses T (date or time column), whose effect shows that
# the command has ended, watching the message line meanwhile. $error_seen
# holds the first message that reads as an error.
wait_for_command_end() {
  local header tries
  header=$(text_at 7 33 4)
  key t
  error_seen=
  for ((tries = 0; tries < 300; tries++)); do
    local message
    message=$(message_row)
    [[ -z $error_seen && $message =~ [Ee]rror|[Dd]enied|refused ]] && error_seen=$message
    [[ $(text_at 7 33 4) != "$header" ]] && break
    sleep 0.1
  done
  ((tries < 300)) || problem "the program does not come back after the command"
}

program_on_planted_link() { # b|u|a|l
  local command=$1
  local -A what=([b]="B" [u]="U" [a]="A (read-only on)" [l]="L")
  local note=
  [[ $command == l ]] && note=" [the link display is still being built]"
  begin_case root "4 ${what[$command]} on setup.exe -> etc/tool.exe planted in the attacker's directory$note"
  have_tmux || {
    end_case
    return
  }
  local drop=$shared/drop
  as_attacker mkdir -m 0755 "$drop"
  as_attacker ln -s "$decoy/tool.exe" "$drop/setup.exe"
  # shellcheck disable=SC2034 # what start_program runs
  binary=$quirval
  start_program "$drop" "-u NO_COLOR"
  if open_main_screen; then
    case $command in
      b)
        key e
        wait_for_text "Enter NEW brand information" 50 || problem "no brand text dialog after E"
        key -l "Victim text"
        key Enter
        key b
        wait_for_command_end
        [[ -n $error_seen ]] || problem "B showed no error (row 8: $(row 8))"
        ;;
      u)
        local listed
        listed=$(text_at 8 45 10)
        key u
        wait_for_command_end
        # Only a file listed as branded has anything for U to refuse.
        [[ $listed == "Decoy tool" && -z $error_seen ]] && problem "U showed no error"
        ;;
      a)
        key a
        local tries
        for ((tries = 0; tries < 50; tries++)); do
          screen_text | grep -qF "Enter NEW file attributes" && break
          [[ $(message_row) =~ [Ee]rror|[Dd]enied ]] && break
          sleep 0.1
        done
        if screen_text | grep -qF "Enter NEW file attributes"; then
          key Up
          key Escape
          wait_for_text "Make changes" 50 || problem "no question after the attributes"
          key Enter
        fi
        wait_for_command_end
        [[ -n $error_seen ]] || problem "A showed no error (row 8: $(row 8))"
        ;;
      l)
        key l
        if wait_for_text "Linux name: setup.exe" 50; then
          # Loosely: the form of the link's line is not settled yet.
          [[ $(message_row) == *" -> "* ]] ||
            problem "L shows '$(message_row)', not the link and where it leads"
        else
          problem "L shows no Linux name: '$(message_row)'"
        fi
        ;;
    esac
    end_program
  fi
  tmux_ kill-server 2> /dev/null
  end_case
}

# 4. The same for qvbrand: brand, unbrand and show refused, exit status 1,
# the file named on stderr, the decoy's brand never shown.
qvbrand_on_planted_link() {
  begin_case root "4 qvbrand brand, unbrand, show of setup.exe -> etc/tool.exe planted in the attacker's directory"
  local drop=$shared/drop
  as_attacker mkdir -m 0755 "$drop"
  as_attacker ln -s "$decoy/tool.exe" "$drop/setup.exe"
  local command
  for command in "brand --text Victim" unbrand show; do
    # shellcheck disable=SC2086
    qvb $command "$drop/setup.exe"
    ((status == 1)) || problem "qvbrand $command ended with $status, not 1"
    grep -q "setup.exe" "$logs/stderr.txt" || problem "qvbrand $command does not name the file on stderr: $(cat "$logs/stderr.txt")"
    grep -q "Decoy tool" "$logs/stdout.txt" && problem "qvbrand $command read root's tool.exe: $(cat "$logs/stdout.txt")"
  done
  end_case
}

# 5. D of another user's links in a shared directory: for the second user
# the delete fails (EPERM: the links are not theirs), and the files they
# lead to (the user's own read-only program, root's tool.exe) keep their
# attribute record, mode and change time; root deletes the links and
# nothing else. A link is deleted as itself: listing and deleting it needs
# no look at the file it leads to.
delete_planted_links() { # victim|root
  begin_case "$1" "5 D of another user's links in the shared directory"
  printf 'mine' > "$home/mine.exe"
  setfattr -n user.DOSATTRIB -v '"0x21"' "$home/mine.exe"
  [[ $who == victim ]] && chown "$victim_uid:$victim_uid" "$home/mine.exe"
  chmod 0444 "$home/mine.exe"
  as_attacker ln -s "$home/mine.exe" "$shared/old.exe"
  as_attacker ln -s "$decoy/tool.exe" "$shared/tool.exe"
  stamp "$home/mine.exe"
  local ctime_before
  ctime_before=$(stat -c %.9Z "$home/mine.exe")
  record_tree
  program "C=$shared" -- screen Enter Enter d y # both tagged: OLD.EXE, TOOL.EXE
  # D can only be tried on links the listing shows.
  grep -q "OLD.EXE" "$logs/screen.txt" && grep -q "TOOL.EXE" "$logs/screen.txt" ||
    problem "the listing does not show both links, so D could not name them: $(grep -a -m1 'Total Files' "$logs/screen.txt" | tr -c '[:print:]\n' '|')"
  if [[ $who == victim ]]; then
    expect_tree
  else
    expect_tree "tmp/old.exe=removed" "tmp/tool.exe=removed"
  fi
  [[ $(stat -c %.9Z "$home/mine.exe") == "$ctime_before" ]] || problem "home/mine.exe, which the link leads to, was written (its change time moved), even if put back as it was"
  end_case
}

# 6. The program's B, C and M while the attacker exchanges the name with a
# link to a decoy, in a directory of the attacker's: dozens of commands.
program_race() { # b|c|m
  local command=$1 drop
  case $command in
    b) begin_case root "6 B and U, 60 times, on app.exe exchanged with a link to etc/tool.exe" ;;
    c) begin_case root "6 C, 60 times, onto notes.sh exchanged with a link to etc/decoy.sh" ;;
    m) begin_case root "6 M, 45 times, onto notes.sh exchanged with a link to etc/decoy.sh" ;;
  esac
  drop=$shared/drop
  as_attacker mkdir -m 0755 "$drop"
  local -a tokens=()
  local i
  if [[ $command == b ]]; then
    body app 3000
    as_attacker cp "$logs/app.body" "$drop/app.exe"
    as_attacker ln -s "$decoy/tool.exe" "$drop/.app.exe"
    start_swapper "$drop" app.exe .app.exe || {
      end_case
      return
    }
    # Q reads the directory again: the listing meets either entry.
    for ((i = 0; i < 10; i++)); do tokens+=(q b q u); done
    for ((i = 0; i < 3; i++)); do program "C=$drop" -- e text:Victim Enter "${tokens[@]}"; done
    stop_swapper
    expect_body_kept app "$drop/app.exe" "$drop/.app.exe"
  else
    body notes 700
    body theirs 500
    cp "$logs/notes.body" "$home/notes.sh"
    as_attacker cp "$logs/theirs.body" "$drop/notes.sh"
    as_attacker ln -s "$decoy/decoy.sh" "$drop/.notes.sh"
    start_swapper "$drop" notes.sh .notes.sh || {
      end_case
      return
    }
    if [[ $command == c ]]; then
      for ((i = 0; i < 20; i++)); do tokens+=(c D Enter); done
    else
      for ((i = 0; i < 15; i++)); do tokens+=(m D Enter "run:cp '$logs/notes.body' '$home/notes.sh'" q); done
    fi
    for ((i = 0; i < 3; i++)); do program "C=$home" "D=$drop" -- "${tokens[@]}"; done
    stop_swapper
    cmp -s "$logs/notes.body" "$home/notes.sh" || problem "home/notes.sh is not the victim's file any more"
    local path
    for path in "$drop/notes.sh" "$drop/.notes.sh"; do
      [[ -f $path && ! -L $path ]] || continue
      cmp -s "$logs/notes.body" "$path" || cmp -s "$logs/theirs.body" "$path" ||
        problem "${path#"$T"/} holds neither the copy nor the attacker's file"
    done
  fi
  local temporaries
  temporaries=$(find "$drop" -mindepth 1 -maxdepth 1 -iname 'qvtmp*' -printf '%f ' | head -c 200)
  [[ -z $temporaries ]] || problem "temporary files left in the attacker's directory: $temporaries"
  end_case "$swaps exchanges meanwhile"
}

# 7. Another user holds every QVTMPnnn.$$$ name of the shared directory
# (files, and links to root's tool.exe): C and M into it still work, and
# none of those entries changes.
temporary_names_taken() { # c|m, root|victim
  local op=$1
  begin_case "$2" "7 ${op^^} into a shared directory whose QVTMP000.\$\$\$ ... QVTMP999.\$\$\$ another user made"
  body notes 700
  cp "$logs/notes.body" "$home/notes.sh"
  [[ $who == victim ]] && chown "$victim_uid:$victim_uid" "$home/notes.sh"
  # Made here and given to the attacker: a thousand entries in one process.
  python3 - "$shared" "$decoy/tool.exe" "$attacker_uid" << 'PY' || problem "the QVTMP names could not be made"
import os, sys
directory, decoy, uid = sys.argv[1], sys.argv[2], int(sys.argv[3])
for n in range(1000):
    name = os.path.join(directory, "QVTMP%03d.$$$" % n)
    if n % 2:
        os.symlink(decoy, name)
    else:
        with open(name, "x") as taken:
            taken.write("taken\n")
    os.chown(name, uid, uid, follow_symlinks=False)
PY
  stamp "$home/notes.sh"
  record_tree
  program "C=$home" "D=$shared" -- "$op" D Enter
  if [[ $op == c ]]; then
    expect_tree "tmp/notes.sh=created"
  else
    expect_tree "tmp/notes.sh=created" "home/notes.sh=removed"
  fi
  cmp -s "$logs/notes.body" "$shared/notes.sh" || problem "tmp/notes.sh does not hold the copy ($(stat -c %s "$shared/notes.sh" 2> /dev/null || echo missing))"
  end_case
}

# 8. qvbrand never prints the raw control bytes of a name: not in usage
# errors (an unknown option, command or value), not in messages about a
# file, not in its results.
control_bytes_in_names() {
  begin_case root "8 qvbrand's messages about names holding ESC, BEL and newline"
  local dir=$T/names
  mkdir "$dir"
  local title=$'-\e]0;title\a.exe' injected=$'a\nINJECTED: b.exe'
  head -c 100 /dev/zero > "$dir/$title"
  head -c 100 /dev/zero > "$dir/$injected"
  head -c 100 /dev/zero > "$dir/x.exe"
  mkdir "$dir/"$'dir\e]0;x\a' "$dir/ro"
  head -c 100 /dev/zero > "$dir/ro/"$'ro\e[2J\a.exe'
  chmod a-w "$dir/ro/"$'ro\e[2J\a.exe'
  {
    head -c 200 /dev/zero
    brand_block $'Hi\e]0;pwn\a' ""
  } > "$dir/text.exe"
  # One row a line: a description, then the arguments separated by "|".
  local -a rows=(
    "a file name read as an option|show|$title"
    "the same file by its path|show|./$title"
    "a missing file|show|missing"$'\e[2J\a.exe'
    "a name with a newline|show|$injected|c"$'\nINJECTED: d.exe'
    "a directory without -r|show|dir"$'\e]0;x\a'
    "an unknown command|"$'\e]0;t\a'"|x.exe"
    "an unknown long option|show|--"$'\e]0;x\a'"|x.exe"
    "a bad --base|brand|--text|X|--base|"$'\e[31m'"|x.exe"
    "a bad --offset|unbrand|--offset|"$'\e[1m\a'"|x.exe"
    "a missing --password-file|brand|--text|X|--password-file|nope"$'\e]0;x\a'"|x.exe"
    "a missing --master-password-file|brand|--text|X|--master-password-file|nope"$'\e]0;x\a'"|x.exe"
    "a read-only file met by -r|brand|-r|--text|X|ro"
    "--json on such names|show|--json|./$title|$injected"
    "a brand text holding ESC and BEL|show|text.exe"
  )
  local entry description
  local -a words
  for entry in "${rows[@]}"; do
    description=${entry%%|*}
    IFS='|' read -r -d '' -a words < <(printf '%s\0' "${entry#*|}")
    (cd "$dir" && timeout -k 5 60 "$qvbrand" "${words[@]}") > "$logs/stdout.txt" 2> "$logs/stderr.txt"
    if grep -q $'[\e\a]' "$logs/stdout.txt" "$logs/stderr.txt"; then
      problem "$description: raw ESC or BEL: $(cat -v "$logs/stdout.txt" "$logs/stderr.txt" | head -n 3)"
    fi
    if grep -q '^INJECTED' "$logs/stdout.txt" "$logs/stderr.txt"; then
      problem "$description: a newline of a name starts a line of its own: $(cat -v "$logs/stdout.txt" "$logs/stderr.txt" | head -n 3)"
    fi
  done
  end_case
}

# 9. The rule refuses no legitimate link: a link is followed when its owner
# is the user of the command, or owns the file it leads to. B (qvbrand's or
# the program's) through such a link brands the file it leads to; C writes
# through the user's own link of the copy's name, as cp does.
own_links_followed() { # whose link: victim-shared|root-own|attacker-own, qvbrand|program|copy
  local kind=$1 tool=$2 link target
  local -A about=(
    [victim-shared]="the user's own link in the shared directory to the user's own file"
    [root-own]="root's link in root's directory to root's file"
    [attacker-own]="another user's link to that user's own file, in that user's directory"
  )
  local who=root
  [[ $kind == victim-* ]] && who=victim
  case $tool in
    qvbrand) begin_case "$who" "9 qvbrand brand through ${about[$kind]}" ;;
    program) begin_case "$who" "9 B through ${about[$kind]}" ;;
    copy) begin_case "$who" "9 C of notes.sh through ${about[$kind]} of that name" ;;
  esac
  body prog 3000
  case $kind in
    victim-shared)
      mkdir "$home/out"
      target=$home/out/prog.exe
      link=$shared/prog.exe
      [[ $tool == copy ]] && target=$home/out/notes.sh link=$shared/notes.sh
      cp "$logs/prog.body" "$target"
      chown -R "$victim_uid:$victim_uid" "$home/out"
      as_who ln -s "$target" "$link" || problem "the user could not make the link"
      ;;
    root-own)
      mkdir "$T/opt"
      target=$T/opt/prog.exe
      link=$T/opt/link.exe
      cp "$logs/prog.body" "$target"
      ln -s prog.exe "$link"
      ;;
    attacker-own)
      as_attacker mkdir -m 0755 "$shared/drop"
      target=$shared/drop/prog.exe
      link=$shared/drop/link.exe
      as_attacker cp "$logs/prog.body" "$target"
      as_attacker ln -s prog.exe "$link"
      ;;
  esac
  stamp "$target"
  local changed=${target#"$T"/}
  case $tool in
    qvbrand)
      record_tree
      qvb brand --text Own "$link"
      ((status == 0)) || problem "qvbrand brand ended with $status: $(cat "$logs/stderr.txt")"
      ;;
    program)
      record_tree
      # The listing: LINK.EXE (under the bar) before PROG.EXE, or the link alone.
      program "C=${link%/*}" -- e text:Own Enter b
      ;;
    copy)
      body notes 700
      cp "$logs/notes.body" "$home/notes.sh"
      chown "$victim_uid:$victim_uid" "$home/notes.sh"
      record_tree
      program "C=$home" "D=$shared" -- c D Enter
      ;;
  esac
  if [[ $tool == copy ]]; then
    # Written in place or replaced: the file the link names gets the copy.
    expect_tree "$changed=any"
    cmp -s "$logs/notes.body" "$target" || problem "the copy did not reach ${target#"$T"/} through the link"
  else
    expect_tree "$changed=content"
    [[ $(stat -c %s "$target") == 3040 ]] || problem "${target#"$T"/} is $(stat -c %s "$target") bytes, not 3040 (branded)"
  fi
  [[ -L $link ]] || problem "the link ${link#"$T"/} is not a link any more"
  end_case
}

# ================================================================ the table

cases=(
  "copy_onto_planted_link c root"
  "copy_onto_planted_link m root"
  "copy_onto_planted_link c victim"
  "copy_onto_planted_link m victim"
  "qvbrand_exchange_race shared"
  "qvbrand_exchange_race own"
  "recursive_walk_race"
  "program_on_planted_link b"
  "program_on_planted_link u"
  "program_on_planted_link a"
  "program_on_planted_link l"
  "qvbrand_on_planted_link"
  "delete_planted_links victim"
  "delete_planted_links root"
  "program_race b"
  "program_race c"
  "program_race m"
  "temporary_names_taken c root"
  "temporary_names_taken m root"
  "temporary_names_taken c victim"
  "control_bytes_in_names"
  "own_links_followed victim-shared qvbrand"
  "own_links_followed victim-shared program"
  "own_links_followed victim-shared copy"
  "own_links_followed root-own qvbrand"
  "own_links_followed root-own program"
  "own_links_followed attacker-own qvbrand"
  "own_links_followed attacker-own program"
)
# Cases that involve no link run with the first setting of the switch only.
once=" control_bytes_in_names "

only=${SECURITY_CASES:-}
settings=${SECURITY_PROTECTION:-1 0}
echo "fs.protected_regular=$(cat /proc/sys/fs/protected_regular 2> /dev/null || echo '?'); second user uid $victim_uid; attacker uid $attacker_uid"
first_setting=1
for protection in $settings; do
  # Where the switch cannot be set (a container), the setting it has runs.
  if [[ $(cat "$switch" 2> /dev/null) != "$protection" ]] &&
    { ! echo "$protection" > "$switch" 2> /dev/null || [[ $(cat "$switch") != "$protection" ]]; }; then
    echo "SKIP [protected_symlinks=$protection] every case: $switch cannot be set here"
    skipped=$((skipped + 1))
    continue
  fi
  for entry in "${cases[@]}"; do
    [[ -z $only || " $only " == *" ${entry%% *} "* ]] || continue
    ((first_setting)) || [[ $once != *" ${entry%% *} "* ]] || continue
    $entry
  done
  first_setting=0
done

echo "$passed passed, $failed failed$( ((skipped > 0)) && echo ", $skipped skipped")"
((failed == 0))
