#!/usr/bin/env bash
# Entry point: ./run.sh setup | build | test | demo | bench | package | fuzz | wine-ctest | wine-ctest-x86
# Every subcommand installs what it needs first, so each works on a fresh machine.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD="$ROOT/build"
# ZV_JOBS: build and test jobs (two work trees on one machine share its cores).
JOBS="${ZV_JOBS:-$(nproc 2>/dev/null || echo 2)}"

# Debian packages the project needs (cross compilers, Wine, widl, Xvfb,
# imagemagick, the libraries of the virtual printer's renderer, and zbarimg,
# which reads the rendered barcodes back in its tests; wixl and msitools build
# and read the installer packages, python3 turns the DLL's registration into
# package entries; osslsigncode and openssl sign them and make the tests'
# throwaway certificate).
PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  wine64 libwine wine64-tools
  xvfb imagemagick
  libzint-dev libpng-dev libfreetype-dev fonts-dejavu-core fonts-wqy-microhei
  zbar-tools
  wixl msitools python3 osslsigncode openssl
)

# The x86 tier: the 32-bit programs run under WoW64 in a 64-bit prefix once
# Debian's 32-bit Wine is installed, which needs a kernel that runs 32-bit
# code. X86_SKIP holds why the tier cannot run here (empty: it can).
X86_SKIP=""
probe_x86() {
  local dir; dir="$(mktemp -d)"
  printf '.globl _start\n_start: movl $1, %%eax\n movl $42, %%ebx\n int $0x80\n' >"$dir/p.s"
  if ! { as --32 -o "$dir/p.o" "$dir/p.s" && ld -m elf_i386 -o "$dir/p" "$dir/p.o"; } >/dev/null 2>&1; then
    X86_SKIP="no 32-bit assembler and linker to build the probe (binutils)"
  else
    local rc=0; "$dir/p" >/dev/null 2>&1 || rc=$?
    [ "$rc" -eq 42 ] || X86_SKIP="this machine's kernel does not run 32-bit programs (the probe exited with $rc, not 42)"
  fi
  rm -rf "$dir"
}

log() { printf '\033[1m== %s\033[0m\n' "$*" >&2; }

setup() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  probe_x86
  if [ -z "$X86_SKIP" ]; then
    dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed" || missing+=(wine32:i386)
  fi
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing: ${missing[*]}"
  local sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  if [ -z "$X86_SKIP" ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}

configure() { # dir, extra cmake args...
  # Always re-run: module folders are picked up when they have a CMakeLists.txt,
  # and a new one is not a dependency ninja would notice.
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
}

configure_native() {
  configure "$BUILD/native" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DZV_SANITIZE=ON
}
configure_x64() {
  configure "$BUILD/x64" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-x86_64.cmake"
}
configure_x86() {
  configure "$BUILD/x86" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake"
}

