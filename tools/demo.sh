#!/usr/bin/env bash
# The main job: a short end-to-end run on this machine.
# usage: tools/demo.sh BUILD_DIR DIST_DIR   (run.sh demo calls it)
set -euo pipefail
BUILD="$1"; DIST="$2"
: "${WINEPREFIX:?run through ./run.sh demo}"
LOG="$WINEPREFIX/drive_c/TALVERO_Opos_Driver.log"
rm -f "$LOG"
echo "== svcobj.dll under Wine: logging through the writer thread"
(cd "$BUILD/x64/bin" && wine64 log_wine_test.exe --gtest_brief=1 | tail -1)
echo "== what svcobj wrote to C:\\TALVERO_Opos_Driver.log ($LOG):"
head -3 "$LOG"
echo "   ... $(wc -l < "$LOG") lines"
echo "== COM: svcobj.dll and the stand-in Control Objects registered in the prefix,"
echo "   our service objects opened through them as an application would"
(cd "$BUILD/x64/bin" && wine64 regsvr32 /s svcobj.dll && wine64 regsvr32 /s standin_co.dll \
  && wine64 standin_co_wine_test.exe --gtest_brief=1 | tail -1)
