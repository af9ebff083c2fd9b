#!/usr/bin/env bash
# The x64 package as an installer uses it, in a fresh Wine prefix: an older
# package installed and a printer configured; the current one installed over
# it (major upgrade); files, COM entries in both registry views, Start menu
# and Add/Remove entry checked; both service objects created by ProgID; then
# a silent uninstall that removes our printer and drawer entries and leaves
# another vendor's printer alone. Also: the
# package's COM entries equal what regsvr32 writes, and the x86 package's
# tables hold the 32-bit set. Where the prefix runs 32-bit programs (WoW64),
# the x64 package's 32-bit DLL also serves a 32-bit client.
# With ARCH x86 (the x86 tier): the x86 package on a 64-bit prefix, the same
# way: upgrade over an older one, Program Files (x86), the 32-bit registry
# view only, both objects created by a 32-bit client, silent removal.
# usage: package_wine_test.sh ROOT BUILD [ARCH]   (BUILD holds x64/dist and x86/dist)
set -uo pipefail
ROOT="$1" BUILD="$2" ARCH="${3:-x64}"
WORK="$BUILD/package-test-$ARCH"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" PATH="/usr/lib/wine:$PATH"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
check() { local what="$1"; shift; if "$@" >/dev/null 2>&1; then pass "$what"; else fail "$what"; fi; }
check_not() { local what="$1"; shift; if "$@" >/dev/null 2>&1; then fail "$what"; else pass "$what"; fi; }

PRINTER_CLSID='{89ECA594-BD83-4533-99E4-8A34CBA75DED}'
DRAWER_CLSID='{CC49DE41-ADEB-4203-A8F1-929852992BFE}'
LIBID='{38EAA349-61EB-4C9F-81E5-65CF41600955}'
OUR_KEYS=(
  "TALVERO.Opos.Printer" "TALVERO.Opos.Printer.1" "TALVERO.OPOS.CashDrawer" "TALVERO.OPOS.CashDrawer.1"
  "CLSID\\$PRINTER_CLSID" "CLSID\\$DRAWER_CLSID" "TypeLib\\$LIBID"
  "Interface\\{59CB2A90-600D-4650-8D90-FF0960EBE6C2}" "Interface\\{5E1B8CC4-6CC3-4AF0-A549-C3E9EB790F8D}")
CLASSES='HKLM\Software\Classes'
OPOS='HKLM\SOFTWARE\OLEforRetail\ServiceOPOS'
UNINSTALL='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
DIR64='C:\Program Files\TALVERO OPOS Driver'
DIR32='C:\Program Files (x86)\TALVERO OPOS Driver'

rm -rf "$WORK/prefix" "$WORK/regprefix" "$WORK/old" "$WORK/new"
mkdir -p "$WORK"
# Packages: the current version and a lower one to upgrade from. The current
# one is signed with a certificate made here, as a release would be with the
# company's: every step below then runs on signed packages.
export ZV_PACKAGE_WORK="$WORK/pkg"
"$ROOT/package/build.sh" "$ROOT" "$BUILD" "$WORK/old" 0.0.1 || { echo "FAIL: building the old package"; exit 1; }
CERT="$WORK/cert"
rm -rf "$CERT" && mkdir -p "$CERT"
(umask 077; printf 'test pass %s' "$$" >"$CERT/password")
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$CERT/key.pem" -out "$CERT/cert.pem" -days 2 \
  -subj "/CN=TALVERO Test Signing/O=TALVERO" -addext "extendedKeyUsage=codeSigning" \
  -addext "keyUsage=digitalSignature" >/dev/null 2>&1 &&
  openssl pkcs12 -export -out "$CERT/signing.p12" -inkey "$CERT/key.pem" -in "$CERT/cert.pem" \
    -passout "file:$CERT/password" || { echo "FAIL: making the test certificate"; exit 1; }
