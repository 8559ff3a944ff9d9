#!/usr/bin/env bash
# Fails unless the Windows program PROGRAM imports only DLLs that every
# Windows system has: linked statically, it needs no libstdc++, libgcc or
# winpthread DLL beside it.
set -euo pipefail
program=$1
imports=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p')
echo "$program imports:" $imports
bad=$(grep -viE '^(kernel32|msvcrt|user32|advapi32|shell32|ntdll|ucrtbase|api-ms-win-.*)\.dll$' <<<"$imports" || true)
if [[ -n $bad ]]; then
  echo "not a system DLL:" $bad >&2
  exit 1
fi
