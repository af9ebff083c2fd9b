#!/usr/bin/env bash
# usage: check_sotest_image.sh EXPORTS_FILE OBJDUMP EXE [OBJDUMP EXE]...
# sotest talks to the service objects only through the Control Objects: the
# program image check of the dialog programs, and no svcobj.dll import.
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/../../cfgtool/tests/check_program_image.sh" "$@" || exit 1
shift
while [ $# -ge 2 ]; do
  if "$1" -p "$2" | grep -qi 'DLL Name: *svcobj'; then echo "$2 imports svcobj.dll" >&2; exit 1; fi
  shift 2
done
