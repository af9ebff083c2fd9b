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

# Authenticode signing, when a certificate is given (never on the command
# line, where it would stay in the shell's history and the process list):
#   ZV_SIGN_PKCS12          the PKCS#12 file (certificate and private key)
#   ZV_SIGN_PASSWORD_FILE   a file holding its password, or
#   ZV_SIGN_PASSWORD        the password itself, from the environment
#   ZV_SIGN_TIMESTAMP_URL   an RFC 3161 time-stamp server (off by default)
# Without a time stamp a signature is valid only while the certificate is.
SIGN=""
if [ -n "${ZV_SIGN_PKCS12:-}" ]; then
  [ -r "$ZV_SIGN_PKCS12" ] || { echo "package: ZV_SIGN_PKCS12 names no readable file: $ZV_SIGN_PKCS12" >&2; exit 1; }
  command -v osslsigncode >/dev/null || { echo "package: osslsigncode is needed to sign (Debian package osslsigncode)" >&2; exit 1; }
  SIGN_PASS="$WORK/sign-pass"
  (umask 077; : >"$SIGN_PASS")
  trap 'rm -f "$SIGN_PASS"' EXIT
  if [ -n "${ZV_SIGN_PASSWORD_FILE:-}" ]; then
    cat "$ZV_SIGN_PASSWORD_FILE" >"$SIGN_PASS" || { echo "package: cannot read ZV_SIGN_PASSWORD_FILE" >&2; exit 1; }
  else
    printf '%s' "${ZV_SIGN_PASSWORD:-}" >"$SIGN_PASS"
  fi
  SIGN=yes
fi
# sign FILE: signs FILE in place (SHA-256), or fails the build.
sign() {
  local ts=() out="$1.signing"
  [ -n "${ZV_SIGN_TIMESTAMP_URL:-}" ] && ts=(-ts "$ZV_SIGN_TIMESTAMP_URL")
  if ! osslsigncode sign -pkcs12 "$ZV_SIGN_PKCS12" -readpass "$SIGN_PASS" -h sha256 \
         -n "TALVERO OPOS Driver" "${ts[@]}" -in "$1" -out "$out" >"$WORK/sign.log" 2>&1; then
    cat "$WORK/sign.log" >&2
    rm -f "$out"
    echo "package: signing $(basename "$1") failed" >&2
    exit 1
  fi
  mv "$out" "$1"
}

# The COM entries are what DllRegisterServer writes: register the x64 DLL in a
# throwaway prefix and turn the registry's difference into package entries.
# The x86 DLL (not every build machine runs 32-bit code) is built from the same code; only its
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
if [ -n "$SIGN" ]; then
  for f in "$WORK"/files/x64/* "$WORK"/files/x86/*; do sign "$f"; done
fi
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
if [ -n "$SIGN" ]; then
  for arch in x64 x86; do sign "$OUT/$NAME-$arch.msi"; done
  echo "package: the binaries and both packages are signed with $(basename "$ZV_SIGN_PKCS12")${ZV_SIGN_TIMESTAMP_URL:+, time-stamped by $ZV_SIGN_TIMESTAMP_URL}"
else
  echo "package: unsigned (no certificate: set ZV_SIGN_PKCS12 and ZV_SIGN_PASSWORD_FILE to sign)"
fi