ZV_SIGN_PKCS12="$CERT/signing.p12" ZV_SIGN_PASSWORD_FILE="$CERT/password" \
  "$ROOT/package/build.sh" "$ROOT" "$BUILD" "$WORK/new" || { echo "FAIL: building the signed package"; exit 1; }
OLD="$WORK/old/talvero-opos-driver-x64.msi" NEW="$WORK/new/talvero-opos-driver-x64.msi"
X86="$WORK/new/talvero-opos-driver-x86.msi"
# msiexec, tried again (up to three times, 3 s apart) when it fails: once,
# on a busy machine, the uninstall failed at once without writing its log
# and passed when run again (Wine's installer service still busy with the
# previous run, most likely). A real fault fails every time; each failed
# attempt's exit code is printed.
exec 9>&1  # the attempts' lines reach the test's output through check's redirection
msi() {
  local attempt rc
  for attempt in 1 2 3; do
    wine64 msiexec "$@" </dev/null >/dev/null 2>&1
    rc=$?
    [ "$rc" -eq 0 ] && return 0
    echo "msiexec $1 (attempt $attempt): exit code $rc" >&9
    sleep 3
  done
  return "$rc"
}
reg_has() { wine64 reg query "$@"; }
# reg_value KEY NAME [/reg:N]: the value's text; NAME '' is the default value.
# Asked up to three times: on a busy machine Wine's reg once printed nothing
# for a value that was there.
reg_value() {
  local which=(/v "$2") attempt text=""; [ -z "$2" ] && which=(/ve)
  for attempt in 1 2 3; do
    text="$(wine64 reg query "$1" "${which[@]}" "${@:3}" 2>/dev/null | tr -d '\r' |
      awk '/^    / { sub(/^ +[^ ]+ +REG_[A-Z_]+ */, ""); print; exit }')"
    [ -n "$text" ] && break
    sleep 1
  done
  printf '%s\n' "$text"
}
# The 32-bit script host of a WoW64 prefix creates objects as a 32-bit POS
# application does.
CSCRIPT32='C:\windows\syswow64\cscript.exe'
has_wow64() { [ -d "$WINEPREFIX/drive_c/windows/syswow64" ]; }
created_by_progid() { # WHAT CSCRIPT
  local out
  out="$(wine64 "$2" //nologo "$(winepath -w "$ROOT/package/tests/create_by_progid.js")" \
    TALVERO.Opos.Printer TALVERO.OPOS.CashDrawer </dev/null 2>/dev/null | tr -d '\r')"
  echo "$out"
  [ "$(grep -c '^created' <<<"$out")" = 2 ] && pass "$1" || fail "$1"
}
shortcuts() { find "$C/ProgramData/Microsoft/Windows/Start Menu" "$C/users" -name 'TALVERO OPOS *.lnk' 2>/dev/null | sed 's|.*/||' | sort | tr '\n' ' '; }

product_code() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductCode" { print $2 }'; }

verifies() { osslsigncode verify -CAfile "$CERT/cert.pem" -in "$1" 2>&1 | grep -q '^Signature verification: ok'; }

if [ "$ARCH" = x64 ]; then
# --- Both packages and every binary in them verify against the certificate.
for msi in "$NEW" "$X86"; do
  check "$(basename "$msi"): signature verifies" verifies "$msi"
  rm -rf "$WORK/extract" && mkdir -p "$WORK/extract"
  (cd "$WORK/extract" && msiextract "$msi" >/dev/null 2>&1)
  count=0
  while IFS= read -r -d '' f; do
    check "$(basename "$msi"): ${f#"$WORK/extract/"} signed" verifies "$f"
    count=$((count + 1))
  done < <(find "$WORK/extract" -type f \( -name '*.dll' -o -name '*.exe' \) -print0)
  expected=3; [ "$msi" = "$NEW" ] && expected=4
  [ "$count" -eq "$expected" ] && pass "$(basename "$msi"): $count binaries" || fail "$(basename "$msi"): $count binaries, not $expected"
