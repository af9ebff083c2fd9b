#!/usr/bin/env bash
# usage: with-pty.sh PTY_PRINTER DEVICE COMMAND...
# Runs COMMAND with the scripted pty printer linked as the Wine prefix's
# dosdevices/DEVICE (com27, lpt8, ...). Exports ZV_PTY_PORT (the Windows
# port name, upper case) and ZV_PTY_RECORD (the record file as a Wine path).
set -u
HELPER="$1"; DEVICE="$2"; shift 2
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
PREFIX="${WINEPREFIX:-$here/build/x64/wineprefix}"
DIR="$(mktemp -d "${TMPDIR:-/tmp}/ptyprinter.XXXXXX")" || exit 2
LINK="$PREFIX/dosdevices/$DEVICE"
PID=""
stop() {
  if [ -n "$PID" ]; then kill -TERM "$PID" 2>/dev/null; wait "$PID" 2>/dev/null; fi
  rm -f "$LINK"
  rm -rf "$DIR"
}
trap stop EXIT
mkdir -p "$PREFIX/dosdevices"
"$HELPER" "$LINK" "$DIR/record" </dev/null >"$DIR/out" 2>"$DIR/err" &
PID=$!
for _ in $(seq 100); do
  grep -q '^READY' "$DIR/out" 2>/dev/null && break
  sleep 0.05
done
if ! grep -q '^READY' "$DIR/out"; then
  echo "with-pty: the pty printer did not start" >&2; cat "$DIR/err" >&2; exit 1
fi
export ZV_PTY_PORT="${DEVICE^^}" ZV_PTY_RECORD="Z:${DIR//\//\\}\\record"
"$@"
exit $?
