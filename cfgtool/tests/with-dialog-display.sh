#!/usr/bin/env bash
# usage: with-dialog-display.sh PREFIX DPI SHOTS COMMAND...
# Runs COMMAND (a Windows program under Wine) on a private Xvfb display, the
# first free one of ZV_DISPLAYS (default :91..:99), in the dialog tests' own Wine prefix PREFIX
# (X11 driver, captions drawn by Wine, LogPixels DPI). The screenshots the
# program leaves as BMP files in SHOTS become PNG files there, and ESC/POS
# streams it leaves as .escpos files become pictures of the paper (with the
# virtual printer ZV_VPRINTER_BIN). Xvfb and the
# prefix's wineserver are always stopped; exits with COMMAND's status.
# The demo (tools/demo.sh) runs its Windows part on it as well.
set -u
if [ $# -lt 4 ]; then
  echo "usage: $0 PREFIX DPI SHOTS COMMAND..." >&2
  exit 2
fi
PREFIX="$1"; DPI="$2"; SHOTS="$3"; shift 3
export WINEPREFIX="$PREFIX" WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="mscoree,mshtml="
export PATH="/usr/lib/wine:$PATH"
XPID=""
LOG="$(mktemp -d "${TMPDIR:-/tmp}/dialogs.XXXXXX")" || exit 2

stop() {
  wineserver -k >/dev/null 2>&1
  if [ -n "$XPID" ]; then
    kill -TERM "$XPID" 2>/dev/null
    wait "$XPID" 2>/dev/null
  fi
  rm -rf "$LOG"
}
trap stop EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# A display of our own: another run may hold one of the numbers.
for n in ${ZV_DISPLAYS:-91 92 93 94 95 96 97 98 99}; do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp </dev/null >"$LOG/xvfb" 2>&1 &
  XPID=$!
  # Ours once the display's lock file names our server (two runs may try
  # the same number at once; the loser's server exits).
  owner=""
  for _ in $(seq 100); do
    owner="$(tr -d ' \n' 2>/dev/null <"/tmp/.X$n-lock")"
    [ -e "/tmp/.X11-unix/X$n" ] && [ -n "$owner" ] && break
    kill -0 "$XPID" 2>/dev/null || break
    sleep 0.05
  done
  if [ "$owner" = "$XPID" ] && kill -0 "$XPID" 2>/dev/null; then
    export DISPLAY=":$n"
    break
  fi
  kill "$XPID" 2>/dev/null; wait "$XPID" 2>/dev/null; XPID=""
done
if [ -z "$XPID" ]; then
  echo "with-dialog-display: no free display among ${ZV_DISPLAYS:-91 92 93 94 95 96 97 98 99}" >&2
  cat "$LOG/xvfb" >&2
  exit 1
fi

# The prefix is made once, in English whatever language a run asks for (a
# prefix made under another LANG keeps that language's fonts); its settings
# take effect from the next program.
neutral() { LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 "$@"; }
if [ ! -f "$PREFIX/.zv-dialogs-ready" ]; then
  rm -rf "$PREFIX"
  neutral wine64 wineboot -i </dev/null >/dev/null 2>&1
  neutral wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
  neutral wine64 reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$DPI" /f </dev/null >/dev/null 2>&1
  wineserver -w
  touch "$PREFIX/.zv-dialogs-ready"
fi
neutral wineserver -p </dev/null >/dev/null 2>&1
neutral wine64 wineboot </dev/null >/dev/null 2>&1

mkdir -p "$SHOTS"
rm -f "$SHOTS"/*.bmp "$SHOTS"/*.escpos
"$@"
status=$?
for bmp in "$SHOTS"/*.bmp; do
  [ -e "$bmp" ] || continue
  convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
done
for stream in "$SHOTS"/*.escpos; do
  [ -e "$stream" ] && [ -n "${ZV_VPRINTER_BIN:-}" ] || continue
  "$ZV_VPRINTER_BIN" --decode "$stream" --png "${stream%.escpos}.png" >"${stream%.escpos}.txt" 2>&1
done
exit $status
