#!/usr/bin/env bash
# Registers DLL with regsvr32 as C:\zvreg\svcobj.dll in a fresh Wine prefix and
# leaves the machine registry from before and after in WORK/before.reg and
# WORK/after.reg. A booted prefix is kept as a template (booting is slow);
# each capture works on a fresh copy of it.
# usage: capture_registration.sh WORK DLL
set -euo pipefail
WORK="$1" DLL="$2"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" PATH="/usr/lib/wine:$PATH"
mkdir -p "$WORK"
template="$WORK/prefix-template"
# Once the 32-bit Wine is installed a template must have syswow64 (WoW64),
# which only a prefix booted after that install has.
if [ -d /usr/lib/i386-linux-gnu/wine ] && [ ! -d "$template/drive_c/windows/syswow64" ]; then
  rm -f "$template/.zv-ready"
fi
if [ ! -f "$template/.zv-ready" ]; then
  rm -rf "$template"
  WINEPREFIX="$template" wine64 wineboot -i </dev/null >/dev/null 2>&1 || true
  # No display: the service objects' hidden windows need the null driver.
  WINEPREFIX="$template" wine64 reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  WINEPREFIX="$template" wineserver -w
  touch "$template/.zv-ready"
fi
export WINEPREFIX="$WORK/regprefix"
rm -rf "$WINEPREFIX"
cp -a "$template" "$WINEPREFIX"
mkdir -p "$WINEPREFIX/drive_c/zvreg"
cp "$DLL" "$WINEPREFIX/drive_c/zvreg/svcobj.dll"
cp "$WINEPREFIX/system.reg" "$WORK/before.reg"
status=0
wine64 regsvr32 /s 'C:\zvreg\svcobj.dll' </dev/null >/dev/null 2>&1 || status=$?
# The server writes the registry to system.reg when it exits.
wineserver -w
if [ "$status" -ne 0 ]; then
  echo "package: regsvr32 svcobj.dll failed ($status)" >&2
  exit 1
fi
cp "$WINEPREFIX/system.reg" "$WORK/after.reg"
rm -rf "$WINEPREFIX"
