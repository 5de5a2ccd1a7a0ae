#!/usr/bin/env bash
# The quirval man page names every numbered message the program can show
# (OCLOG nnn), every message a file command shows on the message line and
# every error number the listing explains under key L.
set -u
top=${1:?usage: man_errors_test.sh SOURCE_DIR}
page=$top/man/quirval.1
src=$top/src
failed=0
missing() { echo "man/quirval.1 does not name $1 (shown by $2)"; failed=1; }

programs=$(find "$src" -name '*.cpp' ! -name '*_test.cpp' ! -path '*/qvbrand/*' ! -path '*/testing/*')

# Numbered messages.
while read -r number; do
  grep -q "OCLOG $number\|\b$number\b" "$page" || missing "OCLOG $number" "$(grep -l "OCLOG $number" $programs | head -1)"
done < <(grep -ho 'OCLOG [0-9][0-9][0-9]' $programs | cut -d' ' -f2 | sort -u)

# What B, U and A say of a file they leave alone, and the other texts of
# the message line.
while IFS= read -r text; do
  grep -qF -- "$text" "$page" || missing "\"$text\"" "the listing"
done < <(grep -ho 'constexpr const char\* k[A-Za-z]* = " [^"]*"' "$src/browser/brand_commands.cpp" "$src/browser/browser.h" |
           sed 's/.*= " \(.*\)"/\1/'
         printf '%s\n' "Disk FULL!" "Removing Temp file!" "List FULL!" "Tree FULL!" "No such directory")

# The error numbers key L explains: 499 to 504 and 256 + every DOS error.
while read -r number; do
  grep -qw -- "$number" "$page" || missing "error $number" "src/browser/last_error.cpp"
done < <(
  sed -n '/std::string ErrorNumberMeaning/,/^}/p' "$src/browser/last_error.cpp" | grep -o 'case [0-9]*' | cut -d' ' -f2
  sed -n '/const char\* DosMeaning/,/^}/p' "$src/browser/last_error.cpp" | grep -o 'case [0-9]*' |
    cut -d' ' -f2 | while read -r n; do echo $((256 + n)); done)

[[ $failed == 0 ]] && echo "man/quirval.1 names every message and error number"
exit $failed
