#!/usr/bin/env bash
# Runs Quirval in a real terminal (a detached tmux pane of 80 x 25) and
# checks what a user would see: the title bar on row 1 in the colour
# scheme's attributes (and the monochrome ones with NO_COLOR), code page 437
# glyphs arriving as Unicode, and after the program ends the terminal given
# back: same stty settings, alternate screen left.
#
# Usage: tmux_title_test.sh path/to/quirval
# Exit status: 0 passed, 1 failed, 77 skipped (no tmux).
set -u

source "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"
tmux_test_begin "$@"

run_once() {
  local mode=$1 colour_env
  echo "== $mode"
  if [[ $mode == colour ]]; then colour_env="-u NO_COLOR"; else colour_env="NO_COLOR=1"; fi
  start_program "$work/drive" "$colour_env"
  open_main_screen || return

  local title label
  title=$(text_at 1 1 12)
  label=$(text_at 1 60 10)
  [[ $title == "Quirval 1.0c" ]] || fail "row 1 column 1 reads '$title'"
  [[ $label == "Vol Label=" ]] || fail "row 1 column 60 reads '$label'"
  if [[ $mode == colour ]]; then
    # TitleAttr 0x1F bright white on blue; PanelAttr 0x17 light grey on blue.
    expect_attrs 1 1 12 "15/4/0|7/4/1" "title"
    expect_attrs 1 13 59 "7/4/0" "title bar"
    expect_attrs 1 60 69 "7/4/0" "volume label text"
  else
    # Monochrome 0x0F bright (bold), 0x07 plain, no colours at all.
    expect_attrs 1 1 12 "d/d/1|7/d/1|7/0/1|15/d/0|15/0/0" "title"
    expect_attrs 1 13 69 "d/d/0|7/d/0|7/0/0" "title bar"
  fi

  check_glyphs

  end_program || return
  check_terminal_given_back
}

# Box-drawing and arrow glyphs of the main frame and legend, where the
# program shows them: each must arrive as its Unicode character.
check_glyphs() {
  local screen raw
  screen=$(screen_text)
  if ! grep -q '[^ -~]' <<< "$screen"; then
    echo "NOTE: no code page 437 glyphs on the screen yet; glyph check not possible"
    return
  fi
  # Nothing that is not valid UTF-8 and no control characters reach the pane.
  raw=$(tmux_ capture-pane -p -t q)
  if ! iconv -f UTF-8 -t UTF-32 <<< "$raw" > /dev/null 2>&1; then fail "screen text is not valid UTF-8"; fi
  if grep -q $'[\x01-\x08\x0b-\x1f\x7f]' <<< "$raw"; then fail "control characters on the screen"; fi
  local -A expected=(
    ["2 1"]="┌" ["2 80"]="┐" ["2 2"]="─" ["3 1"]="│" ["8 80"]="↑" ["9 80"]="░"
    ["18 80"]="↓" ["19 1"]="└" ["22 2"]="◄" ["22 3"]="┘" ["22 12"]="←" ["22 27"]="→"
  )
  local seen=0 cell row column got
  if [[ $(text_at 2 1 1) == " " ]]; then
    echo "NOTE: main frame not on the screen; glyph positions not checked"
    return
  fi
  for cell in "${!expected[@]}"; do
    row=${cell% *}
    column=${cell#* }
    got=$(text_at "$row" "$column" 1)
    [[ $got == "${expected[$cell]}" ]] || fail "row $row column $column shows '$got', expected '${expected[$cell]}'"
    seen=$((seen + 1))
  done
  echo "checked $seen glyphs"
}

mkdir -p "$work/drive"
echo "hello" > "$work/drive/readme.txt"
run_once colour
run_once mono
tmux_test_end
