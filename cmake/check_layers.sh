#!/usr/bin/env bash
# Fails when a file of svcobj includes a folder its own folder may not use
# (the arrows of README "Layout"). Usage: check_layers.sh SOURCE_ROOT
set -euo pipefail
cd "${1:?source root}/svcobj"

# folder: the folders its files (and tests) may include, besides its own.
declare -A ALLOWED=(
  [foundation]=""
  [transport]="foundation"
  [escpos]="foundation"
  [com]="foundation"
  [service]="foundation transport escpos com"
  [printer]="foundation transport escpos com service"
  [drawer]="foundation escpos com service"
)

status=0
for dir in */; do
  dir=${dir%/}
  if [[ ! -v ALLOWED[$dir] ]]; then
    echo "svcobj/$dir: a folder without arrows; add it to README \"Layout\" and $0" >&2
    status=1
    continue
  fi
  while IFS=: read -r file line used; do
    [[ "$used" == "$dir" || " ${ALLOWED[$dir]} " == *" $used "* ]] && continue
    echo "svcobj/$file:$line: $dir may not include svcobj/$used/" >&2
    status=1
  done < <(grep -rnoE '^#include "svcobj/[a-z_]+/' "$dir" | sed -E 's|#include "svcobj/([a-z_]+)/|\1|')
done
[ $status -eq 0 ] && echo "include arrows of svcobj: ok"
exit $status