done
check_not "the unsigned (old) package does not verify" verifies "$OLD"

# --- Every packaged binary carries the version of VERSION (resources, About box).
VERSION="$(head -n1 "$ROOT/VERSION")"
resource_value() { strings -el "$1" | awk -v n="$2" 'p { print; exit } $0 == n { p = 1 }'; }
for arch in x64 x86; do
  for f in svcobj.dll cfgtool.exe sotest.exe; do
    file="$BUILD/$arch/dist/$f"
    [ "$(resource_value "$file" FileVersion)/$(resource_value "$file" ProductVersion)" = "$VERSION/$VERSION" ] \
      && pass "$arch $f: version $VERSION" || fail "$arch $f: version resource is not $VERSION"
    # One product name, as the package and its folder spell it.
    [ "$(resource_value "$file" ProductName)" = "TALVERO OPOS Driver" ] \
      && pass "$arch $f: product name" || fail "$arch $f: product name '$(resource_value "$file" ProductName)'"
  done
  for program in "cfgtool v" "sotest V"; do
    exe="$BUILD/$arch/dist/${program%% *}.exe"
    strings -el "$exe" | grep -qxF "$program$VERSION" && pass "$arch ${program%% *} About box: $program$VERSION" \
      || fail "$arch ${program%% *} About box does not show $VERSION"
  done
done

# --- The package's entries equal what regsvr32 writes for the installed path.
regsvr32_capture() {
  export WINEPREFIX="$WORK/regprefix"
  cp -a "$ZV_PACKAGE_WORK/prefix-template" "$WINEPREFIX"
  mkdir -p "$WINEPREFIX/drive_c/Program Files/TALVERO OPOS Driver"
  cp "$BUILD/x64/dist/svcobj.dll" "$WINEPREFIX/drive_c/Program Files/TALVERO OPOS Driver/"
  wine64 regsvr32 /s "$DIR64\\svcobj.dll" </dev/null >/dev/null 2>&1 || fail "regsvr32 svcobj.dll"
  for key in "${OUR_KEYS[@]}"; do wine64 reg query "$CLASSES\\$key" /s /reg:64 2>/dev/null; done >"$WORK/regsvr32.txt"
  wineserver -k
}
regsvr32_capture
msiinfo export "$NEW" Registry >"$WORK/registry-x64.txt"
# compare_entries WHAT REGISTRY_TABLE REG_QUERY COMPONENT: the component's
# entries (its DLL at DIR64) against what regsvr32 wrote; lists differences.
compare_entries() {
  local out
  if out="$(python3 "$ROOT/package/tests/compare_registration.py" "$2" "$3" "$4" "$4" "$DIR64\\svcobj.dll")"; then
    pass "$1 ($(tail -n1 <<<"$out"))"
  else
    echo "$out"; fail "$1"
  fi
}
compare_entries "the x64 package writes what regsvr32 writes for svcobj.dll" \
  "$WORK/registry-x64.txt" "$WORK/regsvr32.txt" svcobj_x64

# --- Install the old package, configure printers, upgrade.
export WINEPREFIX="$WORK/prefix"
cp -a "$ZV_PACKAGE_WORK/prefix-template" "$WINEPREFIX"
check "the old package installs silently" msi /i "$(winepath -w "$OLD")" /qn /l*v 'C:\install-old.log'
"$ROOT/tools/demo_pos/write_ldns.sh" OurPrinter OurDrawer 127.0.0.190 - >/dev/null 2>&1
wine64 reg add "$OPOS\\POSPrinter\\OtherVendor" /ve /d "Other.Vendor.Printer" /f >/dev/null 2>&1
wine64 reg add "$OPOS\\POSPrinter\\OtherVendor" /v IOType /d COM /f >/dev/null 2>&1
check "the current package upgrades it silently" msi /i "$(winepath -w "$NEW")" /qn /l*v 'C:\install-new.log'

