#!/usr/bin/env bash
# usage: tools/demo_pos/write_ldns.sh PRINTER_LDN DRAWER_LDN ADDRESS [LOG_LEVEL]
# Writes a printer entry for the network printer at ADDRESS and a cash
# drawer entry that uses it into the Wine prefix $WINEPREFIX, with the values
# the configuration tool saves: ENet interface, model 80, 80 mm paper, code
# table CP437; drawer on pin 2 with 50 ms pulses; log level LOG_LEVEL
# (default 4) on drive C:, or with "-" the shared log settings untouched.
# Existing entries of these names are replaced.
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: $0 PRINTER_LDN DRAWER_LDN ADDRESS [LOG_LEVEL]" >&2; exit 2; }
: "${WINEPREFIX:?WINEPREFIX must name the prefix}"
PRINTER="$1" DRAWER="$2" ADDR="$3" LEVEL="${4:-4}"
BASE='HKEY_LOCAL_MACHINE\SOFTWARE\OLEforRetail'
REG="$WINEPREFIX/drive_c/zv-ldn-$$.reg"
trap 'rm -f "$REG"' EXIT
# Every value is REG_SZ text, numbers in decimal, as the service objects read them.
cat >"$REG" <<REG
REGEDIT4

[-$BASE\\ServiceOPOS\\POSPrinter\\$PRINTER]

[-$BASE\\ServiceOPOS\\CashDrawer\\$DRAWER]

[$BASE\\ServiceOPOS\\POSPrinter\\$PRINTER]
@="TALVERO.Opos.Printer"
"IOType"="ENet"
"Model"="80"
"EthIPAddr"="$ADDR"
"PaperType"="0"
"CodePage"="0"

[$BASE\\ServiceOPOS\\CashDrawer\\$DRAWER]
@="TALVERO.OPOS.CashDrawer"
"Uses"="$PRINTER"
"ConnectPin"="2"
"PulseOffTime"="50"
"PulseOnTime"="50"
REG
if [ "$LEVEL" != "-" ]; then
  cat >>"$REG" <<REG

[$BASE\\ServiceInfo\\TALVERO]
"PrimaryConfig"="TALVERO"
"LogVerbosity"="$LEVEL"
"LogLocation"="0"
REG
fi
wine64 regedit /S "C:\\$(basename "$REG")" </dev/null >/dev/null 2>&1
# Both registry views, as the configuration tool writes them: 32-bit
# applications (and the x86 service objects) read the 32-bit one.
if [ -d "$WINEPREFIX/drive_c/windows/syswow64" ]; then
  wine64 'C:\windows\syswow64\regedit.exe' /S "C:\\$(basename "$REG")" </dev/null >/dev/null 2>&1
fi
# regedit reports nothing; read one value back to know the import worked.
wine64 reg query "HKLM\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\CashDrawer\\$DRAWER" /v Uses </dev/null 2>/dev/null |
  tr -d '\r' | grep -q "REG_SZ *$PRINTER\$" || { echo "write_ldns: the registry import failed" >&2; exit 1; }
