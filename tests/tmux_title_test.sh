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

binary=${1:-}
if [[ -z $binary || ! -x $binary ]]; then
  echo "usage: $0 path/to/quirval" >&2
  exit 1
fi
binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")
if ! command -v tmux > /dev/null; then
  echo "SKIP: tmux is not installed"
  exit 77
fi

export LC_ALL=C.UTF-8
socket="quirval-test-$$"
work=$(mktemp -d)
failures=0

tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# ---------------------------------------------------------------- screen reading

# Splits one captured row (capture-pane -e) into CHARS[column] and
# ATTRS[column]="foreground/background/bold", columns from 1; colours are
# terminal colour numbers or "d" for the terminal's default.
declare -a CHARS ATTRS
read_row() {
  local line=$1 i=0 column=1 fg=d bg=d bold=0 ch rest params final code
  local -a codes
  CHARS=() ATTRS=()
  while ((i < ${#line})); do
    ch=${line:i:1}
    if [[ $ch == $'\e' ]]; then
      rest=${line:i+2}
      params=${rest%%[a-zA-Z]*}
      final=${rest:${#params}:1}
      i=$((i + 2 + ${#params} + 1))
      [[ $final == m ]] || continue
      IFS=';' read -ra codes <<< "${params:-0}"
      local k=0
      while ((k < ${#codes[@]})); do
        code=${codes[k]:-0}
        case $code in
          0) fg=d bg=d bold=0 ;;
          1) bold=1 ;;
          22) bold=0 ;;
          3[0-7]) fg=$((code - 30)) ;;
          39) fg=d ;;
          4[0-7]) bg=$((code - 40)) ;;
          49) bg=d ;;
          9[0-7]) fg=$((code - 90 + 8)) ;;
          10[0-7]) bg=$((code - 100 + 8)) ;;
          38 | 48)
            if [[ ${codes[k + 1]:-} == 5 ]]; then
              if [[ $code == 38 ]]; then fg=${codes[k + 2]}; else bg=${codes[k + 2]}; fi
              k=$((k + 2))
            fi
            ;;
        esac
        k=$((k + 1))
      done
      continue
    fi
    CHARS[column]=$ch
    ATTRS[column]="$fg/$bg/$bold"
    column=$((column + 1))
    i=$((i + 1))
  done
}

capture_row() { tmux_ capture-pane -p -e -N -t q -S $(($1 - 1)) -E $(($1 - 1)); }
screen_text() { tmux_ capture-pane -p -t q; }

# Waits up to $2 tenths of a second for the screen to contain $1.
wait_for_text() {
  local tries=0
  while ((tries < $2)); do
    screen_text | grep -qF -- "$1" && return 0
    sleep 0.1
    tries=$((tries + 1))
  done
  return 1
}

text_at() { # row column length
  local row=$1 column=$2 length=$3 text="" c
  read_row "$(capture_row "$row")"
  for ((c = column; c < column + length; c++)); do text+=${CHARS[c]:- }; done
  printf '%s' "$text"
}

# Every cell of row $1, columns $2..$3, has attribute $4 (one of several
# forms separated by |).
expect_attrs() {
  local row=$1 from=$2 to=$3 wanted=$4 what=$5 c
  read_row "$(capture_row "$row")"
  for ((c = from; c <= to; c++)); do
    if [[ "|$wanted|" != *"|${ATTRS[c]:-none}|"* ]]; then
      fail "$what: row $row column $c has ${ATTRS[c]:-nothing}, expected $wanted"
      return
    fi
  done
}

# ---------------------------------------------------------------- one run

run_once() {
  local mode=$1 colour_env
  echo "== $mode"
  tmux_ kill-server 2> /dev/null
  rm -f "$work"/stty.before "$work"/stty.after "$work"/status
  if [[ $mode == colour ]]; then colour_env="-u NO_COLOR"; else colour_env="NO_COLOR=1"; fi
  # The pane runs a small shell that notes the terminal settings around the
  # program and then stays, so the screen can be read afterwards.
  cat > "$work/pane.sh" << EOF
cd "$work/drive"
stty -g > "$work/stty.before"
env $colour_env TERM=screen-256color QUIRVAL_MOUSE=1 "$binary"
echo \$? > "$work/status"
stty -g > "$work/stty.after"
exec sleep 600
EOF
  tmux_ new-session -d -s q -x 80 -y 25 "bash $work/pane.sh"
  local size
  size=$(tmux_ display -p -t q '#{pane_width}x#{pane_height}')
  [[ $size == 80x25 ]] || fail "pane is $size, not 80x25"

  # The start-up panel waits for a key; then the title bar and the listing.
  wait_for_text "Press any key" 100 || fail "no start-up panel"
  tmux_ send-keys -t q Space
  wait_for_text "Vol Label=" 100 || {
    fail "no title bar on the screen"
    screen_text
    return
  }
  sleep 0.3 # let the rest of the screen arrive
  [[ $(tmux_ display -p -t q '#{alternate_on}') == 1 ]] || fail "program is not on the alternate screen"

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

  # End the program: Esc, and Y when it asks to be sure.
  tmux_ send-keys -t q Escape
  local tries=0
  while [[ ! -s $work/status ]] && ((tries < 100)); do
    if screen_text | grep -qF "exit QUIRVAL (Y/N)"; then tmux_ send-keys -t q Y; fi
    sleep 0.1
    tries=$((tries + 1))
  done
  if [[ ! -s $work/status ]]; then
    fail "program did not end after Esc"
    screen_text
    return
  fi
  sleep 0.2
  [[ $(cat "$work/status") == 0 ]] || fail "exit status $(cat "$work/status")"
  cmp -s "$work/stty.before" "$work/stty.after" ||
    fail "stty settings changed: $(cat "$work/stty.before") -> $(cat "$work/stty.after")"
  [[ $(tmux_ display -p -t q '#{alternate_on}') == 0 ]] || fail "alternate screen still on"
  [[ $(tmux_ display -p -t q '#{mouse_any_flag}') == 0 ]] || fail "mouse reporting still on"
  [[ $(tmux_ display -p -t q '#{cursor_flag}') == 1 ]] || fail "cursor left hidden"
  if screen_text | grep -qF "Vol Label="; then fail "program's screen still shown after the end"; fi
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

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
