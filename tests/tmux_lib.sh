# Shared by the tests that run Quirval in a real terminal: a private tmux
# server with one detached pane "q" of 80 x 25, reading that pane's text and
# attributes, starting the program in it and ending it again.
#
# A test sources this file and calls tmux_test_begin "$@" first. That sets
#   binary    absolute path of the program (the test's first argument)
#   work      a temporary directory, removed with the tmux server at exit
#   failures  the number of failed checks so far (fail adds one)
# and ends the test with status 77 (skipped) when tmux is not installed.
# tmux_test_end reports and exits 0 when nothing failed, 1 otherwise.

tmux_test_begin() {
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
  runs=0
  socket="quirval-test-$$-$runs"
  work=$(mktemp -d)
  failures=0
  trap cleanup EXIT
}

tmux_test_end() {
  if ((failures > 0)); then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all checks passed"
  exit 0
}

# The private server: -f /dev/null keeps the user's configuration (and its
# mouse option) out.
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2> /dev/null
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
  rm -rf "$work"
}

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

# Waits up to $4 tenths of a second for row $1 to read $3 from column $2.
wait_for_at() {
  local row=$1 column=$2 wanted=$3 tries=0
  while ((tries < $4)); do
    [[ $(text_at "$row" "$column" ${#wanted}) == "$wanted" ]] && return 0
    sleep 0.1
    tries=$((tries + 1))
  done
  return 1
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

# ---------------------------------------------------------------- files

# The 40-byte brand block of owner text $1 whose check byte covers the
# password $2: the marker, the 30 text characters (blank-padded) each raised
# by the scramble base a run starts with, and the byte sum of text and
# password modulo 256.
brand_block() {
  local text password=$2 base=42 sum=0 i code bytes=""
  printf -v text '%-30.30s' "$1"
  for ((i = 0; i < 30; i++)); do
    printf -v code '%d' "'${text:i:1}"
    sum=$((sum + code))
    bytes+=$(printf '\\x%02x' $(((code + base) & 255)))
  done
  for ((i = 0; i < ${#password}; i++)); do
    printf -v code '%d' "'${password:i:1}"
    sum=$((sum + code))
  done
  bytes+=$(printf '\\x%02x' $((sum & 255)))
  printf '%s' '<@%^&*!#>'
  printf "$bytes"
}

# ---------------------------------------------------------------- the program

# Starts the program in directory $1 with the environment words $2 (for
# env, e.g. "NO_COLOR=1" or "-u NO_COLOR") and the arguments $3 (if any)
# in a fresh pane. The pane runs a
# small shell that notes the terminal settings around the program and then
# stays, so the screen can be read afterwards. PANE_ROWS sets the pane's
# height (25 unless set); PANE_WRAPPER, when set, is a command the pane runs
# the shell under (a multiplexer inside the pane).
start_program() {
  local directory=$1 environment=$2 arguments=${3:-} size rows=${PANE_ROWS:-25}
  # Each start gets a server of its own: a server still shutting down must
  # not meet the next one on the same socket.
  tmux_ kill-server 2> /dev/null
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
  runs=$((runs + 1))
  socket="quirval-test-$$-$runs"
  rm -f "$work"/stty.before "$work"/stty.after "$work"/status
  cat > "$work/pane.sh" << EOF
cd "$directory"
ulimit -c 0
stty -g > "$work/stty.before"
env $environment TERM=screen-256color QUIRVAL_MOUSE=1 "$binary" $arguments
status=\$?
# The settings first: a test that sees the status reads them at once.
stty -g > "$work/stty.after"
echo \$status > "$work/status.tmp" && mv "$work/status.tmp" "$work/status"
exec sleep 600
EOF
  tmux_ new-session -d -s q -x 80 -y "$rows" "${PANE_WRAPPER:-} bash $work/pane.sh"
  size=$(tmux_ display -p -t q '#{pane_width}x#{pane_height}')
  [[ $size == "80x$rows" ]] || fail "pane is $size, not 80x$rows"
}

# The start-up panel waits for a key; then the title bar and the listing.
# Returns 1 (the screen shown) when the main screen does not come.
open_main_screen() {
  wait_for_text "Press any key" 100 || fail "no start-up panel"
  tmux_ send-keys -t q Space
  wait_for_text "Vol Label=" 100 || {
    fail "no title bar on the screen"
    screen_text
    return 1
  }
  sleep 0.3 # let the rest of the screen arrive
  [[ $(tmux_ display -p -t q '#{alternate_on}') == 1 ]] || fail "program is not on the alternate screen"
}

# Ends the program: Esc, and Y when it asks to be sure. Returns 1 (the
# screen shown) when it does not end.
end_program() {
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
    return 1
  fi
  sleep 0.2
}

# After the end: status $1 (0 unless given) and the terminal as it was
# before the program.
check_terminal_given_back() {
  local status=${1:-0}
  [[ $(cat "$work/status") == "$status" ]] || fail "exit status $(cat "$work/status"), expected $status"
  cmp -s "$work/stty.before" "$work/stty.after" ||
    fail "stty settings changed: $(cat "$work/stty.before") -> $(cat "$work/stty.after")"
  [[ $(tmux_ display -p -t q '#{alternate_on}') == 0 ]] || fail "alternate screen still on"
  [[ $(tmux_ display -p -t q '#{mouse_any_flag}') == 0 ]] || fail "mouse reporting still on"
  [[ $(tmux_ display -p -t q '#{cursor_flag}') == 1 ]] || fail "cursor left hidden"
  if screen_text | grep -qF "Vol Label="; then fail "program's screen still shown after the end"; fi
}
