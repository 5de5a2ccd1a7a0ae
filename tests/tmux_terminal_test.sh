#!/usr/bin/env bash
# Quirval in terminals as people have them (detached tmux panes):
# - 80 x 24: the listing and the help page show all their texts, one row
#   without text left out; a click on a legend word below that row works;
# - a pane made smaller than 80 x 24 shows the notice with both sizes, and
#   Esc, Y there ends the program with status 0 and the terminal as before;
# - NO_COLOR set but empty draws in colour; LANG=C sends no byte above ASCII;
# - a wheel notch moves the bar three rows;
# - inside GNU screen (mouse on) and tmux with escape-time 500, which hold a
#   lone Esc back and send it with the next key: Esc, then Y 0.2 s later,
#   ends the program; in that tmux Esc alone opens the exit question.
#
# Usage: tmux_terminal_test.sh path/to/quirval
# Exit status: 0 passed, 1 failed, 77 skipped (no tmux).
set -u

source "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"
tmux_test_begin "$@"

drive=$work/drive
mkdir -p "$drive"
for i in $(seq 10 29); do echo "file $i" > "$drive/F$i.TXT"; done

alert_attr="15/1/0|7/1/1"

# Waits for the program's status; false after ten seconds.
wait_for_end() {
  local tries=0
  while [[ ! -s $work/status ]] && ((tries < 100)); do
    sleep 0.1
    tries=$((tries + 1))
  done
  [[ -s $work/status ]]
}

expect_text() {
  screen_text | grep -qF -- "$1" || fail "$2: '$1' not on the screen"
}

