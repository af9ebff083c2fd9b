#!/usr/bin/env bash
# usage: tests/isolated.sh COMMAND...
# Runs COMMAND in a network namespace of its own (with its own loopback, so
# the fixed 127.0.0.N addresses of the tests cannot collide with another run).
# Two test tiers, or two work trees, can then run side by side. /tmp stays
# shared: a checkout may live there, X displays are taken by their lock files
# there, and Wine's server sockets are one per prefix. Where the machine does
# not allow namespaces, COMMAND runs as it is and says so once.
set -u
if [ $# -lt 1 ]; then
  echo "usage: $0 COMMAND..." >&2
  exit 2
fi
if [ "${ZV_ISOLATED:-}" = 1 ]; then exec "$@"; fi
if unshare -n true 2>/dev/null; then
  exec unshare -n bash -c '
    ip link set lo up || exit 2
    export ZV_ISOLATED=1
    exec "$@"' isolated "$@"
fi
echo "isolated.sh: no network namespace here; running without isolation" >&2
exec "$@"
