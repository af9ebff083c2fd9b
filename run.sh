#!/usr/bin/env bash
# Entry point: ./run.sh setup | build | test | demo | bench | package | wine-ctest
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
# package entries).
PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  wine64 libwine wine64-tools
  xvfb imagemagick
  libzint-dev libpng-dev libfreetype-dev fonts-dejavu-core fonts-wqy-microhei
  zbar-tools
  wixl msitools python3
)

log() { printf '\033[1m== %s\033[0m\n' "$*" >&2; }

setup() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing: ${missing[*]}"
  local sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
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

build() {
  setup
  log "native build (clang, ASan/UBSan)"
  configure_native
  cmake --build "$BUILD/native" -j "$JOBS"
  log "Windows x64 build (mingw-w64)"
  configure_x64
  cmake --build "$BUILD/x64" -j "$JOBS"
  log "Windows x86 build (mingw-w64, build and link only)"
  configure "$BUILD/x86" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" -DZV_TESTS=OFF
  cmake --build "$BUILD/x86" -j "$JOBS"
  mkdir -p "$ROOT/dist/x64" "$ROOT/dist/x86"
  cp "$BUILD"/x64/dist/* "$ROOT/dist/x64/"
  cp "$BUILD"/x86/dist/* "$ROOT/dist/x86/"
  log "artefacts in dist/x64 and dist/x86"
}

# Private Wine prefix for the tests, null graphics driver, one wineserver.
wine_prefix() {
  export WINEPREFIX="$BUILD/x64/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  export PATH="/usr/lib/wine:$PATH"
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
  trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
}

test_all() {
  build
  log "native tests"
  (cd "$BUILD/native" && ctest --output-on-failure -j "$JOBS")
  log "Windows tests under Wine"
  wine_prefix
  (cd "$BUILD/x64" && ctest --output-on-failure -j "$JOBS")
  log "cfgtool screenshots: $BUILD/x64/screenshots/cfgtool-100 and cfgtool-150 (100 % and 150 % scaling)"
  log "sotest screenshots and sample receipt: $BUILD/x64/screenshots/sotest-100 and sotest-150"
}

# A few Windows tests of the existing x64 build, for working on one part:
# ./run.sh wine-ctest -R printer_
wine_ctest() {
  cmake --build "$BUILD/x64" -j "$JOBS"
  wine_prefix
  (cd "$BUILD/x64" && ctest --output-on-failure "$@")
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
  cmake --build "$BUILD/x64" -j "$JOBS" --target bench_print_output_win bench_print_bitmap_win
  wine_prefix
  (cd "$BUILD/x64/bin" && "$ROOT/tests/with-vprinter.sh" 127.0.0.74 "$BUILD/bench/tools/vprinter/vprinter" \
     "$ROOT/cmake/wine-run.sh" ./bench_print_output_win.exe)
  "$ROOT/tests/with-vprinter.sh" 127.0.0.79 "$BUILD/bench/tools/vprinter/vprinter" \
    "$ROOT/cmake/wine-run.sh" "$BUILD/x64/bin/bench_print_bitmap_win.exe"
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
  wine-ctest) shift; wine_ctest "$@" ;;
  *) echo "usage: $0 setup|build|test|demo|bench|package|wine-ctest [ctest options]" >&2; exit 2 ;;
esac
