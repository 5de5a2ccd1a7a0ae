#!/usr/bin/env bash
# Installs the build into a temporary prefix: both programs in bin, both man
# pages in share/man/man1 rendering without warnings; then builds the Debian
# package, and runs the programs unpacked from it.
#
# Usage: install_test.sh path/to/build
# Exit status: 0 passed, 1 failed, 77 skipped (no man or dpkg-deb).
set -u
build=${1:?usage: install_test.sh path/to/build}
for tool in man dpkg-deb cpack; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

echo "== cmake --install"
cmake --install "$build" --prefix "$work/prefix" > "$work/install.log" || fail "cmake --install: $(cat "$work/install.log")"
for file in bin/quirval bin/qvbrand share/man/man1/quirval.1 share/man/man1/qvbrand.1; do
  [[ -f $work/prefix/$file ]] || fail "$file was not installed"
done
[[ $("$work/prefix/bin/qvbrand" --version) == "qvbrand (Quirval "* ]] || fail "installed qvbrand --version"
[[ $("$work/prefix/bin/quirval" --version) == "Quirval "* ]] || fail "installed quirval --version"

echo "== man -l"
for page in quirval qvbrand; do
  MANWIDTH=80 man --warnings -l "$work/prefix/share/man/man1/$page.1" > "$work/$page.txt" 2> "$work/$page.err"
  [[ -s $work/$page.err ]] && fail "$page.1 warnings: $(cat "$work/$page.err")"
  grep -q "^NAME" "$work/$page.txt" || fail "$page.1 has no NAME section"
  grep -q "^EXIT STATUS" "$work/$page.txt" || fail "$page.1 has no EXIT STATUS section"
  grep -q "^ENVIRONMENT" "$work/$page.txt" || fail "$page.1 has no ENVIRONMENT section"
done
grep -q -- "--password-file" "$work/qvbrand.txt" || fail "qvbrand.1 does not name --password-file"

echo "== Debian package"
(cd "$build" && cpack -G DEB -B "$work/package" > "$work/cpack.log" 2>&1) || fail "cpack: $(tail -5 "$work/cpack.log")"
deb=$(ls "$work"/package/*.deb 2> /dev/null | head -1)
if [[ -n $deb ]]; then
  dpkg-deb -f "$deb" Package Depends > "$work/control.txt"
  grep -q "^Package: quirval" "$work/control.txt" || fail "package name: $(cat "$work/control.txt")"
  grep -q "libncursesw6\|libtinfo6" "$work/control.txt" || fail "no curses dependency: $(cat "$work/control.txt")"
  dpkg-deb -x "$deb" "$work/unpacked"
  [[ $("$work/unpacked/usr/bin/qvbrand" --version) == "qvbrand (Quirval "* ]] || fail "packaged qvbrand does not run"
  [[ -f $work/unpacked/usr/share/man/man1/qvbrand.1 ]] || fail "packaged man page missing"
else
  fail "no .deb was made"
fi

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
