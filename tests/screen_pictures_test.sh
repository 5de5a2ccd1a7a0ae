#!/usr/bin/env bash
# The README's pictures still show the program as it is: the pictures are
# drawn again from a real run (tools/screen_pictures.sh) and compared, cell
# for cell and colour for colour, with the committed docs/*.svg. The free
# space of the disk ("Bytes on Vol=") is the one figure left out.
# After a change to the screens, `make pictures` draws them anew.
#
# Usage: screen_pictures_test.sh path/to/quirval
# Exit status: 0 passed, 1 failed, 77 skipped (no tmux or python3).
set -u
binary=${1:?usage: screen_pictures_test.sh path/to/quirval}
root=$(cd "$(dirname "$0")/.." && pwd)
drawn=$(mktemp -d)
trap 'rm -rf "$drawn"' EXIT
# The copy screen is caught while one large file is copied; on a machine
# fast enough to finish that copy before the screen is read, the run is
# made again (twice at most).
for attempt in 1 2 3; do
  "$root/tools/screen_pictures.sh" "$binary" "$drawn" > "$drawn/run.log" 2>&1
  status=$?
  ((status == 0)) && break
  cat "$drawn/run.log"
  ((status == 77)) && exit 77
  grep -q "copy of the second file was not seen\|copy ended before" "$drawn/run.log" || exit 1
  echo "attempt $attempt missed the copy screen"
done
((status == 0)) || exit 1
normalise() { sed 's/Bytes on Vol= *[0-9]*/Bytes on Vol= N/' "$1"; }
failures=0
for picture in listing copy; do
  if ! diff <(normalise "$root/docs/$picture.svg") <(normalise "$drawn/$picture.svg") > "$drawn/$picture.diff"; then
    echo "FAIL: docs/$picture.svg no longer matches the program's screen (make pictures draws it anew):"
    head -20 "$drawn/$picture.diff"
    failures=$((failures + 1))
  fi
done
((failures == 0)) || exit 1
echo "all checks passed"
