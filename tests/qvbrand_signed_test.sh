#!/usr/bin/env bash
# A signed Windows program is left alone: a small PE made here, signed with
# osslsigncode and a throwaway certificate, is refused by qvbrand brand
# (named on stderr, status 1, the file byte for byte as it was, its
# signature still verifying), reported by show ("signed" in --json), and
# branded with --allow-signed (the signature then no longer verifies, which
# is why the refusal exists).
#
# Usage: qvbrand_signed_test.sh path/to/qvbrand
# Exit status: 0 passed, 1 failed, 77 skipped (no osslsigncode, openssl or python3).
set -u
qvbrand=${1:?usage: qvbrand_signed_test.sh path/to/qvbrand}
for tool in osslsigncode openssl python3; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
qvbrand=$(cd "$(dirname "$qvbrand")" && pwd)/$(basename "$qvbrand")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
unset QUIRVAL_PASSWORD QUIRVAL_MASTER_PASSWORD
cd "$work"

# A minimal PE32 console program: headers in the first 0x200 bytes, one
# .text section holding a single "ret".
python3 - plain.exe << 'PY'
import struct, sys
b = bytearray(0x400)
b[0:2] = b"MZ"
struct.pack_into("<I", b, 0x3C, 0x40)
b[0x40:0x44] = b"PE\0\0"
coff = 0x44
struct.pack_into("<HHIIIHH", b, coff, 0x14C, 1, 0, 0, 0, 224, 0x0102)
opt = coff + 20
struct.pack_into("<HBBIIIIII", b, opt, 0x10B, 14, 0, 0x200, 0, 0, 0x1000, 0x1000, 0x1000)
struct.pack_into("<I", b, opt + 28, 0x400000)
struct.pack_into("<II", b, opt + 32, 0x1000, 0x200)
struct.pack_into("<HHHHHH", b, opt + 40, 4, 0, 0, 0, 4, 0)
struct.pack_into("<II", b, opt + 56, 0x2000, 0x200)
struct.pack_into("<HH", b, opt + 68, 3, 0)
struct.pack_into("<IIII", b, opt + 72, 0x100000, 0x1000, 0x100000, 0x1000)
struct.pack_into("<I", b, opt + 92, 16)
sec = opt + 224
b[sec:sec + 8] = b".text\0\0\0"
struct.pack_into("<IIIIIIHHI", b, sec + 8, 0x200, 0x1000, 0x200, 0x200, 0, 0, 0, 0, 0x60000020)
b[0x200] = 0xC3
open(sys.argv[1], "wb").write(b)
PY
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -subj /CN=throwaway -days 2 \
  > /dev/null 2>&1 || fail "openssl could not make the certificate"
osslsigncode sign -certs cert.pem -key key.pem -in plain.exe -out Signed.exe > /dev/null ||
  fail "osslsigncode could not sign the program"
verifies() { osslsigncode verify -CAfile cert.pem -in "$1" > /dev/null 2>&1; }
verifies Signed.exe || fail "the signed program does not verify before qvbrand"
cp Signed.exe before.exe

echo "== show reports the signature"
"$qvbrand" show --json plain.exe Signed.exe > show.json || fail "show ended with $?"
python3 - show.json << 'PY' || fail "show --json: $(cat show.json)"
import json, sys
plain, signed = [json.loads(line) for line in open(sys.argv[1])]
assert plain["signed"] is False and signed["signed"] is True, (plain, signed)
PY
[[ $("$qvbrand" show Signed.exe) == "Signed.exe: no brand (signed)" ]] ||
  fail "plain show: $("$qvbrand" show Signed.exe)"

echo "== brand leaves it alone"
"$qvbrand" brand --text "ACME" plain.exe Signed.exe > out.txt 2> err.txt
status=$?
[[ $status == 1 ]] || fail "brand of a signed program ended with $status, not 1"
grep -q "^qvbrand: Signed.exe: a signed executable" err.txt || fail "stderr: $(cat err.txt)"
grep -q "plain.exe" err.txt && fail "the unsigned program was refused too: $(cat err.txt)"
cmp -s Signed.exe before.exe || fail "the signed program changed"
verifies Signed.exe || fail "the signature no longer verifies after the refusal"
[[ $(stat -c %s plain.exe) == 1064 ]] || fail "the unsigned program was not branded"

echo "== --allow-signed brands it anyway"
"$qvbrand" brand --allow-signed --text "ACME" Signed.exe > out.txt 2> err.txt ||
  fail "brand --allow-signed ended with $?: $(cat err.txt)"
[[ $(stat -c %s Signed.exe) == $(($(stat -c %s before.exe) + 40)) ]] || fail "no block appended"
verifies Signed.exe && fail "the signature still verifies with a block after it"
"$qvbrand" unbrand Signed.exe > /dev/null 2>&1 || fail "unbrand of the signed program"
cmp -s Signed.exe before.exe || fail "unbrand did not give the signed program back"
verifies Signed.exe || fail "the signature does not verify after unbrand"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
