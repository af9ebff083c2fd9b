#!/usr/bin/env bash
# The main job: an installer configures the printer and its cash drawer with
# cfgtool and prints sotest's sample receipt, both driven through their
# dialogs; then a point-of-sale program prints a receipt and opens the cash
# drawer through the OPOS Control Objects and our service objects. All under
# Wine, on the virtual printer, which draws the paper.
# usage: tools/demo.sh ROOT BUILD_DIR   (./run.sh demo builds first, then calls it)
set -euo pipefail
ROOT="$1"; BUILD="$2"
OUT="$BUILD/demo"
SHOTS="$OUT/screenshots"
ADDR=127.0.0.200
PRINTER_LDN=DemoPrinter
DRAWER_LDN=DemoDrawer
VPRINTER="$BUILD/native/tools/vprinter/vprinter"
# The demo's own prefix: the tests' prefixes are never touched.
export WINEPREFIX="$OUT/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export PATH="/usr/lib/wine:$PATH"
LOG="$WINEPREFIX/drive_c/TALVERO_Opos_Driver.log"
step() { printf '\033[1m== %s\033[0m\n' "$*"; }

if [ "${3:-}" != --on-display ]; then
  STARTED=$(date +%s%N)
  elapsed() { local ds=$(( ($(date +%s%N) - STARTED) / 100000000 )); echo "$((ds / 10)).$((ds % 10))"; }
  mkdir -p "$OUT" "$SHOTS"
  rm -f "$OUT"/receipt.* "$OUT"/sample_receipt.* "$OUT/demo_pos.out" "$OUT/vprinter.out" "$SHOTS"/*.png
  # The dialog programs need a screen: a private Xvfb display (:71..:79) and
  # the prefix set up for it (made on the first run, which takes longer).
  step "a private X display for the dialog programs and the demo's Wine prefix $WINEPREFIX"
  STATUS=0
  ZV_DISPLAYS="71 72 73 74 75 76 77 78 79" "$ROOT/cfgtool/tests/with-dialog-display.sh" "$WINEPREFIX" 96 "$SHOTS" \
    "$0" "$ROOT" "$BUILD" --on-display || STATUS=$?

  for bin in sample_receipt receipt; do
    [ -s "$OUT/$bin.bin" ] && "$VPRINTER" --decode "$OUT/$bin.bin" >"$OUT/$bin.txt" 2>&1 || true
  done
  BYTES=$(stat -c %s "$OUT/receipt.bin" 2>/dev/null || echo 0)
  if [ -s "$OUT/receipt.png" ] && command -v zbarimg >/dev/null; then
    step "what a barcode scanner reads on demo_pos.exe's receipt (zbarimg)"
    zbarimg -q -Supca.enable "$OUT/receipt.png" 2>/dev/null | sed 's/^/   /' || echo "   (nothing)"
  fi
  RESULT=$(tr -d '\r' <"$OUT/demo_pos.out" 2>/dev/null | sed -n 's/^RESULT //p')
  drawn() { [ -s "$1" ] || echo ' (not drawn)'; }
  step "where things are"
  echo "   cfgtool and sotest, as the demo left them: $SHOTS/"
  for shot in "$SHOTS"/*.png; do [ -e "$shot" ] && echo "      $(basename "$shot")"; done
  echo "   sotest's sample receipt: $OUT/sample_receipt.png$(drawn "$OUT/sample_receipt.png")"
  echo "   demo_pos.exe's receipt:  $OUT/receipt.png$(drawn "$OUT/receipt.png")"
  echo "   raw streams:             $OUT/sample_receipt.bin, $OUT/receipt.bin"
  echo "   decoded streams:         $OUT/sample_receipt.txt, $OUT/receipt.txt"
  echo "   program output:          $OUT/demo_pos.out"
  echo "   driver log:              $LOG"
  echo "   logo bitmap:             $OUT/logo.bmp"
  STATUS_TEXT="ok"
  [ "$STATUS" -eq 0 ] || STATUS_TEXT="failed (exit status $STATUS)"
  step "summary: $BYTES bytes sent to the printer by demo_pos.exe, $(elapsed) s after the build; demo_pos.exe: ${RESULT:-no result}; $STATUS_TEXT"
  exit "$STATUS"
fi

# On the display, in the prepared prefix (with-dialog-display.sh runs this).
export ZV_SHOTS="$SHOTS"
BIN="$BUILD/x64/bin"
DIST="$BUILD/x64/dist"
VP="" WATCH=""
cleanup() {
  [ -n "$WATCH" ] && kill "$WATCH" 2>/dev/null
  [ -n "$VP" ] && kill "$VP" 2>/dev/null && wait "$VP" 2>/dev/null
  return 0
}
trap cleanup EXIT

step "installing into C:\\ZVDemo and registering svcobj.dll and the OPOS Control Objects (regsvr32)"
INSTALL="$WINEPREFIX/drive_c/ZVDemo"
mkdir -p "$INSTALL"
cp "$BIN/svcobj.dll" "$BIN/standin_co.dll" "$BIN/demo_pos.exe" "$BIN/demo_dialogs.exe" \
   "$DIST/cfgtool.exe" "$DIST/sotest.exe" "$INSTALL/"
for dll in svcobj.dll standin_co.dll; do
  wine64 regsvr32 /s "C:\\ZVDemo\\$dll" </dev/null >/dev/null 2>&1 ||
    { echo "regsvr32 $dll failed" >&2; exit 1; }
done
echo "   TALVERO.Opos.Printer, TALVERO.OPOS.CashDrawer (svcobj.dll); OPOS.POSPrinter, OPOS.CashDrawer (standin_co.dll)"

# The printer draws the paper of one program when it stops.
printer_start() { # record, picture
  "$VPRINTER" --listen "$ADDR:9100" --control "$ADDR:9101" --paper 80 \
    --record "$1" --png "$2" </dev/null >"$OUT/vprinter.out" 2>&1 &
  VP=$!
  for _ in $(seq 200); do grep -q '^READY' "$OUT/vprinter.out" && break; sleep 0.05; done
  grep -q '^READY' "$OUT/vprinter.out" || { echo "the virtual printer did not start:" >&2; cat "$OUT/vprinter.out" >&2; exit 1; }
  echo "   $(head -1 "$OUT/vprinter.out")"
}
printer_stop() {
  ( exec 3<>"/dev/tcp/$ADDR/9101" && echo quit >&3 && read -r -t 5 _ <&3 ) 2>/dev/null || kill "$VP" 2>/dev/null || true
  wait "$VP" 2>/dev/null || true
  VP=""
}
# The person at the keyboard: one of demo_dialogs.exe's steps.
dialogs() {
  timeout 100 wine64 'C:\ZVDemo\demo_dialogs.exe' "$1" "$PRINTER_LDN" "$DRAWER_LDN" "$ADDR" </dev/null 2>&1 | tr -d '\r'
}

step "virtual printer on $ADDR:9100 (control $ADDR:9101)"
printer_start "$OUT/sample_receipt.bin" "$OUT/sample_receipt.png"

step "cfgtool.exe: POSPrinter\\$PRINTER_LDN (ENet $ADDR) and CashDrawer\\$DRAWER_LDN (uses $PRINTER_LDN), through its dialogs"
dialogs cfgtool || { echo "cfgtool did not configure the devices" >&2; exit 1; }
wine64 reg query "HKLM\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\POSPrinter\\$PRINTER_LDN" </dev/null 2>/dev/null |
  tr -d '\r' | sed -n 's/^ \+/   /p'
rm -f "$LOG"

step "sotest.exe: the sample receipt from its printer page (OPOS.POSPrinter as an ActiveX control)"
dialogs sotest || { echo "sotest did not print the sample receipt" >&2; exit 1; }
printer_stop

step "virtual printer again, a fresh paper for demo_pos.exe"
printer_start "$OUT/receipt.bin" "$OUT/receipt.png"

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
printer_stop
exit "$PROGRAM_STATUS"
