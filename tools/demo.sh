#!/usr/bin/env bash
# The main job: a short end-to-end run on this machine.
# usage: tools/demo.sh BUILD_DIR DIST_DIR   (run.sh demo calls it)
set -euo pipefail
BUILD="$1"; DIST="$2"
: "${WINEPREFIX:?run through ./run.sh demo}"
LOG="$WINEPREFIX/drive_c/TALVERO_Opos_Driver.log"
VPRINTER="$BUILD/native/tools/vprinter/vprinter"
ADDR=127.0.0.200
OUT="$BUILD/demo"
mkdir -p "$OUT"
rm -f "$LOG" "$OUT/receipt.bin"

echo "== svcobj.dll under Wine: logging through the writer thread"
(cd "$BUILD/x64/bin" && wine64 log_wine_test.exe --gtest_brief=1 | tail -1)
echo "== what svcobj wrote to C:\\TALVERO_Opos_Driver.log ($LOG):"
head -3 "$LOG"
echo "   ... $(wc -l < "$LOG") lines"
rm -f "$LOG"

echo "== virtual printer on $ADDR:9100 (control $ADDR:9101)"
"$VPRINTER" --listen "$ADDR:9100" --record "$OUT/receipt.bin" </dev/null >"$OUT/vprinter.out" 2>&1 &
VP=$!
trap 'kill $VP 2>/dev/null || true; wait $VP 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q '^READY' "$OUT/vprinter.out" && break; sleep 0.05; done
cat "$OUT/vprinter.out"

echo "== demo_receipt.exe under Wine: log through svcobj.dll, receipt over Winsock"
(cd "$BUILD/x64/bin" && wine64 demo_receipt.exe "$ADDR" 9100)

# Ask the printer to stop so the record is complete.
exec 3<>"/dev/tcp/$ADDR/9101" && echo quit >&3 && read -r -t 5 _ <&3 || true
exec 3>&- || true
wait $VP 2>/dev/null || true
trap - EXIT

echo "== what the log got ($LOG):"
grep DemoReceipt "$LOG" || echo "(no DemoReceipt lines)"
echo "== what the printer received ($(stat -c %s "$OUT/receipt.bin") bytes, decoded):"
"$VPRINTER" --decode "$OUT/receipt.bin"
if "$VPRINTER" --decode "$OUT/receipt.bin" --png "$OUT/receipt.png" >/dev/null 2>&1; then
  echo "== picture of the paper: $OUT/receipt.png"
fi