echo "== 80 x 24: the listing and the help page"
PANE_ROWS=24 start_program "$drive" ""
if open_main_screen; then
  for text in "Total Files Found = 20" "Bytes on Vol=" "Bytes Tagged=" "C:\\" "Brand Information" \
    "F10.TXT" "F20.TXT" "F1=UNselect" "Esc=exit Help" "Password F9=file"; do
    expect_text "$text" "listing at 80 x 24"
  done
  # Rows 8 to 18 are the list: its first and last file on terminal rows 8 and 18.
  wait_for_at 8 2 "F10.TXT" 30 || fail "80 x 24: first file not on row 8"
  wait_for_at 18 2 "F20.TXT" 30 || fail "80 x 24: eleventh file not on row 18"
  # The legend's second row is terminal row 21 (page row 22): click "Help".
  legend=$(screen_text | sed -n 21p)
  prefix=${legend%%Help*}
  column=$((${#prefix} + 1))
  tmux_ send-keys -t q -l $'\e[<0;'"$column"$';21M\e[<0;'"$column"$';21m'
  wait_for_text "H   = This display." 30 || fail "80 x 24: a click on Help does not open the help page"
  for text in "F1  = Unselect all tagged items." "R   = Turns recurse searching" "Esc = Exit program." \
    "F1=UNselect" "Password F9=file"; do
    expect_text "$text" "help at 80 x 24"
  done
  # The help's other pages (more keys, the input devices), then the listing.
  tmux_ send-keys -t q Space
  wait_for_text "Q   = Quickly re-read current directory." 30 || fail "80 x 24: no second help page"
  expect_text "F   = re-Fresh display removing deleted files" "help page 2 at 80 x 24"
  tmux_ send-keys -t q Space
  wait_for_text "Mouse driver detected:" 30 || fail "80 x 24: no third help page"
  expect_text "Ctrl key        = Turbo Enter key" "help page 3 at 80 x 24"
  tmux_ send-keys -t q Space
  wait_for_text "Total Files Found" 30 || fail "80 x 24: no listing after the help pages"
  end_program && check_terminal_given_back
fi

echo "== smaller than 80 x 24: the notice, Esc, Y"
start_program "$drive" ""
if open_main_screen; then
  tmux_ resize-window -t q -x 60 -y 20
  wait_for_text "needs a terminal of at least 80 x 24" 50 || fail "no notice below 80 x 24"
  expect_text "This one is 60 x 20." "notice"
  tmux_ send-keys -t q Escape
  wait_for_text "Leave Quirval (Y/N)?" 50 || fail "Esc at the notice does not ask"
  tmux_ send-keys -t q Y
  wait_for_end || fail "Esc, Y at the notice does not end the program"
  tmux_ resize-window -t q -x 80 -y 25
  [[ -s $work/status ]] && check_terminal_given_back
fi

echo "== NO_COLOR set but empty: colour"
start_program "$drive" "NO_COLOR="
if open_main_screen; then
  expect_attrs 8 2 79 "$alert_attr" "NO_COLOR= (empty): the bar"
  end_program && check_terminal_given_back
fi

echo "== LANG=C: no UTF-8 bytes"
start_program "$drive" "LC_ALL=C LANG=C"
tmux_ pipe-pane -o -t q "cat > '$work/output.bin'"
if open_main_screen; then
  expect_text "Total Files Found = 20" "LANG=C"
  end_program && check_terminal_given_back
  tmux_ pipe-pane -t q
  if LC_ALL=C grep -q $'[\x80-\xff]' "$work/output.bin"; then
    fail "LANG=C: bytes above ASCII were sent"
  fi
  [[ -s $work/output.bin ]] || fail "LANG=C: nothing recorded"
fi

echo "== a wheel notch moves the bar three rows"
start_program "$drive" ""
if open_main_screen; then
  tmux_ send-keys -t q -l $'\e[<65;40;10M'
  wait_for_at 3 38 "4 " 30 || fail "wheel down: File= reads '$(text_at 3 38 6)', expected 4"
  tmux_ send-keys -t q -l $'\e[<64;40;10M'
  wait_for_at 3 38 "1 " 30 || fail "wheel up: File= reads '$(text_at 3 38 6)', expected 1"
  end_program && check_terminal_given_back
fi

# Esc, then Y 0.2 s later, typed into a multiplexer that runs the program.
esc_then_y_ends() {
  local name=$1
  if ! wait_for_text "Press any key" 100; then
    fail "$name: no start-up panel"
    screen_text
    return
  fi
  tmux_ send-keys -t q Space
  wait_for_text "Vol Label=" 100 || fail "$name: no listing"
  tmux_ send-keys -t q Escape
  sleep 0.2 # the point: Y within the multiplexer's Esc time
  tmux_ send-keys -t q Y
  wait_for_end || {
    fail "$name: Esc, Y 0.2 s apart does not end the program"
    screen_text
    return
  }
  [[ $(cat "$work/status") == 0 ]] || fail "$name: exit status $(cat "$work/status")"
  cmp -s "$work/stty.before" "$work/stty.after" || fail "$name: stty settings changed"
}

echo "== tmux with escape-time 500 inside the pane"
printf 'set -g escape-time 500\nset -g mouse on\n' > "$work/inner.conf"
PANE_WRAPPER="tmux -L quirval-inner-$$ -f $work/inner.conf new-session" start_program "$drive" ""
esc_then_y_ends "tmux, escape-time 500"
tmux -L "quirval-inner-$$" kill-server 2> /dev/null
PANE_WRAPPER="tmux -L quirval-inner-$$ -f $work/inner.conf new-session" start_program "$drive" ""
if wait_for_text "Press any key" 100; then
  tmux_ send-keys -t q Space
  wait_for_text "Vol Label=" 100 || fail "tmux, escape-time 500: no listing"
  tmux_ send-keys -t q Escape
  wait_for_text "exit QUIRVAL (Y/N)" 50 || fail "tmux, escape-time 500: Esc alone does not ask"
  tmux_ send-keys -t q Y
  wait_for_end || fail "tmux, escape-time 500: Y does not end the program"
fi
tmux -L "quirval-inner-$$" kill-server 2> /dev/null

echo "== GNU screen with the mouse on"
if command -v screen > /dev/null; then
  printf 'mousetrack on\nstartup_message off\n' > "$work/screenrc"
  PANE_WRAPPER="screen -c $work/screenrc" start_program "$drive" ""
  esc_then_y_ends "GNU screen"
else
  echo "SKIP: GNU screen is not installed"
fi
tmux_test_end