check "the upgrade keeps the configured printer" reg_has "$OPOS\\POSPrinter\\OurPrinter"
check "the upgrade keeps the configured drawer" reg_has "$OPOS\\CashDrawer\\OurDrawer"
OLD_CODE="$(product_code "$OLD")" NEW_CODE="$(product_code "$NEW")"
check_not "the old product is gone from Add/Remove" reg_has "$UNINSTALL\\$OLD_CODE"
version="$(reg_value "$UNINSTALL\\$NEW_CODE" DisplayVersion)"
[ "$version" = "$VERSION" ] && pass "Add/Remove shows version $version" || fail "Add/Remove version '$version'"
publisher="$(reg_value "$UNINSTALL\\$NEW_CODE" Publisher)"
[ "$publisher" = "TALVERO" ] && pass "Add/Remove shows publisher TALVERO" || fail "Add/Remove publisher '$publisher'"

C="$WINEPREFIX/drive_c"
for f in svcobj.dll cfgtool.exe sotest.exe README.txt; do
  check "installed $f" test -f "$C/Program Files/TALVERO OPOS Driver/$f"
done
check "installed the 32-bit svcobj.dll" test -f "$C/Program Files (x86)/TALVERO OPOS Driver/svcobj.dll"
# (the staged copies: the x86 build as signed for the package)
cmp -s "$C/Program Files (x86)/TALVERO OPOS Driver/svcobj.dll" "$ZV_PACKAGE_WORK/files/x86/svcobj.dll" \
  && pass "the 32-bit folder holds the x86 build" || fail "the 32-bit folder does not hold the x86 build"
# Wine's installer puts per-machine shortcuts into the user's Start menu.
[ "$(shortcuts)" = "TALVERO OPOS Configuration.lnk TALVERO OPOS Test.lnk " ] \
  && pass "Start menu entries for cfgtool and sotest" || fail "Start menu entries: $(shortcuts)"
for view in 64 32; do
  dir="$DIR64"; [ "$view" = 32 ] && dir="$DIR32"
  for clsid in "$PRINTER_CLSID" "$DRAWER_CLSID"; do
    server="$(reg_value "$CLASSES\\CLSID\\$clsid\\InprocServer32" '' /reg:$view)"
    [ "$server" = "$dir\\svcobj.dll" ] && pass "$view-bit view: $clsid served by $server" \
      || fail "$view-bit view: $clsid served by '$server'"
  done
  check "$view-bit view: the printer's ProgID" reg_has "$CLASSES\\TALVERO.Opos.Printer\\CurVer" /reg:$view
  check "$view-bit view: the drawer's ProgID" reg_has "$CLASSES\\TALVERO.OPOS.CashDrawer\\CurVer" /reg:$view
done
lib64="$(reg_value "$CLASSES\\TypeLib\\$LIBID\\1.0\\0\\win64" '')"
lib32="$(reg_value "$CLASSES\\TypeLib\\$LIBID\\1.0\\0\\win32" '' /reg:32)"
[ "$lib64" = "$DIR64\\svcobj.dll" ] && pass "type library win64: $lib64" || fail "type library win64: '$lib64'"
[ "$lib32" = "$DIR32\\svcobj.dll" ] && pass "type library win32: $lib32" || fail "type library win32: '$lib32'"

created_by_progid "both service objects created by ProgID" cscript
if has_wow64; then
  created_by_progid "a 32-bit client creates both from the 32-bit svcobj.dll" "$CSCRIPT32"
fi

# --- Remove the product.
check "the package uninstalls silently" msi /x "$(winepath -w "$NEW")" /qn /l*v 'C:\uninstall.log'
check_not "no 64-bit program folder left" test -e "$C/Program Files/TALVERO OPOS Driver"
check_not "no 32-bit program folder left" test -e "$C/Program Files (x86)/TALVERO OPOS Driver"
[ -z "$(shortcuts)" ] && pass "no Start menu entry left" || fail "Start menu entries left: $(shortcuts)"
check_not "no Add/Remove entry left" reg_has "$UNINSTALL\\$NEW_CODE"
check_not "no TALVERO key left" reg_has 'HKLM\Software\TALVERO' /reg:64
for view in 64 32; do
  for key in "${OUR_KEYS[@]}"; do
    check_not "$view-bit view: $key removed" reg_has "$CLASSES\\$key" /reg:$view
  done
