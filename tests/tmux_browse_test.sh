#!/usr/bin/env bash
# Browses a prepared directory with Quirval in a real terminal (a detached
# tmux pane of 80 x 25) the way a user would: the listing with sizes, dates
# and brand information (a readable brand, a password-locked one, plain
# files), tagging with Enter, sorting by date and back by name with tags
# kept, mouse clicks on list rows, a directory change through F10 and the
# tree, and the end with Esc and Y, after which the terminal is as before;
# and /S over a tree with links out of it and a file deeper than a path
# reaches.
#
# Mouse clicks are typed into the pane as the SGR mouse reports a terminal
# sends: "ESC [ < 0 ; column ; row M" for the left press and the same with
# "m" for the release, 1-based. tmux send-keys -l hands such a string to the
# program unchanged (it does not interpret it as a mouse event of its own,
# whatever its mouse option says), so the program sees exactly what a click
# in a terminal with mouse reporting produces.
#
# Usage: tmux_browse_test.sh path/to/quirval
# Exit status: 0 passed, 1 failed, 77 skipped (no tmux).
set -u

source "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"
tmux_test_begin "$@"

# ---------------------------------------------------------------- the directory

# Four files whose date order differs from their name order, and a
# subdirectory with one file.
prepare_drive() {
  local drive=$work/drive
  mkdir -p "$drive/sub"
  { head -c 1000 /dev/zero; brand_block "Registered to Ann Owner" ""; } > "$drive/branded.exe"
  { head -c 1500 /dev/zero; brand_block "Locked by Bob" "secret"; } > "$drive/locked.com"
  head -c 123456 /dev/zero > "$drive/data.bin"
  echo "hello" > "$drive/readme.txt"
  echo "inside" > "$drive/sub/inner.txt"
  touch -d "1995-03-01 12:00:00" "$drive/branded.exe"
  touch -d "1996-01-05 12:00:00" "$drive/data.bin"
  touch -d "1994-02-01 12:00:00" "$drive/locked.com"
  touch -d "1991-01-01 12:00:00" "$drive/readme.txt"
  touch -d "1993-07-04 12:00:00" "$drive/sub/inner.txt"
}

# A tree for /S: a link out of it and one to the root (neither followed),
# and a chain of long names deeper than a path reaches, with a file at its
# bottom.
prepare_tree() {
  local tree=$work/tree name
  name=$(printf 'n%.0s' {1..250})
  mkdir -p "$tree/e" "$work/outside"
  echo "in" > "$tree/e/in.txt"
  echo "out" > "$work/outside/out.txt"
  ln -s "$work/outside" "$tree/e/lnk"
  ln -s / "$tree/root"
  (cd "$tree" && for ((i = 0; i < 17; i++)); do mkdir "$name" && cd "$name" || exit 1; done && echo far > far.txt) ||
    fail "no chain of long names"
}

# ---------------------------------------------------------------- checks

# Colour attributes as tmux reports them: AlertAttr (the cursor bar) bright
# white on red, TaggedAttr black on cyan, NormalAttr light grey on black.
alert_attr="15/1/0|7/1/1"
tagged_attr="0/6/0"
normal_attr="7/0/0|d/d/0|7/d/0"

# Row $1 reads $3 from column $2 within three seconds.
expect_at() {
  local row=$1 column=$2 wanted=$3 what=$4
  wait_for_at "$row" "$column" "$wanted" 30 ||
    fail "$what: row $row column $column reads '$(text_at "$row" "$column" ${#wanted})', expected '$wanted'"
}

# The list rows from row 8: "name|size|date|brand" each, then an empty row.
expect_listing() {
  local what=$1 row=8 entry name size date brand
  shift
  for entry in "$@"; do
    IFS='|' read -r name size date brand <<< "$entry"
    expect_at $row 2 "$(printf '%-12s' "$name")" "$what, name"
    expect_at $row 16 "$(printf '%14s' "$size")" "$what, size of $name"
    expect_at $row 31 "$date" "$what, date of $name"
    expect_at $row 45 "$(printf '%-30s' "$brand")" "$what, brand of $name"
    row=$((row + 1))
  done
  expect_at $row 2 "            " "$what, row after the last file"
}

# The tag marks in column 15 of rows 8 to 11: $1 is four characters, "<"
# for a tagged row and "." for an untagged one.
expect_marks() {
  local marks=$1 what=$2 i wanted
  for ((i = 0; i < 4; i++)); do
    if [[ ${marks:i:1} == "<" ]]; then wanted="◄"; else wanted=" "; fi
    expect_at $((8 + i)) 15 "$wanted" "$what, tag mark"
  done
}

# A left click on the cell at row $1, column $2.
# Press and release go out in one write, as a quick click does: sent
# apart, a busy machine can let the program see the button held between
# them, and a held button on a scroll arrow repeats.
click() {
  tmux_ send-keys -t q -l $'\e[<0;'"$2;$1M"$'\e[<0;'"$2;$1m"
}

key() { tmux_ send-keys -t q "$@"; }

# ---------------------------------------------------------------- the run

