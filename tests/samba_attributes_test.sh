#!/usr/bin/env bash
# DOS attributes shared with a real Samba server: a private smbd on the
# loopback interface and a port of its own serves a temporary directory
# with "store dos attributes = yes". Read only, hidden and system set with
# Quirval's A command show in smbclient's allinfo, and hidden and system
# set with smbclient's setmode show in Quirval's listing.
#
# smbd runs as root in the foreground with its own configuration, lock,
# state and cache directories under the temporary directory; the test is
# skipped when that cannot be done.
#
# Usage: samba_attributes_test.sh path/to/quirval
# Exit status: 0 passed, 1 failed, 77 skipped.
set -u

source "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"
tmux_test_begin "$@"

skip() {
  echo "SKIP: $*"
  exit 77
}
[[ $(id -u) == 0 ]] || skip "smbd must run as root"
command -v smbd > /dev/null || skip "smbd is not installed (Debian package samba)"
command -v smbclient > /dev/null || skip "smbclient is not installed (Debian package smbclient)"

share=$work/share
mkdir -p "$share" "$work"/{private,lock,state,cache,pid,ncalrpc,log}
echo "attributes" > "$share/attr.txt"
echo "mode" > "$share/mode.txt"
setfattr -n user.quirval -v 1 "$share/attr.txt" 2> /dev/null ||
  skip "the temporary directory keeps no user extended attributes"
setfattr -x user.quirval "$share/attr.txt"

port=$((20000 + $$ % 20000))
cat > "$work/smb.conf" << CONF
[global]
  server role = standalone server
  map to guest = Bad User
  interfaces = 127.0.0.1
  bind interfaces only = yes
  smb ports = $port
  disable netbios = yes
  private dir = $work/private
  lock directory = $work/lock
  state directory = $work/state
  cache directory = $work/cache
  pid directory = $work/pid
  ncalrpc dir = $work/ncalrpc
  log file = $work/log/smbd.log
  load printers = no
  printcap name = /dev/null
  disable spoolss = yes
[share]
  path = $share
  read only = no
  guest ok = yes
  force user = root
  store dos attributes = yes
  map readonly = yes
  map archive = no
  map hidden = no
  map system = no
CONF

# A session of its own: smbd signals its whole process group when it stops.
setsid smbd --foreground --no-process-group -s "$work/smb.conf" --debug-stdout -d 1 > "$work/log/stdout" 2>&1 &
smbd_pid=$!
stop_smbd() {
  kill "$smbd_pid" 2> /dev/null
  wait "$smbd_pid" 2> /dev/null
  cleanup
}
trap stop_smbd EXIT

smb() { smbclient "//127.0.0.1/share" -p "$port" -N -s "$work/smb.conf" -c "$1" 2>&1; }
for ((tries = 0; tries < 100; tries++)); do
  smb "ls" | grep -q "attr.txt" && break
  kill -0 "$smbd_pid" 2> /dev/null || break
  sleep 0.1
done
if ! smb "ls" | grep -q "attr.txt"; then
  tail -5 "$work/log/stdout"
  skip "smbd could not be started on 127.0.0.1 port $port"
fi

key() { tmux_ send-keys -t q "$@"; }
expect_at() {
  local row=$1 column=$2 wanted=$3 what=$4
  wait_for_at "$row" "$column" "$wanted" 30 ||
    fail "$what: row $row column $column reads '$(text_at "$row" "$column" ${#wanted})', expected '$wanted'"
}
allinfo_attributes() { smb "allinfo $1" | sed -n 's/^attributes: *\([A-Za-z]*\) .*/\1/p'; }

start_program "$share" "-u NO_COLOR"
if open_main_screen; then
  expect_at 8 2 "ATTR.TXT    " "first file"
  expect_at 8 40 "...A" "attributes before"

  echo "== A in Quirval, allinfo in smbclient"
  key a
  wait_for_text "Enter NEW file attributes" 30 || fail "no attribute dialog"
  key Up Enter Up Enter Up Escape
  wait_for_text "Make changes (Y/N) Esc=Abort ?" 30 || fail "no question after Esc"
  key Enter
  expect_at 8 40 "RHSA" "attributes set in the listing"
  got=$(allinfo_attributes attr.txt)
  [[ $got == *R* && $got == *H* && $got == *S* ]] || fail "allinfo shows '$got', expected R, H and S"

  echo "== setmode in smbclient, the listing in Quirval"
  smb "setmode mode.txt +hs" > /dev/null
  got=$(allinfo_attributes mode.txt)
  [[ $got == *H* && $got == *S* ]] || fail "setmode did not take: allinfo shows '$got'"
  key q
  expect_at 9 2 "MODE.TXT    " "second file after the re-read"
  expect_at 9 40 ".HS" "attributes set by smbclient"
  if ((failures > 0)); then screen_text; fi
  end_program && check_terminal_given_back
fi
tmux_test_end