done
check_not "our printer removed" reg_has "$OPOS\\POSPrinter\\OurPrinter"
check_not "our drawer removed" reg_has "$OPOS\\CashDrawer\\OurDrawer"
check "another vendor's printer stays" reg_has "$OPOS\\POSPrinter\\OtherVendor"
[ "$(reg_value "$OPOS\\POSPrinter\\OtherVendor" IOType)" = COM ] && pass "its values stay" || fail "its values changed"
wineserver -k

# --- The x86 package: the 32-bit set only, read from its tables.
msiinfo export "$X86" Registry >"$WORK/registry-x86.txt"
msiinfo export "$X86" File | tr -d '\r' >"$WORK/file-x86.txt"
msiinfo export "$X86" Component | tr -d '\r' >"$WORK/component-x86.txt"
check "x86 package: type library registered for win32" grep -q '\\0\\win32	' "$WORK/registry-x86.txt"
check_not "x86 package: nothing for win64" grep -q 'win64' "$WORK/registry-x86.txt"
check_not "x86 package: no 64-bit component" awk -F'\t' 'NR > 3 && $4 % 512 >= 256 { found = 1 } END { exit !found }' "$WORK/component-x86.txt"
check "x86 package: installs cfgtool, sotest, svcobj and the readme" \
  bash -c "[ \"\$(awk -F'\t' 'NR > 3 { print \$3 }' '$WORK/file-x86.txt' | sort | tr '\n' ' ')\" = 'README.txt cfgtool.exe sotest.exe svcobj.dll ' ]"
# The upgrade keeps the devices only if the older product goes after the new one is in.
check "x86 package: the older product is removed after InstallFinalize" bash -c \
  "msiinfo export '$X86' InstallExecuteSequence | tr -d '\r' | awk -F'\t' '\$1 == \"InstallFinalize\" { f = \$3 } \$1 == \"RemoveExistingProducts\" { r = \$3 } END { exit !(r > f && f > 0) }'"
# On 32-bit Windows the x86 DLL registers as the x64 one does here, with its
# type library under win32.
tr -d '\r' <"$WORK/regsvr32.txt" | sed 's/\\0\\win64$/\\0\\win32/' >"$WORK/regsvr32-as-x86.txt"
compare_entries "x86 package: the same COM entries for the 32-bit DLL" \
  "$WORK/registry-x86.txt" "$WORK/regsvr32-as-x86.txt" svcobj_x86
# A wrong password fails the build instead of leaving unsigned files (last:
# it stages the files anew).
check_not "a wrong password fails the package build" env ZV_SIGN_PKCS12="$CERT/signing.p12" ZV_SIGN_PASSWORD=wrong \
  ZV_PACKAGE_WORK="$WORK/pkg" "$ROOT/package/build.sh" "$ROOT" "$BUILD" "$WORK/wrong"
check_not "and leaves no package behind" test -e "$WORK/wrong/talvero-opos-driver-x64.msi"
fi

if [ "$ARCH" = x86 ]; then
# --- The x86 package on a 64-bit system: upgrade, contents, removal.
export WINEPREFIX="$WORK/prefix"
cp -a "$ZV_PACKAGE_WORK/prefix-template" "$WINEPREFIX"
has_wow64 || { echo "FAIL: the prefix has no syswow64 (is the 32-bit Wine installed?)"; exit 1; }
OLD32="$WORK/old/talvero-opos-driver-x86.msi"
C="$WINEPREFIX/drive_c"
check "the old x86 package installs silently" msi /i "$(winepath -w "$OLD32")" /qn /l*v 'C:\install-old.log'
"$ROOT/tools/demo_pos/write_ldns.sh" OurPrinter OurDrawer 127.0.0.190 - >/dev/null 2>&1
for view in 64 32; do
  wine64 reg add "$OPOS\\POSPrinter\\OtherVendor" /ve /d "Other.Vendor.Printer" /f /reg:$view >/dev/null 2>&1
  wine64 reg add "$OPOS\\POSPrinter\\OtherVendor" /v IOType /d COM /f /reg:$view >/dev/null 2>&1
