#!/usr/bin/env bash
# What the whole program costs in a real terminal (a tmux pane of 80 x 25),
# counted by the kernel, not by the program:
#   - peak memory (VmHWM) once the listing of 100, 2000 and 4000 files is on
#     the screen, without and with "/E";
#   - system calls (strace -c) and CPU time (/proc/PID/schedstat) per entry
#     of a recursive re-scan (Q) of 200 directories x 20 files, a third of
#     them .EXE, beside `ls -lR` over the same tree. The scan runs with "/X"
#     so that the listing (the .EXE files) fits the file array and the whole
#     tree is read: every entry is still looked at and every candidate read;
#   - peak memory and re-scan time of /S over a chain of 2,040 nested
#     directories, deeper than a host path reaches.
# Figures are medians of ROUNDS runs (default 5); PARTS="memory scan"
# chooses what is measured.
#
# Usage: program_bench.sh path/to/quirval
# Exit status: 0 measured, 1 failed, 77 skipped (no tmux or no strace).
set -u

source "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"
tmux_test_begin "$@"
rounds=${ROUNDS:-5}
have_strace=1
command -v strace > /dev/null || have_strace=0

# ---------------------------------------------------------------- the files

brand_block() {
  local text base=42 i code bytes=""
  printf -v text '%-30.30s' "$1"
  for ((i = 0; i < 30; i++)); do
    printf -v code '%d' "'${text:i:1}"
    bytes+=$(printf '\\x%02x' $(((code + base) & 255)))
  done
  printf '%s' '<@%^&*!#>'
  printf "$bytes\\x00"
}

# Directory $1 with $2 files of 300 bytes: every third one .EXE, every other
# of those branded.
fill_directory() {
  local dir=$1 count=$2 i
  mkdir -p "$dir"
  head -c 300 /dev/zero | tr '\0' 'q' > "$work/plain"
  { cat "$work/plain"; brand_block "Bench Ltd."; } > "$work/branded"
  for ((i = 0; i < count; i++)); do
    if ((i % 3 != 0)); then
      cp "$work/plain" "$dir/file$i.txt"
    elif ((i / 3 % 2 == 0)); then
      cp "$work/branded" "$dir/file$i.exe"
    else
      cp "$work/plain" "$dir/file$i.exe"
    fi
  done
}

tree_files=0
tree_dirs=0
tree_candidates=0
make_tree() {
  local top sub
  for ((top = 0; top < 20; top++)); do
    fill_directory "$work/tree/dir$top" 20
    tree_dirs=$((tree_dirs + 1))
    for ((sub = 0; sub < 9; sub++)); do
      fill_directory "$work/tree/dir$top/sub$sub" 20
      tree_dirs=$((tree_dirs + 1))
    done
  done
  tree_files=$(find "$work/tree" -type f | wc -l)
  tree_candidates=$(find "$work/tree" -type f -name '*.exe' | wc -l)
}

# ---------------------------------------------------------------- the program

pid=""
# Starts the program in directory $1 with the arguments $2 and waits for
# its listing (the current-file counter of the browser).
start_listing() {
  local directory=$1 arguments=$2
  tmux_ kill-server 2> /dev/null
  runs=$((runs + 1))
  socket="quirval-bench-$$-$runs"
  tmux_ new-session -d -s q -x 80 -y 25 \
    "cd '$directory' && exec env TERM=screen-256color QUIRVAL_MOUSE=0 '$binary' $arguments"
  pid=$(tmux_ display -p -t q '#{pane_pid}')
  wait_for_text "Press any key" 100 || { fail "no start-up panel in $directory"; return 1; }
  tmux_ send-keys -t q Space
  wait_for_at 3 32 "File= 1 " 600 || { fail "no listing of $directory"; screen_text; return 1; }
}

stop_program() { tmux_ kill-server 2> /dev/null; }

