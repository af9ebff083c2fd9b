#!/usr/bin/env bash
# usage (ctest, through tests/with-vprinter.sh): demo_pos_test.sh DEMO_POS_EXE
# The demo's program against the virtual printer at $ZV_PRINTER_ADDR, with
# device entries written the way the demo writes them: every call must
# answer 0, and the printer must have received the logo, both barcodes (the
# UPC-A one with a module width the printer takes, the QR code's modules
# from its 25 mm width), the feed to the cutter
# with its cut, and the drawer kick.
set -u
EXE="$1"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../../.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$ROOT/build/x64/wineprefix}" WINEDEBUG="${WINEDEBUG:--all}"
export PATH="/usr/lib/wine:$PATH"
PRINTER=ZVDemoPosTestPrinter DRAWER=ZVDemoPosTestDrawer
DIR="$(mktemp -d "${TMPDIR:-/tmp}/demo_pos.XXXXXX")" || exit 2
trap 'rm -rf "$DIR"' EXIT

# The shared log settings stay as the other tests set them ("-").
"$ROOT/tools/demo_pos/write_ldns.sh" "$PRINTER" "$DRAWER" "$ZV_PRINTER_ADDR" - || exit 1
(cd "$DIR" && wine64 "$EXE" --printer "$PRINTER" --drawer "$DRAWER" --logo logo.bmp --drawer-wait 0 \
  </dev/null >"$DIR/out" 2>&1)
STATUS=$?
tr -d '\r' <"$DIR/out"
[ "$STATUS" -eq 0 ] || { echo "FAIL: demo_pos.exe exit status $STATUS"; exit 1; }
[ -s "$DIR/logo.bmp" ] || { echo "FAIL: no logo written"; exit 1; }

exec 3<>"/dev/tcp/${ZV_PRINTER_CONTROL%:*}/${ZV_PRINTER_CONTROL#*:}" || exit 1
echo bytes >&3
read -r -t 5 REPLY <&3 || { echo "FAIL: no answer from the printer's control channel"; exit 1; }
HEX="${REPLY#OK }"
FAILED=0
# name, byte sequence (hex, at a byte boundary)
while read -r name seq; do
  if ! printf '%s\n' "$HEX" | grep -qE "^(..)*$seq"; then
    echo "FAIL: the printer got no $name ($seq)"
    FAILED=1
  fi
done <<'SEQ'
raster-image 1D7630
UPC-A-barcode 1D6B41
barcode-module-width-2-to-6 1D770[2-6]
QR-code-of-6-dot-modules-for-25-mm 1D286B0300314306
feed-to-cutter-and-cut 1D564[12]00
drawer-kick 1B70303232
SEQ
echo "printer received $(( ${#HEX} / 2 )) bytes"
exit "$FAILED"