done
check "the current x86 package upgrades it silently" msi /i "$(winepath -w "$X86")" /qn /l*v 'C:\install-new.log'
for view in 64 32; do
  check "$view-bit view: the upgrade keeps the configured printer" reg_has "$OPOS\\POSPrinter\\OurPrinter" /reg:$view
  check "$view-bit view: the upgrade keeps the configured drawer" reg_has "$OPOS\\CashDrawer\\OurDrawer" /reg:$view
done
OLD_CODE="$(product_code "$OLD32")" NEW_CODE="$(product_code "$X86")"
in_add_remove() { reg_has "$UNINSTALL\\$1" /reg:32 || reg_has "$UNINSTALL\\$1" /reg:64; }
check_not "the old x86 product is gone from Add/Remove" in_add_remove "$OLD_CODE"
check "the x86 product is in Add/Remove" in_add_remove "$NEW_CODE"
for f in svcobj.dll cfgtool.exe sotest.exe; do
  cmp -s "$C/Program Files (x86)/TALVERO OPOS Driver/$f" "$ZV_PACKAGE_WORK/files/x86/$f" \
    && pass "Program Files (x86) holds the x86 $f" || fail "Program Files (x86) does not hold the x86 $f"
done
check "installed README.txt" test -f "$C/Program Files (x86)/TALVERO OPOS Driver/README.txt"
check_not "nothing in the 64-bit program folder" test -e "$C/Program Files/TALVERO OPOS Driver"
[ "$(shortcuts)" = "TALVERO OPOS Configuration.lnk TALVERO OPOS Test.lnk " ] \
  && pass "Start menu entries for cfgtool and sotest" || fail "Start menu entries: $(shortcuts)"
for clsid in "$PRINTER_CLSID" "$DRAWER_CLSID"; do
  server="$(reg_value "$CLASSES\\CLSID\\$clsid\\InprocServer32" '' /reg:32)"
  [ "$server" = "$DIR32\\svcobj.dll" ] && pass "32-bit view: $clsid served by $server" \
    || fail "32-bit view: $clsid served by '$server'"
  check_not "64-bit view: no $clsid" reg_has "$CLASSES\\CLSID\\$clsid" /reg:64
done
created_by_progid "a 32-bit client creates both service objects by ProgID" "$CSCRIPT32"
check "the x86 package uninstalls silently" msi /x "$(winepath -w "$X86")" /qn /l*v 'C:\uninstall.log'
check_not "no 32-bit program folder left" test -e "$C/Program Files (x86)/TALVERO OPOS Driver"
[ -z "$(shortcuts)" ] && pass "no Start menu entry left" || fail "Start menu entries left: $(shortcuts)"
check_not "no Add/Remove entry left" in_add_remove "$NEW_CODE"
for key in "${OUR_KEYS[@]}"; do
  check_not "32-bit view: $key removed" reg_has "$CLASSES\\$key" /reg:32
done
for view in 64 32; do
  check_not "$view-bit view: our printer removed" reg_has "$OPOS\\POSPrinter\\OurPrinter" /reg:$view
  check_not "$view-bit view: our drawer removed" reg_has "$OPOS\\CashDrawer\\OurDrawer" /reg:$view
  check "$view-bit view: another vendor's printer stays" reg_has "$OPOS\\POSPrinter\\OtherVendor" /reg:$view
done
wineserver -k
fi

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
