#!/usr/bin/env bash
# Signals sent to Quirval in a real terminal (a detached tmux pane):
# - every signal that ends a process by default gives the terminal back
#   first: the terminal settings (stty -g) as before, the normal screen,
#   mouse reporting off; the program ends by that signal;
# - a stop (SIGTSTP) where the process group is orphaned (the pane runs the
#   program as its own command, so nobody could continue it): the program
#   does not stop and keeps its screen, and goes on working.
#
# Usage: tmux_signal_test.sh path/to/quirval
# Exit status: 0 passed, 1 failed, 77 skipped (no tmux).
set -u

source "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"
tmux_test_begin "$@"

mkdir -p "$work/drive"
echo "one" > "$work/drive/ONE.TXT"

# The program's process: the only child of the pane's shell.
program_pid() { pgrep -P "$(tmux_ display -p -t q '#{pane_pid}')" | head -n 1; }

# Waits up to 10 seconds for the pane's shell to note the program's status.
wait_for_end() {
  local tries=0
  while [[ ! -s $work/status ]] && ((tries < 100)); do
    sleep 0.1
    tries=$((tries + 1))
  done
  [[ -s $work/status ]]
}

# Signal name | number as the shell reports the death (128 + number).
# XFSZ is ignored: a write past the file-size limit fails and is undone.
signals=(USR1 USR2 ALRM PIPE XCPU VTALRM PROF IO PWR STKFLT RTMIN RTMIN+7 RTMAX-1 RTMAX)

for name in "${signals[@]}"; do
  echo "== SIG$name"
  start_program "$work/drive" ""
  open_main_screen || continue
  pid=$(program_pid)
  number=$(kill -l "$name")
  kill -s "$name" "$pid"
  if ! wait_for_end; then
    fail "SIG$name: the program did not end"
    continue
  fi
  check_terminal_given_back $((128 + number))
done

echo "== SIGTSTP with the process group orphaned"
start_program "$work/drive" ""
if open_main_screen; then
  kill -s TSTP "$(program_pid)"
  # The program goes on: T switches the date column to the time.
  tmux_ send-keys -t q t
  wait_for_at 7 33 "Time" 50 || fail "SIGTSTP: the program does not answer keys"
  [[ $(tmux_ display -p -t q '#{alternate_on}') == 1 ]] || fail "SIGTSTP: the screen was given up"
  [[ $(tmux_ display -p -t q '#{mouse_any_flag}') == 1 ]] || fail "SIGTSTP: mouse reporting was turned off"
  [[ -s $work/status ]] && fail "SIGTSTP: the program ended"
  end_program && check_terminal_given_back
fi
tmux_test_end
