#!/usr/bin/env bash
# Runs a Windows test program under Wine in the build's private prefix.
# run.sh creates the prefix and keeps one wineserver alive for the run.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$here/build/x64/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export PATH="/usr/lib/wine:$PATH"
exec wine64 "$@"
