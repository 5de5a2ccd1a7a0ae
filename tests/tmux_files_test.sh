#!/usr/bin/env bash
# Copies and deletes files with Quirval in a real terminal (a detached tmux
# pane of 80 x 25): three tagged files are copied to a directory chosen in
# the tree while the progress screen shows its two bars, the copies are
# checked on disk, then two files are deleted and the list shrinks.
#
# The third tagged file already lies in the target directory, so its copy
# is refused (own directory) with a second's wait: the progress screen of
# the file before it stays on the screen long enough to be read.
#
# Usage: tmux_files_test.sh path/to/quirval
# Exit status: 0 passed, 1 failed, 77 skipped (no tmux).
set -u

source "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"
tmux_test_begin "$@"

key() { tmux_ send-keys -t q "$@"; }

expect_at() {
  local row=$1 column=$2 wanted=$3 what=$4
  wait_for_at "$row" "$column" "$wanted" 30 ||
    fail "$what: row $row column $column reads '$(text_at "$row" "$column" ${#wanted})', expected '$wanted'"
}

blocks() { local s="" i; for ((i = 0; i < $1; i++)); do s+="█"; done; printf '%s' "$s"; }

drive=$work/drive
mkdir -p "$drive/out"
head -c 100 /dev/urandom > "$drive/alpha.txt"
head -c 100 /dev/urandom > "$drive/bravo.txt"
head -c 100 /dev/urandom > "$drive/out/zulu.txt"
cp "$drive/out/zulu.txt" "$work/zulu.before"

start_program "$drive" "-u NO_COLOR"
if open_main_screen; then
  echo "== listing with subdirectories"
  key R
  key Q
  expect_at 3 2 "Total Files Found = 3 " "file count with subdirectories"
  key Enter
  key Enter
  key Enter
  expect_at 3 45 "Tagged=3 " "tag count"

  echo "== copy through the tree"
  key C
  wait_for_text "NEW Drive ID - [C]" 30 || fail "no drive question after C"
  key Enter
  expect_at 5 3 "OUT" "tree: the target directory"
  key Down
  expect_at 2 1 'C:\OUT ' "tree: path of the target"
  key Enter
  # File 3 is refused for a second while file 2's progress stays shown.
  expect_at 24 2 "ZULU.TXT Error= 261" "own-directory error of the third file"
  expect_at 3 3 "Copying files" "progress screen heading"
  expect_at 13 5 "Total count    : 2 - 3" "file count line"
  expect_at 15 5 "Remaining Bytes: 200 " "remaining bytes"
  expect_at 17 1 "0% Bytes         25%" "bytes scale labels"
  expect_at 19 2 "$(blocks 26) " "bytes bar: 100 of 300 bytes done"
  expect_at 21 1 "0% Files         25%" "files scale labels"
  expect_at 23 2 "$(blocks 52) " "files bar: file 2 of 3"
  expect_at 25 32 "Press ESC to abort!" "abort hint"
  expect_at 3 45 "Tagged=0 " "tags cleared after the copy"
  for name in alpha.txt bravo.txt; do
    cmp -s "$drive/$name" "$drive/out/$name" || fail "copy of $name differs or is missing"
  done
  cmp -s "$work/zulu.before" "$drive/out/zulu.txt" || fail "zulu.txt changed"
  [[ $(ls "$drive/out" | wc -l) == 3 ]] || fail "target holds $(ls "$drive/out")"

  echo "== delete two"
  key Home
  key Enter
  key Enter
  key D
  expect_at 14 26 " 2 files continue (Y/N)" "delete question"
  key Y
  expect_at 3 2 "Total Files Found = 1 " "file count after the delete"
  expect_at 8 2 "ZULU.TXT    " "the file left"
  [[ ! -e $drive/alpha.txt && ! -e $drive/bravo.txt ]] || fail "deleted files still on disk"
  [[ -e $drive/out/alpha.txt ]] || fail "the copy went with the delete"
  if ((failures > 0)); then screen_text; fi
  end_program && check_terminal_given_back
fi
tmux_test_end