build() {
  setup
  log "native build (clang, ASan/UBSan)"
  configure_native
  cmake --build "$BUILD/native" -j "$JOBS"
  log "Windows x64 build (mingw-w64)"
  configure_x64
  cmake --build "$BUILD/x64" -j "$JOBS"
  log "Windows x86 build (mingw-w64)"
  configure_x86
  cmake --build "$BUILD/x86" -j "$JOBS"
  mkdir -p "$ROOT/dist/x64" "$ROOT/dist/x86"
  cp "$BUILD"/x64/dist/* "$ROOT/dist/x64/"
  cp "$BUILD"/x86/dist/* "$ROOT/dist/x86/"
  log "artefacts in dist/x64 and dist/x86"
}

# Private Wine prefix for the tests of one build tree (x64 or x86), null
# graphics driver, one wineserver. Both are 64-bit prefixes; the x86 tests
# run in theirs under WoW64, which needs the syswow64 folder that a prefix
# only gets when it is made after the 32-bit Wine was installed.
wine_prefix() {
  local arch="${1:-x64}"
  export WINEPREFIX="$BUILD/$arch/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  export PATH="/usr/lib/wine:$PATH"
  if [ "$arch" = x86 ] && [ -f "$WINEPREFIX/.zv-ready" ] && [ ! -d "$WINEPREFIX/drive_c/windows/syswow64" ]; then
    rm -f "$WINEPREFIX/.zv-ready"
  fi
  if [ ! -f "$WINEPREFIX/.zv-ready" ]; then
    log "creating Wine prefix $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    wine64 wineboot -i >/dev/null 2>&1 || true
    wine64 reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    wineserver -w || true
    touch "$WINEPREFIX/.zv-ready"
  fi
  # The server and the helper processes Wine starts on first use (services,
  # plugplay, winedevice) live for the whole run; they get no stdio of ours,
  # or ctest would wait on their inherited pipes.
  wineserver -p </dev/null >/dev/null 2>&1 || true
  wine64 wineboot </dev/null >/dev/null 2>&1 || true
  # No automatic debugger: a test program that crashes ends at once and
  # fails, instead of waiting in winedbg until the test's timeout.
  local view
  for view in 64 32; do
    wine64 reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f "/reg:$view" \
      </dev/null >/dev/null 2>&1 || true
  done
  trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
}

# One tier's Windows tests (ARCH x64 or x86) in that build tree, under Wine.
tier() {
  local arch="$1"; shift
  wine_prefix "$arch"
  (cd "$BUILD/$arch" && ctest --output-on-failure "$@")
}

# Summary line of a ctest log: "N tests passed, M failed" (or why not run).
tier_summary() { # name, log, status
  local counts
  counts="$(grep -Eo '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$2" | tail -n1)"
  if [ "$3" -eq 0 ]; then
    printf '%-7s passed (%s)\n' "$1:" "${counts:-no summary}"
  else
    printf '%-7s FAILED (%s; log %s)\n' "$1:" "${counts:-no summary}" "$2"
  fi
}

test_all() {
  build
  local native=0 x64=0 x86=0
  log "native tests"
  (cd "$BUILD/native" && ctest --output-on-failure -j "$JOBS") 2>&1 | tee "$BUILD/native/tests.log" || native=1
  # The two Windows tiers are independent (their own prefixes; each in its
  # own network namespace, so the tests' fixed addresses do not collide) and
  # mostly wait on printers and timers: they run side by side, x64 on the
  # terminal and x86 into its log, which follows once both are done.
  if [ -z "$X86_SKIP" ]; then
    log "Windows tests under Wine: x64, and x86 under WoW64 beside it (its log: $BUILD/x86/tests.log)"
    "$ROOT/tests/isolated.sh" "$ROOT/run.sh" tier x86 --output-on-failure -j "$JOBS" >"$BUILD/x86/tests.log" 2>&1 &
    local x86_pid=$!
  else
    log "Windows tests under Wine: x64"
  fi
  "$ROOT/tests/isolated.sh" "$ROOT/run.sh" tier x64 --output-on-failure -j "$JOBS" 2>&1 | tee "$BUILD/x64/tests.log" || x64=1
  if [ -z "$X86_SKIP" ]; then
    wait "$x86_pid" || x86=1
    log "x86 tier (WoW64) output"
    cat "$BUILD/x86/tests.log"
  fi
  log "cfgtool screenshots: $BUILD/x64/screenshots/cfgtool-100 and cfgtool-150 (100 % and 150 % scaling)"
  log "sotest screenshots and sample receipt: $BUILD/x64/screenshots/sotest-100 and sotest-150"
  log "summary"
  tier_summary native "$BUILD/native/tests.log" "$native"
  tier_summary x64 "$BUILD/x64/tests.log" "$x64"
  if [ -z "$X86_SKIP" ]; then
    tier_summary x86 "$BUILD/x86/tests.log" "$x86"
  else
    printf '%-7s skipped: %s\n' "x86:" "$X86_SKIP"
  fi
  [ $((native + x64 + x86)) -eq 0 ]
}

# A few Windows tests of the existing x64 (or x86) build, for working on one
# part: ./run.sh wine-ctest -R printer_ ; ./run.sh wine-ctest-x86 -R printer_
wine_ctest() {
  local arch="$1"; shift
  if [ "$arch" = x86 ]; then
    probe_x86
    [ -z "$X86_SKIP" ] || { echo "x86 tier skipped: $X86_SKIP" >&2; return 1; }
  fi
  cmake --build "$BUILD/$arch" -j "$JOBS"
  tier "$arch" "$@"
}

# Builds only what the demo runs (the virtual printer; svcobj.dll, the
# stand-in Control Objects, cfgtool.exe, sotest.exe, demo_pos.exe and
# demo_dialogs.exe for x64); the demo makes its own Wine prefix,
# build/demo/wineprefix, and its own Xvfb display.
demo() {
  setup
  log "building the virtual printer and the Windows x64 programs the demo runs"
  configure_native
  cmake --build "$BUILD/native" -j "$JOBS" --target vprinter
  configure_x64
  cmake --build "$BUILD/x64" -j "$JOBS" --target demo_pos demo_dialogs
  "$ROOT/tools/demo.sh" "$ROOT" "$BUILD"
}

bench() {
  setup
  configure "$BUILD/bench" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DZV_BENCH=ON -DZV_TESTS=OFF
  cmake --build "$BUILD/bench" -j "$JOBS"
  for b in "$BUILD"/bench/bench/bench_*; do [ -x "$b" ] && "$b"; done
  # The Windows benchmarks go through IDispatch under Wine, each in front of
  # a virtual printer of its own.
  log "Windows benchmarks under Wine"
  configure "$BUILD/x64" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-x86_64.cmake"
  cmake --build "$BUILD/x64" -j "$JOBS" --target bench_print_output_win bench_print_bitmap_win \
    bench_async_output_win
  wine_prefix
  (cd "$BUILD/x64/bin" && "$ROOT/tests/with-vprinter.sh" 127.0.0.77 "$BUILD/bench/tools/vprinter/vprinter" \
     "$ROOT/cmake/wine-run.sh" ./bench_async_output_win.exe)
  (cd "$BUILD/x64/bin" && "$ROOT/tests/with-vprinter.sh" 127.0.0.74 "$BUILD/bench/tools/vprinter/vprinter" \
     "$ROOT/cmake/wine-run.sh" ./bench_print_output_win.exe)
  "$ROOT/tests/with-vprinter.sh" 127.0.0.79 "$BUILD/bench/tools/vprinter/vprinter" \
    "$ROOT/cmake/wine-run.sh" "$BUILD/x64/bin/bench_print_bitmap_win.exe"
}

# Each fuzzer of the native build for a million inputs (FUZZ_RUNS to change),
# with the count, time and coverage reached: the record of a long run.
fuzz() {
  setup
  configure_native
  cmake --build "$BUILD/native" -j "$JOBS" --target printer_parser_fuzz printer_bmp_fuzz
  "$ROOT/bench/fuzz_record.sh" "$BUILD/native" "${FUZZ_RUNS:-1000000}"
}

# The installer packages dist/talvero-opos-driver-x64.msi and -x86.msi.
package() {
  build
  log "installer packages (wixl)"
  "$ROOT/package/build.sh" "$ROOT" "$BUILD" "$ROOT/dist"
  log "packages: $ROOT/dist/talvero-opos-driver-x64.msi and -x86.msi"
}

case "${1:-}" in
  setup) setup ;;
  build) build ;;
  test) test_all ;;
  demo) demo ;;
  bench) bench ;;
  package) package ;;
  fuzz) fuzz ;;
  wine-ctest) shift; wine_ctest x64 "$@" ;;
  wine-ctest-x86) shift; wine_ctest x86 "$@" ;;
  tier) shift; tier "$@" ;;
  *) echo "usage: $0 setup|build|test|demo|bench|package|fuzz|wine-ctest|wine-ctest-x86 [ctest options]" >&2; exit 2 ;;
esac
