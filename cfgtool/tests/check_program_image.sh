#!/usr/bin/env bash
# usage: check_program_image.sh EXPORTS_FILE OBJDUMP EXE [OBJDUMP EXE]...
# Fails unless each program exports exactly the names of EXPORTS_FILE and
# imports nothing but Windows' own DLLs and svcobj.dll (everything else is
# linked in statically).
set -u
expected="$(grep -v '^#' "$1" | sed '/^$/d' | sort)"; shift
allowed='^(ADVAPI32|COMCTL32|COMDLG32|KERNEL32|MSVCRT|SETUPAPI|USER32|GDI32|WINSPOOL|WS2_32|OLE32|OLEAUT32|SHELL32|SVCOBJ)\.(DLL|DRV)$'
status=0
while [ $# -ge 2 ]; do
  objdump="$1"; exe="$2"; shift 2
  if [ ! -f "$exe" ]; then echo "missing program: $exe" >&2; status=1; continue; fi
  dump="$("$objdump" -p "$exe")"
  exports="$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | awk '/^\t\[/ {print $NF}' | sort)"
  if [ "$exports" != "$expected" ]; then
    echo "$exe exports:" >&2; echo "$exports" >&2; status=1
  fi
  while read -r dll; do
    [[ "${dll^^}" =~ $allowed ]] || { echo "$exe imports $dll" >&2; status=1; }
  done < <(awk '/DLL Name:/ {print $3}' <<<"$dump")
done
[ $status -eq 0 ] && echo "exports and imports as expected"
exit $status
