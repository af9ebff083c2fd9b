#!/usr/bin/env bash
# usage: check_dll_exports.sh ALLOWED OBJDUMP DLL [OBJDUMP DLL]...
# Fails when a DLL exports a name its ALLOWED list does not admit.
set -u
allowed="$1"; shift
plain=() patterns=()
while read -r kind name; do
  case "$kind" in ''|'#'*) continue ;; esac
  case "$kind" in
    # Itanium mangling: members _ZN/_ZNK<len><name>, vtable _ZTV, typeinfo _ZTI.
    class) patterns+=("^_Z(N|NK|TV|TI|TS)${#name}${name}") ;;
    function) patterns+=("^_Z${#name}${name}") ;;
    *) plain+=("$kind") ;;
  esac
done <"$allowed"
status=0
while [ $# -ge 2 ]; do
  objdump="$1"; dll="$2"; shift 2
  if [ ! -f "$dll" ]; then
    echo "missing DLL: $dll" >&2; status=1; continue
  fi
  count=0
  while read -r name; do
    count=$((count + 1))
    for p in "${plain[@]}"; do [ "$name" = "$p" ] && continue 2; done
    for p in "${patterns[@]}"; do [[ "$name" =~ $p ]] && continue 2; done
    echo "$dll: exports $name, which $allowed does not admit" >&2
    status=1
  done < <("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk 'NR > 1 && NF {print $NF}')
  echo "$dll: $count exports"
done
exit $status