# The figure in kB after the name $1 in /proc/PID/status.
status_kb() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$pid/status"; }
cpu_ns() { awk '{ print $1 }' "/proc/$pid/schedstat"; }

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# End, then Q: the list is read again and the cursor comes back to file 1.
rescan() {
  tmux_ send-keys -t q End
  wait_while_at 3 32 "File= 1 " 100 || fail "End did not move the cursor"
  "$@" &
  local helper=$!
  [[ $1 == strace ]] && { wait_for_file "$work/strace.err" attached 50 || fail "strace did not attach"; }
  [[ $1 == perf ]] && sleep 0.5  # perf says nothing when it is ready
  local before
  before=$(cpu_ns)
  tmux_ send-keys -t q q
  wait_for_at 3 32 "File= 1 " 600 || fail "no listing after the re-scan"
  echo $(($(cpu_ns) - before)) > "$work/cpu"
  kill -INT $helper 2> /dev/null
  wait $helper 2> /dev/null
}

# Waits up to $4 tenths of a second until row $1 no longer reads $3 at $2.
wait_while_at() {
  local tries=0
  while ((tries < $4)); do
    [[ $(text_at "$1" "$2" ${#3}) != "$3" ]] && return 0
    sleep 0.1
    tries=$((tries + 1))
  done
  return 1
}

wait_for_file() {
  local tries=0
  while ((tries < $3)); do
    grep -q "$2" "$1" 2> /dev/null && return 0
    sleep 0.1
    tries=$((tries + 1))
  done
  return 1
}

# ---------------------------------------------------------------- measuring

# nnn (when installed) in directory $1, until its first file is on the screen.
start_nnn() {
  tmux_ kill-server 2> /dev/null
  runs=$((runs + 1))
  socket="quirval-bench-$$-$runs"
  tmux_ new-session -d -s q -x 80 -y 25 "cd '$1' && exec env TERM=screen-256color nnn"
  pid=$(tmux_ display -p -t q '#{pane_pid}')
  wait_for_text "file0.exe" 600 || { fail "no nnn listing of $1"; return 1; }
}

# The CPU time (ms) the program has used since it started.
cpu_ms() { awk '{ printf "%.1f", $1 / 1e6 }' "/proc/$pid/schedstat"; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

measure_memory() {
  local files arguments round figures cpu
  declare -A peak start_cpu
  echo "Peak memory (VmHWM) with the listing on the screen, median of $rounds runs:"
  printf '  %-7s %12s %12s\n' files "no /E" "/E"
  for files in 100 2000 4000; do
    fill_directory "$work/flat$files" "$files"
    local line
    line=$(printf '  %-7s' "$files")
    for arguments in "" "/E"; do
      figures="" cpu=""
      for ((round = 0; round < rounds; round++)); do
        start_listing "$work/flat$files" "$arguments" || break
        figures+="$(status_kb VmHWM)"$'\n'
        cpu+="$(cpu_ms)"$'\n'
        stop_program
      done
      peak[$files$arguments]=$(printf '%s' "$figures" | median)
      start_cpu[$files$arguments]=$(printf '%s' "$cpu" | median)
      line+=$(printf ' %9s kB' "${peak[$files$arguments]}")
    done
    echo "$line"
  done
  echo "  CPU from the start to the listing of 4000 files: ${start_cpu[4000]} ms, with /E ${start_cpu[4000/E]} ms"
  if ! command -v nnn > /dev/null; then
    echo "  nnn is not installed: no peer figures"
    return
  fi
  figures="" cpu=""
  for ((round = 0; round < rounds; round++)); do
    start_nnn "$work/flat4000" || break
    figures+="$(status_kb VmHWM)"$'\n'
    cpu+="$(cpu_ms)"$'\n'
    stop_program
  done
  local nnn_peak nnn_cpu
  nnn_peak=$(printf '%s' "$figures" | median)
  nnn_cpu=$(printf '%s' "$cpu" | median)
  echo "  nnn in the same directory: peak $nnn_peak kB, CPU to its listing $nnn_cpu ms"
  for arguments in "" "/E"; do
    table_row "Peak memory, 4,000 files ${arguments:-without /E} (kB)" "${peak[4000$arguments]}" "nnn $nnn_peak" \
      "$(ratio "${peak[4000$arguments]}" "$nnn_peak")" "<= 1.15"
  done
  table_row "CPU from the start to the listing, 4,000 files /E (ms)" "${start_cpu[4000/E]}" "nnn $nnn_cpu" \
    "$(ratio "${start_cpu[4000/E]}" "$nnn_cpu")" "<= 1.3"
}

# Calls counted by strace -c in file $1: the total, and the named kinds.
strace_total() { awk '$NF == "total" { print $4 }' "$1"; }

# Calls of a full trace (strace -f -o) in file $1, by kind, most first: a
# summary (strace -c) leaves out calls strace has no name for, such as
# getxattrat on an strace older than the kernel.
trace_kinds() {
  awk 'match($0, /^[0-9]+ +[a-z_0-9]+\(/) {
         name = substr($0, RSTART, RLENGTH - 1); sub(/^[0-9]+ +/, "", name)
         if (name == "syscall_0x1d0") name = "getxattrat"
         count[name]++
       }
       END { for (name in count) print count[name], name }' "$1" | sort -rn
}

measure_scan() {
  make_tree
  local entries=$((tree_files + tree_dirs)) others round cpu="" ls_cpu="" calls ls_calls aim
  others=$((entries - tree_candidates))
  echo
  echo "Recursive scan of $tree_dirs directories, $tree_files files ($tree_candidates .EXE): $entries entries"

  start_listing "$work/tree" "/S /X" || return
  for ((round = 0; round < rounds; round++)); do
    rescan sleep 0
    cpu+="$(cat "$work/cpu")"$'\n'
  done
  if ((have_strace)); then
    rm -f "$work/strace.err"
    rescan strace -f -p "$pid" -o "$work/strace.out" 2> "$work/strace.err"
    sleep 0.3
    calls=$(trace_kinds "$work/strace.out" | awk '{ total += $1 } END { print total + 0 }')
  fi
  # strace slows every call down, so the calls made by the clock (polls of
  # the terminal, screen frames) come out too many; the kernel's own count
  # of system calls, where perf may read it, does not slow the program.
  if perf stat -e raw_syscalls:sys_enter -o /dev/null true 2> /dev/null; then
    rm -f "$work/strace.err"
    rescan perf stat -e raw_syscalls:sys_enter -x , -p "$pid" -o "$work/perf.out"
    perf_calls=$(awk -F, '/raw_syscalls/ { print $1 }' "$work/perf.out")
  fi
  stop_program

  local TIMEFORMAT='%3U %3S'
  for ((round = 0; round < rounds; round++)); do
    ls_cpu+="$( { time ls -lR "$work/tree" > /dev/null; } 2>&1 | awk '{ printf "%d", ($1 + $2) * 1e9 }')"$'\n'
  done
  if ((have_strace)); then
    strace -c -f -o "$work/ls.out" ls -lR "$work/tree" > /dev/null
    ls_calls=$(strace_total "$work/ls.out")
  fi

  local program_ns ls_ns
  program_ns=$(printf '%s' "$cpu" | median)
  ls_ns=$(printf '%s' "$ls_cpu" | median)
  awk -v p="$program_ns" -v l="$ls_ns" -v n="$entries" 'BEGIN {
    printf "  CPU per entry: Quirval %.2f us, ls -lR %.2f us, ratio %.2f (aim at most 1.5)\n",
           p / n / 1000, l / n / 1000, (l > 0 ? p / l : 0) }'
  if ((have_strace)); then
    aim=$(awk -v c="$tree_candidates" -v o="$others" 'BEGIN { printf "%d", 5.2 * c + 2.2 * o }')
    awk -v q="$calls" -v l="$ls_calls" -v n="$entries" -v aim="$aim" 'BEGIN {
      printf "  system calls: Quirval %d (%.2f per entry), ls -lR %d (%.2f per entry), aim at most %d (%.2f per entry)\n",
             q, q / n, l, l / n, aim, aim / n }'
    [[ -n ${perf_calls:-} ]] && awk -v q="$perf_calls" -v n="$entries" 'BEGIN {
      printf "  system calls counted by the kernel (perf, program not slowed): %d (%.2f per entry)\n", q, q / n }'
    echo "  Quirval's calls during the re-scan (strace), by kind:"
    trace_kinds "$work/strace.out" | awk '{ printf "    %-16s %s\n", $2, $1 }' | head -12
  else
    echo "  system calls: strace is not installed"
  fi
}

# A row of the ratio table `make bench` prints (QUIRVAL_BENCH_TABLE).
table_row() {
  [[ -n ${QUIRVAL_BENCH_TABLE:-} ]] && printf '%s\t%s\t%s\t%s\t%s\n' "$@" >> "$QUIRVAL_BENCH_TABLE"
  return 0
}

# A chain of $2 nested directories "d" in directory $1 (deeper than a host
# path reaches; made one name deep, as an ordinary user makes it), with two
# files at its top and one at its bottom.
make_chain() {
  python3 - "$1" "$2" << 'END'
import os, sys
top, depth = sys.argv[1], int(sys.argv[2])
os.makedirs(top, exist_ok=True)
def put(name, fd):
    os.close(os.open(name, os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd))
fd = os.open(top, os.O_RDONLY)
put("top1.txt", fd)
put("top2.txt", fd)
for _ in range(depth):
    os.mkdir("d", dir_fd=fd)
    inner = os.open("d", os.O_RDONLY, dir_fd=fd)
    os.close(fd)
    fd = inner
put("end.txt", fd)
END
}

# /S over a chain of 2,040 nested directories: the peak memory once it is
# listed, beside the program's own over 100 files (what it takes anyway),
# and the time of a re-scan (Q), beside find over the same chain.
measure_deep() {
  local depth=2040 round peaks="" floors="" times="" start finish
  echo
  echo "/S over a chain of $depth nested directories, median of $rounds runs:"
  make_chain "$work/deep" "$depth" || { fail "no chain of $depth directories"; return; }
  fill_directory "$work/flat100" 100
  for ((round = 0; round < rounds; round++)); do
    start_listing "$work/flat100" "" || break
    floors+="$(status_kb VmHWM)"$'\n'
    stop_program
    start_listing "$work/deep" "/S" || break
    peaks+="$(status_kb VmHWM)"$'\n'
    tmux_ send-keys -t q End
    wait_while_at 3 32 "File= 1 " 100 || fail "End did not move the cursor"
    start=$(date +%s%N)
    tmux_ send-keys -t q q
    wait_for_at 3 32 "File= 1 " 600 || fail "no listing after the re-scan of the chain"
    finish=$(date +%s%N)
    times+="$(awk -v a="$start" -v b="$finish" 'BEGIN { printf "%.2f", (b - a) / 1e9 }')"$'\n'
    stop_program
  done
  local peak floor seconds find_seconds
  peak=$(printf '%s' "$peaks" | median)
  floor=$(printf '%s' "$floors" | median)
  seconds=$(printf '%s' "$times" | median)
  local TIMEFORMAT='%3R'
  find_seconds=$( { time find "$work/deep" > /dev/null; } 2>&1)
  echo "  peak memory $peak kB (100 files: $floor kB); re-scan $seconds s (find: $find_seconds s; screen polled every 0.1 s)"
  table_row "Peak memory, /S over 2,040 nested directories (kB)" "$peak" "100 files $floor" \
    "$(ratio "$peak" "$floor")" "< 20,480 kB"
  table_row "Re-scan, /S over 2,040 nested directories (s)" "$seconds" "find $find_seconds" \
    "$(ratio "$seconds" "$find_seconds")" "< 2 s"
}

# $1 files of 2 KB, named app$i.exe, in directory $2.
make_programs() {
  mkdir -p "$2"
  head -c 2048 /dev/zero | tr '\0' 'p' > "$work/program"
  (cd "$2" && for ((i = 0; i < $1; i++)); do cp "$work/program" "app$i.exe"; done)
}

# qvbrand brand, then unbrand, of every file of a directory of 1,000 and of
# 10,000 files (the time of the unbrand beside a truncate-and-touch loop over
# the same files, the floor of what it has to do), and the system calls of
# B per file: strace -c of qvbrand brand over 1,500 files less over 500.
measure_writes() {
  local qvbrand n seconds floor
  qvbrand="$(dirname "$binary")/qvbrand"
  echo
  echo "qvbrand unbrand of a whole directory (seconds, beside truncate -s and touch -d of each file):"
  local TIMEFORMAT='%3R'
  for n in 1000 10000; do
    rm -rf "$work/unbrand"
    make_programs "$n" "$work/unbrand"
    "$qvbrand" brand --text "Bench Ltd." "$work/unbrand"/*.exe > /dev/null || fail "brand of $n files"
    seconds=$( { time "$qvbrand" unbrand "$work/unbrand"/*.exe > /dev/null; } 2>&1)
    "$qvbrand" brand --text "Bench Ltd." "$work/unbrand"/*.exe > /dev/null
    floor=$( { time python3 -c 'import os, sys
for f in sys.argv[1:]:
    os.truncate(f, 2048); os.utime(f, ns=(0, 10**18))' "$work/unbrand"/*.exe; } 2>&1)
    printf '  %6d files: %s s (floor %s s)\n' "$n" "$seconds" "$floor"
    table_row "qvbrand unbrand of $n files vs a truncate loop (s)" "$seconds" "$floor" \
      "$(awk -v a="$seconds" -v b="$floor" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')" "<= 3"
  done
  if ((have_strace)); then
    local calls=()
    for n in 500 1500; do
      rm -rf "$work/brand"
      make_programs "$n" "$work/brand"
      strace -c -f -o "$work/brand.out" "$qvbrand" brand --text "Bench Ltd." "$work/brand"/*.exe > /dev/null
      calls+=("$(strace_total "$work/brand.out")")
    done
    local per_file
    per_file=$(awk -v a="${calls[0]}" -v b="${calls[1]}" 'BEGIN { printf "%.1f", (b - a) / 1000 }')
    echo "  qvbrand brand, system calls per file (its checks of the file included): $per_file"
  fi
}

# ---------------------------------------------------------------- file commands

# $2 files of 4 KB, f$i.exe, in directory $1, with an empty out/ beside them;
# branded when $3 is given.
make_command_files() {
  rm -rf "$1"
  mkdir -p "$1/out"
  head -c 4096 /dev/zero | tr '\0' 'c' > "$work/four_kb"
  (cd "$1" && for ((i = 0; i < $2; i++)); do cp "$work/four_kb" "f$i.exe"; done)
  if [[ -n ${3:-} ]]; then
    "$(dirname "$binary")/qvbrand" brand --text "Bench Ltd." "$1"/*.exe > /dev/null ||
      fail "qvbrand brand in $1"
  fi
}

# Enter on every one of the $1 files of the listing: all are tagged.
tag_all() {
  local left=$1 batch keys
  while ((left > 0)); do
    batch=$((left < 200 ? left : 200))
    keys=()
    for ((i = 0; i < batch; i++)); do keys+=(Enter); done
    tmux_ send-keys -t q "${keys[@]}"
    left=$((left - batch))
  done
  wait_for_at 3 45 "Tagged=$1 " 600 || fail "not all $1 files tagged: $(text_at 3 45 12)"
}

now_ns() { date +%s%N; }
# Polls every 2 ms, up to a minute, until the command "$@" succeeds.
poll_until() {
  local tries=0
  until "$@"; do
    sleep 0.002
    tries=$((tries + 1))
    ((tries > 30000)) && return 1
  done
  return 0
}
entries_in() { local names=("$1"/*.exe); [[ -e ${names[0]} ]] && echo ${#names[@]} || echo 0; }
copied_all() { [[ $(entries_in "$1") == "$2" && $(text_at 3 45 9) == "Tagged=0 " ]]; }
moved_all() { [[ $(entries_in "$1") == 0 && $(text_at 3 45 9) == "Tagged=0 " ]] && copied_all "$2" "$3"; }
removed_all() { [[ $(entries_in "$1") == 0 && $(text_at 3 45 9) == "Tagged=0 " ]]; }

# The program's C or M of the $2 tagged files of $1 into $1/out, through the
# drive question and the tree; the seconds from the last Enter until every
# file is in place and the listing is back.
transfer_seconds() {
  local command=$1 files=$2 dir=$3 start
  tmux_ send-keys -t q "$command"
  wait_for_text "NEW Drive ID - [C]" 100 || { fail "no drive question after $command"; return 1; }
  tmux_ send-keys -t q Enter
  wait_for_at 5 3 "OUT" 100 || { fail "no tree after $command"; return 1; }
  tmux_ send-keys -t q Down
  wait_for_at 2 1 'C:\OUT ' 100 || { fail "tree: OUT not chosen"; return 1; }
  start=$(now_ns)
  tmux_ send-keys -t q Enter
  if [[ $command == c ]]; then
    poll_until copied_all "$dir/out" "$files" || fail "C of $files files did not finish"
  else
    poll_until moved_all "$dir" "$dir/out" "$files" || fail "M of $files files did not finish"
  fi
  awk -v a="$start" -v b="$(now_ns)" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'
}

delete_seconds() {
  local files=$1 dir=$2 start
  tmux_ send-keys -t q D
  wait_for_text "$files files continue (Y/N)" 100 || { fail "no delete question"; return 1; }
  start=$(now_ns)
  tmux_ send-keys -t q Y
  poll_until removed_all "$dir" || fail "D of $files files did not finish"
  awk -v a="$start" -v b="$(now_ns)" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'
}

unbranded_all() {
  [[ $(find "$2" -maxdepth 1 -name '*.exe' -size 4096c | wc -l) == "$1" && $(text_at 3 45 9) == "Tagged=0 " ]]
}
unbrand_seconds() {
  local files=$1 dir=$2 start
  start=$(now_ns)
  tmux_ send-keys -t q U
  poll_until unbranded_all "$files" "$dir" || fail "U of $files files did not finish"
  awk -v a="$start" -v b="$(now_ns)" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'
}

# The peers over the same files, in seconds.
peer_seconds() {
  local what=$1 dir=$2 TIMEFORMAT='%3R'
  case $what in
    C) { time cp -p "$dir"/*.exe "$dir/out/"; } 2>&1 ;;
    M) { time mv "$dir"/*.exe "$dir/out/"; } 2>&1 ;;
    D) { time rm "$dir"/*.exe; } 2>&1 ;;
    U) { time perl -MTime::HiRes=utime,stat -e \
      'for (@ARGV) { my @s = stat $_; truncate $_, 4096 or die; utime $s[8], $s[9], $_ }' "$dir"/*.exe; } 2>&1 ;;
  esac
}

# One command of the program over $2 files, then the peer over the same
# set made afresh; both in seconds, on one line.
command_round() {
  local what=$1 files=$2 dir=$work/commands ours peer
  make_command_files "$dir" "$files" "$([[ $what == U ]] && echo branded)"
  # The file array holds 2,000 records in conventional memory; a larger
  # listing takes expanded memory (/E).
  start_listing "$dir" "$( ((files > 2000)) && echo "/X /E" || echo "/X")" || return 1
  tag_all "$files"
  case $what in
    C) ours=$(transfer_seconds c "$files" "$dir") ;;
    M) ours=$(transfer_seconds m "$files" "$dir") ;;
    D) ours=$(delete_seconds "$files" "$dir") ;;
    U) ours=$(unbrand_seconds "$files" "$dir") ;;
  esac
  stop_program
  # No sync before either: on a file system mounted with discard a delete
  # after a sync waits for the discards, which the other side never does.
  make_command_files "$dir" "$files" "$([[ $what == U ]] && echo branded)"
  peer=$(peer_seconds "$what" "$dir")
  echo "$ours $peer"
}

# C, M, D and U of every file of a directory of 100, 1,000 and 3,000 files
# of 4 KB, tagged, timed from the key that starts the work until the last
# file is in place and the listing is back (the disk and then the screen
# are polled every 2 ms), beside cp -p, mv, rm and a truncate loop over the same files;
# rounds interleaved, medians.
measure_commands() {
  local what files round line ours peers
  echo
  echo "File commands on every file of a directory, seconds (median of $rounds interleaved rounds):"
  for files in ${COMMAND_FILES:-100 1000 3000}; do
    for what in C M D U; do
      ours="" peers=""
      for ((round = 0; round < rounds; round++)); do
        line=$(command_round "$what" "$files") || break
        ours+="${line% *}"$'\n'
        peers+="${line#* }"$'\n'
      done
      local mine theirs peer_name
      mine=$(printf '%s' "$ours" | median)
      theirs=$(printf '%s' "$peers" | median)
      case $what in C) peer_name="cp -p" ;; M) peer_name=mv ;; D) peer_name=rm ;; U) peer_name="truncate loop" ;; esac
      printf '  %s of %5d files: %s s, %s %s s, ratio %s\n' "$what" "$files" "$mine" "$peer_name" "$theirs" \
        "$(ratio "$mine" "$theirs")"
      local aim
      case $what in C | M) aim="<= 1.3" ;; D) aim="<= 1.2" ;; U) aim="<= 1.5" ;; esac
      table_row "$what of $files files of 4 KB vs $peer_name (s)" "$mine" "$peer_name $theirs" \
        "$(ratio "$mine" "$theirs")" "$aim"
    done
  done
}

for part in ${PARTS:-memory scan deep writes commands}; do "measure_$part"; done
tmux_test_end
