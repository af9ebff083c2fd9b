#!/usr/bin/env bash
# The main job: a point-of-sale program under Wine prints a receipt and opens
# the cash drawer through the OPOS Control Objects and our service objects,
# on the virtual printer, which draws the paper.
# usage: tools/demo.sh ROOT BUILD_DIR   (./run.sh demo builds first, then calls it)
set -euo pipefail
ROOT="$1"; BUILD="$2"
OUT="$BUILD/demo"
ADDR=127.0.0.200
PRINTER_LDN=DemoPrinter
DRAWER_LDN=DemoDrawer
VPRINTER="$BUILD/native/tools/vprinter/vprinter"
BIN="$BUILD/x64/bin"
# The demo's own prefix: the tests' prefix (build/x64/wineprefix) is never touched.
export WINEPREFIX="$OUT/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export PATH="/usr/lib/wine:$PATH"
LOG="$WINEPREFIX/drive_c/TALVERO_Opos_Driver.log"
STARTED=$(date +%s%N)
step() { printf '\033[1m== %s\033[0m\n' "$*"; }
elapsed() { local ds=$(( ($(date +%s%N) - STARTED) / 100000000 )); echo "$((ds / 10)).$((ds % 10))"; }

mkdir -p "$OUT"
rm -f "$OUT/receipt.bin" "$OUT/receipt.png" "$OUT/receipt.txt" "$OUT/demo_pos.out" "$OUT/vprinter.out"

VP="" WATCH=""
cleanup() {
  [ -n "$WATCH" ] && kill "$WATCH" 2>/dev/null
  [ -n "$VP" ] && kill "$VP" 2>/dev/null && wait "$VP" 2>/dev/null
  wineserver -k >/dev/null 2>&1 || true
}
trap cleanup EXIT

if [ ! -f "$WINEPREFIX/.zv-ready" ]; then
  step "creating the demo Wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  wine64 wineboot -i </dev/null >/dev/null 2>&1 || true
  # No display here: Wine's null driver still runs hidden windows and timers.
  wine64 reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
  wineserver -w || true
  touch "$WINEPREFIX/.zv-ready"
fi
# One server for the whole run; Wine's helper processes get no stdio of ours.
wineserver -p </dev/null >/dev/null 2>&1 || true
wine64 wineboot </dev/null >/dev/null 2>&1 || true

step "installing into C:\\ZVDemo and registering svcobj.dll and the OPOS Control Objects (regsvr32)"
INSTALL="$WINEPREFIX/drive_c/ZVDemo"
mkdir -p "$INSTALL"
cp "$BIN/svcobj.dll" "$BIN/standin_co.dll" "$BIN/demo_pos.exe" "$INSTALL/"
for dll in svcobj.dll standin_co.dll; do
  wine64 regsvr32 /s "C:\\ZVDemo\\$dll" </dev/null >/dev/null 2>&1 ||
    { echo "regsvr32 $dll failed" >&2; exit 1; }
done
echo "   TALVERO.Opos.Printer, TALVERO.OPOS.CashDrawer (svcobj.dll); OPOS.POSPrinter, OPOS.CashDrawer (standin_co.dll)"

step "device entries: POSPrinter\\$PRINTER_LDN (ENet $ADDR) and CashDrawer\\$DRAWER_LDN (uses $PRINTER_LDN)"
"$ROOT/tools/demo_pos/write_ldns.sh" "$PRINTER_LDN" "$DRAWER_LDN" "$ADDR" 4
wine64 reg query "HKLM\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\POSPrinter\\$PRINTER_LDN" </dev/null 2>/dev/null |
  tr -d '\r' | sed -n 's/^ \+/   /p'
rm -f "$LOG"

step "virtual printer on $ADDR:9100 (control $ADDR:9101)"
"$VPRINTER" --listen "$ADDR:9100" --control "$ADDR:9101" --paper 80 \
  --record "$OUT/receipt.bin" --png "$OUT/receipt.png" </dev/null >"$OUT/vprinter.out" 2>&1 &
VP=$!
for _ in $(seq 200); do grep -q '^READY' "$OUT/vprinter.out" && break; sleep 0.05; done
grep -q '^READY' "$OUT/vprinter.out" || { echo "the virtual printer did not start:" >&2; cat "$OUT/vprinter.out" >&2; exit 1; }
echo "   $(head -1 "$OUT/vprinter.out")"

# The drawer's hardware: the virtual printer has no drawer of its own, so
# when the drawer kick (ESC p 0, pulses of 50 ms) arrives its sensor is set
# to open, and a moment later to closed again, as a cashier would.
drawer_hardware() {
  exec 3<>"/dev/tcp/$ADDR/9101" || return
  local reply
  for _ in $(seq 600); do
    echo bytes >&3
    read -r -t 5 reply <&3 || return
    if printf '%s\n' "${reply#OK }" | grep -qE '^(..)*1B70303232'; then
      sleep 0.3
      echo "status drawer=1" >&3; read -r -t 5 reply <&3
      sleep 1.5
      echo "status drawer=0" >&3; read -r -t 5 reply <&3
      return
    fi
    sleep 0.2
  done
}
drawer_hardware &
WATCH=$!

step "demo_pos.exe under Wine: the receipt and the drawer through OPOS.POSPrinter and OPOS.CashDrawer"
PROGRAM_STATUS=0
(cd "$OUT" && timeout 100 wine64 'C:\ZVDemo\demo_pos.exe' --printer "$PRINTER_LDN" --drawer "$DRAWER_LDN" \
  --logo logo.bmp </dev/null >"$OUT/demo_pos.out" 2>&1) || PROGRAM_STATUS=$?
tr -d '\r' <"$OUT/demo_pos.out" | grep -v '^RESULT '
kill "$WATCH" 2>/dev/null || true
WATCH=""

# The printer draws the paper when it stops.
( exec 3<>"/dev/tcp/$ADDR/9101" && echo quit >&3 && read -r -t 5 _ <&3 ) 2>/dev/null || kill "$VP" 2>/dev/null || true
wait "$VP" 2>/dev/null || true
VP=""
"$VPRINTER" --decode "$OUT/receipt.bin" >"$OUT/receipt.txt" 2>&1 || true

BYTES=$(stat -c %s "$OUT/receipt.bin" 2>/dev/null || echo 0)
if [ -s "$OUT/receipt.png" ] && command -v zbarimg >/dev/null; then
  step "what a barcode scanner reads on the picture (zbarimg)"
  zbarimg -q -Supca.enable "$OUT/receipt.png" 2>/dev/null | sed 's/^/   /' || echo "   (nothing)"
fi
RESULT=$(tr -d '\r' <"$OUT/demo_pos.out" | sed -n 's/^RESULT //p')
step "where things are"
echo "   receipt picture:  $OUT/receipt.png$([ -s "$OUT/receipt.png" ] || echo ' (not drawn)')"
echo "   raw stream:       $OUT/receipt.bin"
echo "   decoded stream:   $OUT/receipt.txt"
echo "   program output:   $OUT/demo_pos.out"
echo "   driver log:       $LOG"
echo "   logo bitmap:      $OUT/logo.bmp"
STATUS_TEXT="ok"
[ "$PROGRAM_STATUS" -eq 0 ] || STATUS_TEXT="demo_pos.exe exit status $PROGRAM_STATUS"
step "summary: $BYTES bytes sent to the printer, $(elapsed) s after the build; demo_pos.exe: ${RESULT:-no result}; $STATUS_TEXT"
exit "$PROGRAM_STATUS"