check_listing() {
  echo "== listing"
  expect_at 3 2 "Total Files Found = 4 " "file count"
  expect_at 5 2 "$(printf '%-75s' 'C:\')" "directory on row 5"
  expect_listing "name order" \
    "BRANDED.EXE|1,040|03/01/95|Registered to Ann Owner" \
    "DATA.BIN|123,456|01/05/96|" \
    "LOCKED.COM|1,540|02/01/94|PASSWORD LOCKED" \
    "README.TXT|6|01/01/91|"
  expect_attrs 8 2 79 "$alert_attr" "cursor bar on the first row"
  expect_attrs 9 2 79 "$normal_attr" "plain row"
  [[ $(tmux_ display -p -t q '#{mouse_any_flag}') == 1 ]] || fail "program did not turn mouse reporting on"
}

check_tagging() {
  echo "== tagging with Enter"
  key Enter # tags BRANDED.EXE, the bar moves to DATA.BIN
  expect_at 3 32 "File= 2 " "current record after Enter"
  key Down
  expect_at 3 32 "File= 3 " "current record after Down"
  key Enter # tags LOCKED.COM, the bar moves to README.TXT
  expect_at 3 32 "File= 4 " "current record after the second Enter"
  expect_at 3 45 "Tagged=2 " "tag count"
  expect_at 4 28 "Bytes Tagged= 2580 " "bytes tagged"
  expect_marks "<.<." "after two Enters"
  expect_attrs 8 2 79 "$tagged_attr" "tagged row"
  expect_attrs 9 2 79 "$normal_attr" "untagged row"
  expect_attrs 11 2 79 "$alert_attr" "cursor bar after the Enters"
}

check_sorting() {
  echo "== sorting"
  key S
  expect_at 21 25 "Choose the sorting method desired" "sort menu"
  key F10 # by date: year, month, day
  expect_listing "date order" \
    "README.TXT|6|01/01/91|" \
    "LOCKED.COM|1,540|02/01/94|PASSWORD LOCKED" \
    "BRANDED.EXE|1,040|03/01/95|Registered to Ann Owner" \
    "DATA.BIN|123,456|01/05/96|"
  expect_marks ".<<." "after sorting by date"
  expect_at 3 45 "Tagged=2 " "tag count after sorting by date"
  expect_at 3 32 "File= 1 " "current record after sorting"
  expect_at 21 2 "F1=UNselect" "legend after the sort menu"

  key S
  expect_at 21 25 "Choose the sorting method desired" "sort menu"
  key F7
  expect_listing "name order again" \
    "BRANDED.EXE|1,040|03/01/95|Registered to Ann Owner" \
    "DATA.BIN|123,456|01/05/96|" \
    "LOCKED.COM|1,540|02/01/94|PASSWORD LOCKED" \
    "README.TXT|6|01/01/91|"
  expect_marks "<.<." "after sorting by name"
  expect_attrs 8 2 79 "$alert_attr" "cursor bar back on the first row"
}

check_mouse() {
  echo "== mouse"
  click 11 5 # a row away from the bar: the bar moves there
  expect_at 3 32 "File= 4 " "current record after a click on row 11"
  expect_attrs 11 2 79 "$alert_attr" "cursor bar after the click"
  expect_attrs 8 2 79 "$tagged_attr" "row the bar left (tagged)"
  expect_marks "<.<." "after moving the bar by mouse"
  click 11 20 # the bar's own row: tags it without moving
  expect_at 3 45 "Tagged=3 " "tag count after a click on the bar"
  expect_marks "<.<<" "after clicking the bar"
  expect_at 3 32 "File= 4 " "current record after a click on the bar"
  click 11 60 # and again: untags it
  expect_at 3 45 "Tagged=2 " "tag count after a second click on the bar"
  expect_marks "<.<." "after clicking the bar again"
  click 18 80 # the down arrow: Down, already on the last file
  click 8 80  # the up arrow: Up
  expect_at 3 32 "File= 3 " "current record after a click on the up arrow"
  expect_attrs 10 2 79 "$alert_attr" "cursor bar after the up arrow"
}

check_directory_change() {
  echo "== directory change"
  key F10
  wait_for_text "NEW Drive ID - [C]" 30 || fail "no drive dialog after F10"
  key Enter # keeps drive C; the tree of C: follows
  expect_at 2 1 'C:\ ' "tree: path of the root"
  expect_at 3 1 "R" "tree: the word Root"
  expect_at 5 3 "SUB" "tree: the subdirectory"
  key Down
  expect_at 2 1 'C:\SUB ' "tree: path of the subdirectory"
  key Enter
  expect_at 5 2 "$(printf '%-75s' 'C:\SUB\')" "directory on row 5 after the change"
  expect_at 3 2 "Total Files Found = 1 " "file count in the subdirectory"
  expect_at 4 60 "Sub-Directories 1" "subdirectory count"
  expect_listing "subdirectory" "INNER.TXT|7|07/04/93|"
}

check_recursion_keeps_to_the_tree() {
  echo "== /S keeps to the tree"
  expect_at 3 2 "Total Files Found = 1 " "file count of the tree"
  expect_at 8 2 "IN.TXT " "the one file of the tree"
  expect_at 24 2 "1 file not listed: path too long." "the file out of reach, on the message line"
}

prepare_drive
prepare_tree
start_program "$work/tree" "-u NO_COLOR" "/S"
if open_main_screen; then
  check_recursion_keeps_to_the_tree
  if ((failures > 0)); then screen_text; fi
  end_program && check_terminal_given_back
fi
start_program "$work/drive" "-u NO_COLOR"
if open_main_screen; then
  check_listing
  check_tagging
  check_sorting
  check_mouse
  check_directory_change
  if ((failures > 0)); then screen_text; fi
  end_program && check_terminal_given_back
fi
tmux_test_end
