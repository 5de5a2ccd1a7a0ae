#!/usr/bin/env bash
# Brands and unbrands a file with Quirval in a real terminal (a detached tmux
# pane of 80 x 25) and checks the bytes on disk after each step: E sets the
# brand text, B appends the 40-byte block (the file keeps its time and
# permission bits), U gives the file back byte for byte and leaves nothing
# beside it.
#
# Usage: tmux_brand_test.sh path/to/quirval
# Exit status: 0 passed, 1 failed, 77 skipped (no tmux).
set -u

source "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"
tmux_test_begin "$@"

drive=$work/drive
mkdir -p "$drive"
head -c 5000 /dev/urandom > "$work/original"
cp "$work/original" "$drive/Setup Tool.exe"
chmod 0751 "$drive/Setup Tool.exe"
touch -d "2001-09-08 07:06:05.123456789" "$drive/Setup Tool.exe"
stamp_before=$(stat -c '%y %a' "$drive/Setup Tool.exe")
owner="Registered to Ann Owner"

# Waits up to three seconds for the file to be $1 bytes long.
wait_for_size() {
  local tries=0
  while ((tries < 30)); do
    [[ $(stat -c %s "$drive/Setup Tool.exe" 2> /dev/null) == "$1" ]] && return 0
    sleep 0.1
    tries=$((tries + 1))
  done
  return 1
}

expect_file() {
  local expected=$1 what=$2
  cmp -s "$expected" "$drive/Setup Tool.exe" || fail "$what: the bytes on disk differ"
  [[ $(stat -c '%y %a' "$drive/Setup Tool.exe") == "$stamp_before" ]] ||
    fail "$what: time or mode changed: $(stat -c '%y %a' "$drive/Setup Tool.exe"), was $stamp_before"
  [[ $(ls -A "$drive") == "Setup Tool.exe" ]] || fail "$what: other files in the directory: $(ls -A "$drive")"
}

start_program "$drive" ""
open_main_screen || tmux_test_end
[[ $(text_at 8 2 12) == "SETUPT~1.EXE" ]] || fail "listing shows '$(text_at 8 2 12)' on row 8"

echo "== brand text"
tmux_ send-keys -t q e
wait_for_text "Enter NEW brand information below." 30 || fail "no brand-text dialog"
tmux_ send-keys -t q -l "$owner"
tmux_ send-keys -t q Enter
sleep 0.3

echo "== brand"
tmux_ send-keys -t q b
wait_for_size 5040 || fail "file not branded: $(stat -c %s "$drive/Setup Tool.exe") bytes"
{ cat "$work/original"; brand_block "$owner" ""; } > "$work/branded"
expect_file "$work/branded" "after B"
wait_for_at 8 45 "$owner" 30 || fail "listing shows '$(text_at 8 45 30)' as the brand"
wait_for_at 1 35 "                    " 30 || fail "counter left in the title bar: '$(text_at 1 35 20)'"

echo "== unbrand"
tmux_ send-keys -t q u
wait_for_size 5000 || fail "file not unbranded: $(stat -c %s "$drive/Setup Tool.exe") bytes"
sleep 0.3
expect_file "$work/original" "after U"
wait_for_at 8 45 "                              " 30 || fail "listing still shows '$(text_at 8 45 30)'"

end_program && check_terminal_given_back
tmux_test_end
