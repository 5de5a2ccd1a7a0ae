#!/usr/bin/env bash
# Draws the README's pictures from a real run: Quirval in an 80 x 25 tmux
# pane on a fixed set of files (fixed names, sizes, brands and dates, TZ=UTC),
# the listing with two tagged files, and the copy progress screen caught
# while the second of three files is being copied (the program is stopped
# with SIGSTOP while the screen is captured, so the picture is never half
# drawn). The captured cells and colours become SVG files (tools/screen_svg.py).
#
# Usage: screen_pictures.sh path/to/quirval OUTPUT_DIR
# Writes OUTPUT_DIR/listing.svg and OUTPUT_DIR/copy.svg.
# Exit status: 0 written, 1 failed, 77 skipped (no tmux or python3).
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tests/tmux_lib.sh"
output=${2:?usage: screen_pictures.sh path/to/quirval OUTPUT_DIR}
mkdir -p "$output" && output=$(cd "$output" && pwd)
command -v python3 > /dev/null || { echo "SKIP: python3 is not installed"; exit 77; }
tmux_test_begin "$1"
export TZ=UTC

# ------------------------------------------------------------------ the files
demo=$work/DEMO
mkdir -p "$demo" "$work/BACKUP"
make_file() { # name size [brand text]
  head -c "$2" /dev/zero > "$demo/$1"
  [[ -n ${3:-} ]] && brand_block "$3" "" >> "$demo/$1"
  touch -d "1994-03-15 10:20:30 UTC" "$demo/$1"
}
# In name order; the first three are copied, the second of them large
# enough that its copy lasts while the screen is read.
make_file ACCOUNTS.EXE 48173 "ACME Corp build 42"
make_file INSTALL.EXE 400000000 "Licensed to J. Smith"
make_file NOTES.TXT 1234
make_file RELEASE.ZIP 90000 "ACME Corp build 42"
make_file TOOLS.COM 2560
touch -d "1994-03-15 10:20:30 UTC" "$demo"

program_pid() { pgrep -P "$(tmux_ display -p -t q '#{pane_pid}')" | head -1; }

# Waits up to 30 s for every one of the texts to be on the screen, looking
# again at once (the copy screen lasts only while one file is copied).
wait_for_all() {
  local screen text missing
  local deadline=$((SECONDS + 30))
  while ((SECONDS < deadline)); do
    screen=$(screen_text)
    missing=0
    for text in "$@"; do [[ $screen == *"$text"* ]] || missing=1; done
    ((missing == 0)) && return 0
  done
  return 1
}

capture() { tmux_ capture-pane -p -e -N -t q > "$work/$1.capture"; }

# ------------------------------------------------------------------ the run
start_program "$demo" "TZ=UTC QUIRVAL_DRIVES=D=$work/BACKUP" ""
open_main_screen || exit 1
tmux_ send-keys -t q Enter
tmux_ send-keys -t q Enter
wait_for_all "Tagged=2" || { fail "two files were not tagged"; screen_text; exit 1; }
sleep 0.3
capture listing

tmux_ send-keys -t q Enter
wait_for_all "Tagged=3" || { fail "the third file was not tagged"; exit 1; }
tmux_ send-keys -t q c
wait_for_all "NEW Drive ID" || { fail "no drive question after C"; screen_text; exit 1; }
tmux_ send-keys -t q D Enter
if ! wait_for_all "Total count    : 2 - 3" "Press ESC to abort!"; then
  fail "the copy of the second file was not seen"
  screen_text
  exit 1
fi
pid=$(program_pid)
kill -STOP "$pid"
sleep 0.2
capture copy
kill -CONT "$pid"
grep -qF "Total count    : 2 - 3" "$work/copy.capture" ||
  fail "the second file's copy ended before the screen was read"
wait_for_all "Tagged=0" || fail "the copy did not end"
end_program

# ------------------------------------------------------------------ the pictures
python3 "$here/screen_svg.py" "$work/listing.capture" \
  "Quirval: the listing, two files tagged, brands beside them" > "$output/listing.svg" || fail "listing.svg"
python3 "$here/screen_svg.py" "$work/copy.capture" \
  "Quirval: copying the second of three files" > "$output/copy.svg" || fail "copy.svg"
tmux_test_end
