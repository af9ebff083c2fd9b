#!/usr/bin/env bash
# Builds the installer packages NAME-x64.msi and NAME-x86.msi from
# package/driver.wxs and the Windows builds in BUILD/x64/dist, BUILD/x86/dist.
# usage: package/build.sh ROOT BUILD OUT_DIR [VERSION]
#   VERSION defaults to the VERSION file; the upgrade test builds a lower one.
set -euo pipefail
ROOT="$1" BUILD="$2" OUT="$(mkdir -p "$3" && cd "$3" && pwd)"
VERSION="${4:-$(head -n1 "$ROOT/VERSION")}"
NAME=talvero-opos-driver
WORK="${ZV_PACKAGE_WORK:-$BUILD/package}"
DIST64="$BUILD/x64/dist" DIST32="$BUILD/x86/dist"
mkdir -p "$WORK" "$OUT"

# The COM entries are what DllRegisterServer writes: register the x64 DLL in a
# throwaway prefix and turn the registry's difference into package entries.
# The x86 DLL (which cannot run here) is built from the same code; only its
# type library's platform key (win32) and its folder differ.
"$ROOT/package/capture_registration.sh" "$WORK" "$DIST64/svcobj.dll"
python3 "$ROOT/package/registration_to_wxs.py" "$WORK/before.reg" "$WORK/after.reg" \
  'C:\zvreg\svcobj.dll' svcobj_x64 INSTALLDIR 64 "$WORK/registration-x64.wxi"
python3 "$ROOT/package/registration_to_wxs.py" "$WORK/before.reg" "$WORK/after.reg" \
  'C:\zvreg\svcobj.dll' svcobj_x86 '$(var.Dir32)' 32 "$WORK/registration-x86.wxi"

# wixl takes only relative source paths: it runs in WORK, with the files staged there.
rm -rf "$WORK/files" && mkdir -p "$WORK/files/x64" "$WORK/files/x86"
cp "$DIST64/svcobj.dll" "$DIST64/cfgtool.exe" "$DIST64/sotest.exe" "$WORK/files/x64/"
cp "$DIST32/svcobj.dll" "$DIST32/cfgtool.exe" "$DIST32/sotest.exe" "$WORK/files/x86/"
cp "$ROOT/package/README.txt" "$WORK/files/"
for arch in x64 x86; do
  msi="$OUT/$NAME-$arch.msi"
  # wixl drops attributes it does not know with only a warning: any output fails the build.
  if ! (cd "$WORK" && wixl -a "$arch" -o "$msi" -I . -D Arch="$arch" -D Version="$VERSION" \
         -D Dist64=files/x64 -D Dist32=files/x86 -D Programs="files/$arch" -D PackageDir=files "$ROOT/package/driver.wxs") \
       >"$WORK/wixl-$arch.log" 2>&1 || [ -s "$WORK/wixl-$arch.log" ]; then
    cat "$WORK/wixl-$arch.log" >&2
    rm -f "$msi"
    echo "package: wixl failed or warned for $arch" >&2
    exit 1
  fi
done
