#!/usr/bin/env bash
# usage: check_exports.sh NAMES_FILE OBJDUMP DLL [OBJDUMP DLL]...
# Fails when a DLL's export table lacks a name of NAMES_FILE.
set -u
names="$1"; shift
status=0
while [ $# -ge 2 ]; do
  objdump="$1"; dll="$2"; shift 2
  if [ ! -f "$dll" ]; then
    echo "missing DLL: $dll" >&2; status=1; continue
  fi
  exports="$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '{print $NF}')"
  while read -r kind name; do
    case "$kind" in ''|'#'*) continue ;; esac
    if [ -z "$name" ]; then name="$kind"; kind=function; fi
    case "$kind" in
      function) grep -qx -- "$name" <<<"$exports" ;;
      # Itanium mangling: the class name as a length-prefixed component.
      class) grep -q -- "^_ZN${#name}${name}" <<<"$exports" ;;
      record) grep -q -- "${#name}${name}" <<<"$exports" ;;
    esac || { echo "$dll: export missing: $kind $name" >&2; status=1; }
  done <"$names"
done
[ $status -eq 0 ] && echo "all exports present"
exit $status
