#!/usr/bin/env bash
# The information screen in a real terminal (a detached tmux pane of
# 80 x 25): key I in the listing shows the machine page, then the memory
# page, then the CMOS and settings page with the command line, each after
# a key; after the third page the listing is back exactly as it was, and
# the program still ends normally with the terminal given back.
#
# Usage: tmux_info_test.sh path/to/quirval
# Exit status: 0 passed, 1 failed, 77 skipped (no tmux).
set -u

source "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"
tmux_test_begin "$@"

# Row $1 reads $3 from column $2 within three seconds.
expect_at() {
  local row=$1 column=$2 wanted=$3 what=$4
  wait_for_at "$row" "$column" "$wanted" 30 ||
    fail "$what: row $row column $column reads '$(text_at "$row" "$column" ${#wanted})', expected '$wanted'"
}

# Sends key $1 and waits for text $2 (the next page).
turn_to() {
  tmux_ send-keys -t q "$1"
  wait_for_text "$2" 100 || {
    fail "'$2' did not come after key $1"
    screen_text
    return 1
  }
}

mkdir -p "$work/drive"
echo "hello" > "$work/drive/readme.txt"
head -c 5000 /dev/zero > "$work/drive/tool.exe"

start_program "$work/drive" "-u NO_COLOR" "/x /s"
open_main_screen || { tmux_test_end; }
wait_for_text "TOOL.EXE" 30 || fail "listing does not show TOOL.EXE"
# The listing as it stands once two captures in a row agree.
listing=$(screen_text)
tries=0
while [[ $(screen_text) != "$listing" ]] && ((tries < 30)); do
  listing=$(screen_text)
  sleep 0.1
  tries=$((tries + 1))
done

echo "== page 1: the machine"
turn_to i "Today is" || tmux_test_end
expect_at 1 1 "Quirval 1.0c" "title bar above the page"
expect_at 4 1 "The system ID is FC PC/AT or PC/XT-286" "model"
expect_at 6 1 "Processor type" "processor label"
expect_at 8 1 "The DOS version is" "DOS label"
expect_at 8 40 " 5.0" "DOS version"
expect_at 13 40 " Mode 2" "boot video mode"
expect_at 14 40 " Color" "active monitor"
expect_at 16 40 " 25 by 80" "rows and columns"
expect_at 18 1 "  VGA card on a color adapter with 256 Kbytes of memory" "adapter line"
date_row=$(text_at 3 1 40)
[[ $date_row =~ ^Today\ is\ [A-Z][a-z]+day,\ [A-Z][a-z]+\ [0-9]{1,2},\ 20[0-9][0-9] ]] ||
  fail "date line reads '$date_row'"
bios=$(text_at 7 41 8)
[[ $bios =~ ^[0-9]{2}/[0-9]{2}/[0-9]{2}$ ]] || fail "BIOS date reads '$bios'"
if screen_text | grep -qF "TOOL.EXE"; then fail "the listing shows through page 1"; fi

echo "== page 2: memory"
turn_to Space "File Memory:" || tmux_test_end
expect_at 2 1 "The amount of memory on the mother board is 640 KBytes" "memory line"
expect_at 3 40 "Directory Memory:" "directory array heading"
expect_at 4 5 "Elements    : 2000" "file array elements"
expect_at 4 45 "Elements    : 1000" "directory array elements"
expect_at 14 1 "Descriptor Bytes             : 10256 / 5256" "descriptor line"
expect_at 19 1 "Reported Ems                 : Version 4.0" "expanded memory"

echo "== page 3: CMOS and settings"
turn_to Space "CMOS data is:" || tmux_test_end
expect_at 7 15 "Default display: Enhanced Graphics Adapter" "CMOS display"
expect_at 7 1 "              " "CMOS lines start in the second tab zone"
expect_at 13 1 "Recurse Sub-Directories" "recursion label"
expect_at 13 40 " On" "recursion with /s"
expect_at 14 1 "Password  " "password line with no password"
expect_at 18 41 "Y" "brandable-only mask with /x"
expect_at 20 1 "Program Command Line:" "command line label"
expect_at 21 15 "/x /s" "command line"

echo "== back to the listing"
tmux_ send-keys -t q Space
tries=0
while [[ $(screen_text) != "$listing" ]] && ((tries < 50)); do
  sleep 0.1
  tries=$((tries + 1))
done
if [[ $(screen_text) != "$listing" ]]; then
  fail "the listing did not come back as it was"
  diff <(echo "$listing") <(screen_text)
fi

end_program || tmux_test_end
check_terminal_given_back
tmux_test_end
