#!/usr/bin/env bash
# What a newcomer runs after make run: `make install PREFIX=<tmp>` from the
# tree installs both programs (stripped), both man pages (compressed,
# rendering without warnings), the copyright, the changelog and qvbrand's
# bash completion; where the user cannot write under the prefix it says so,
# and that PREFIX=~/.local installs for that user, before building or
# copying anything; a configure with BUILD_TESTING=OFF succeeds where GTest
# and Google Benchmark cannot be found; the Debian package holds the same
# files, its description reads as written, and lintian reports neither
# errors nor warnings on it.
#
# Usage: install_test.sh path/to/build
# Exit status: 0 passed, 1 failed, 77 skipped (no man, dpkg-deb or cpack).
set -u
build=${1:?usage: install_test.sh path/to/build}
build=$(cd "$build" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
for tool in man dpkg-deb cpack make readelf; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
installed=(bin/quirval bin/qvbrand share/man/man1/quirval.1.gz share/man/man1/qvbrand.1.gz
           share/doc/quirval/copyright share/doc/quirval/changelog.gz
           share/bash-completion/completions/qvbrand)

echo "== a configure without the tests needs no GTest"
# A find_package that looked for GTest or benchmark would fail on these.
cmake -S "$root" -B "$work/no-tests" -G Ninja -DBUILD_TESTING=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  > "$work/configure.log" 2>&1 || fail "configure with BUILD_TESTING=OFF: $(tail -5 "$work/configure.log")"
grep -qE "^(GTest|benchmark)_DIR" "$work/no-tests/CMakeCache.txt" &&
  fail "the configure without tests looked for GTest or benchmark"

# Its default target makes the installed documents (the programs are
# compiled by the test build already; a second compile here would only cost
# time).
cmake --build "$work/no-tests" --target installed_documents > "$work/documents.log" 2>&1 ||
  fail "the documents of a build without tests: $(tail -5 "$work/documents.log")"

echo "== make install PREFIX=..."
# The tree's Makefile, as a user runs it after make run, on the build at hand.
make -C "$root" install PREFIX="$work/prefix" RUN_BUILD="$build" JOBS=2 > "$work/install.log" 2>&1 ||
  fail "make install: $(tail -5 "$work/install.log")"
for file in "${installed[@]}"; do
  [[ -f $work/prefix/$file ]] || fail "$file was not installed"
done
[[ $("$work/prefix/bin/qvbrand" --version) == "qvbrand (Quirval "* ]] || fail "installed qvbrand --version"
[[ $("$work/prefix/bin/quirval" --version) == "Quirval "* ]] || fail "installed quirval --version"
# Stripped: neither a symbol table nor debugging sections are left.
for program in quirval qvbrand; do
  sections=$(readelf --section-headers --wide "$work/prefix/bin/$program" 2>&1)
  grep -qE "\.(symtab|debug_[a-z]+) " <<< "$sections" && fail "bin/$program is installed unstripped"
done

echo "== make install where the user cannot write"
# A plain user and a prefix owned by root: as root the check runs as nobody,
# otherwise the prefix is made read-only.
locked=$work/locked
mkdir -p "$locked"
chmod 755 "$work" "$locked"
as_user=()
if (($(id -u) == 0)); then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
else
  chmod 555 "$locked"
fi
for prefix in "$locked" "$locked/not/made/yet"; do
  "${as_user[@]}" make -C "$root" install PREFIX="$prefix" RUN_BUILD="$build" JOBS=2 > "$work/locked.log" 2>&1 &&
    fail "make install into $prefix succeeded for a user who cannot write there"
  grep -q "make install PREFIX=~/.local" "$work/locked.log" ||
    fail "make install into $prefix does not name PREFIX=~/.local: $(tail -5 "$work/locked.log")"
  grep -q "Permission denied" "$work/locked.log" && fail "make install into $prefix tried anyway: $(cat "$work/locked.log")"
  grep -q "^cmake" "$work/locked.log" && fail "make install into $prefix ran cmake first: $(cat "$work/locked.log")"
done
[[ -z $(ls -A "$locked") ]] || fail "something was installed into the locked prefix: $(ls -A "$locked")"
chmod 755 "$locked"

echo "== man -l"
for page in quirval qvbrand; do
  MANWIDTH=80 man --warnings -l "$work/prefix/share/man/man1/$page.1.gz" > "$work/$page.txt" 2> "$work/$page.err"
  [[ -s $work/$page.err ]] && fail "$page.1 warnings: $(cat "$work/$page.err")"
  grep -q "^NAME" "$work/$page.txt" || fail "$page.1 has no NAME section"
  grep -q "^EXIT STATUS" "$work/$page.txt" || fail "$page.1 has no EXIT STATUS section"
  grep -q "^ENVIRONMENT" "$work/$page.txt" || fail "$page.1 has no ENVIRONMENT section"
done
grep -q -- "--password-file" "$work/qvbrand.txt" || fail "qvbrand.1 does not name --password-file"
grep -q -- "--allow-signed" "$work/qvbrand.txt" || fail "qvbrand.1 does not name --allow-signed"

echo "== Debian package"
(cd "$build" && cpack -G DEB -B "$work/package" > "$work/cpack.log" 2>&1) || fail "cpack: $(tail -5 "$work/cpack.log")"
deb=$(ls "$work"/package/*.deb 2> /dev/null | head -1)
if [[ -n $deb ]]; then
  dpkg-deb -f "$deb" Package Depends > "$work/control.txt"
  grep -q "^Package: quirval" "$work/control.txt" || fail "package name: $(cat "$work/control.txt")"
  grep -q "libncursesw6\|libtinfo6" "$work/control.txt" || fail "no curses dependency: $(cat "$work/control.txt")"
  # The summary, then the text as written, each continuation line starting
  # with a space and a word.
  dpkg-deb -f "$deb" Description > "$work/description.txt"
  grep -q "^ *;" "$work/description.txt" && fail "description lines start with \";\": $(cat "$work/description.txt")"
  grep -q "^ Quirval is a full-screen" "$work/description.txt" ||
    fail "description does not start as written: $(cat "$work/description.txt")"
  (($(wc -l < "$work/description.txt") == 6)) || fail "description is not the summary and five lines: $(cat "$work/description.txt")"
  dpkg-deb -x "$deb" "$work/unpacked"
  [[ $("$work/unpacked/usr/bin/qvbrand" --version) == "qvbrand (Quirval "* ]] || fail "packaged qvbrand does not run"
  for file in "${installed[@]}"; do
    [[ -f $work/unpacked/usr/$file ]] || fail "$file is not in the package"
  done
  if command -v lintian > /dev/null; then
    lintian --tag-display-limit 0 "$deb" > "$work/lintian.txt" 2>&1
    grep -qE "^[EW]:" "$work/lintian.txt" && fail "lintian errors or warnings: $(grep -E "^[EW]:" "$work/lintian.txt")"
  else
    echo "lintian is not installed: its check is left out"
  fi
else
  fail "no .deb was made"
fi

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
