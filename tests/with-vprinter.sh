#!/usr/bin/env bash
# usage: tests/with-vprinter.sh ADDR VPRINTER COMMAND...
# Runs COMMAND with a virtual printer on ADDR:9100 (control ADDR:9101) and
# exits with COMMAND's status. The printer's stdio goes to a private
# directory, never to the caller's pipes, and it is always stopped.
set -u
if [ $# -lt 3 ]; then
  echo "usage: $0 ADDR VPRINTER COMMAND..." >&2
  exit 2
fi
ADDR="$1"; VPRINTER="$2"; shift 2
DIR="$(mktemp -d "${TMPDIR:-/tmp}/vprinter.XXXXXX")" || exit 2
PID=""

stop() {
  if [ -n "$PID" ] && kill -0 "$PID" 2>/dev/null; then
    kill -TERM "$PID" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$PID" 2>/dev/null
    wait "$PID" 2>/dev/null
  fi
  rm -rf "$DIR"
}
trap stop EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

"$VPRINTER" --listen "$ADDR:9100" --control "$ADDR:9101" \
  </dev/null >"$DIR/out" 2>"$DIR/err" &
PID=$!

# Up to 10 s for both sockets to listen.
for _ in $(seq 200); do
  grep -q '^READY ' "$DIR/out" 2>/dev/null && break
  if ! kill -0 "$PID" 2>/dev/null; then
    echo "with-vprinter: the printer did not start on $ADDR:" >&2
    cat "$DIR/err" >&2
    exit 1
  fi
  sleep 0.05
done
if ! grep -q '^READY ' "$DIR/out"; then
  echo "with-vprinter: no READY from the printer on $ADDR within 10 s" >&2
  cat "$DIR/err" >&2
  exit 1
fi

export ZV_PRINTER_ADDR="$ADDR" ZV_PRINTER_CONTROL="$ADDR:9101"
"$@"
exit $?
