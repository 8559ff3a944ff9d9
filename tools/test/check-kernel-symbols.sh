#!/usr/bin/env bash
# Checks the object files of the kernels built for one instruction set
# (SSSE3, AVX2): each may define its entry point and its flag and nothing
# else that the linker could share, no weak or unique symbol from a shared
# template or inline function, which the linker might then give to code
# that runs on any processor.
#   check-kernel-symbols.sh NM OBJECT...
set -euo pipefail
nm=$1
shift
status=0
for object in "$@"; do
  case $object in
  *ssse3.cpp.o* | *avx2.cpp.o*) ;;
  *) continue ;;
  esac
  # Defined symbols with linkage: T, D, R, B and V, W, u (weak, unique).
  shared=$("$nm" --defined-only --extern-only -C "$object" |
    awk '{ $1 = ""; sub(/^ /, ""); print }' |
    grep -vE '^[TRD] decoder::(decode_(ssse3|avx2)\(|(ssse3|avx2)_built$)' || true)
  if [[ -n $shared ]]; then
    echo "$object shares what it was built for its instructions alone:" >&2
    echo "$shared" >&2
    status=1
  else
    echo "$object: its entry point and its flag alone"
  fi
done
exit $status
