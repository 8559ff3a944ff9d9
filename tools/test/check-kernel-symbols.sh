#!/usr/bin/env bash
# Checks the object file of each kernel built for one instruction set
# (DECRUSH_KERNELS in CMakeLists.txt): it may define its entry point and
# its flag and nothing else that the linker could share, no weak or unique
# symbol from a shared template or inline function, which the linker might
# then give to code that runs on any processor. Fails when it is given no
# kernel, or a kernel whose object is not among the objects.
#   check-kernel-symbols.sh NM KERNEL... -- OBJECT...
set -euo pipefail
nm=$1
shift
kernels=()
while (($#)) && [[ $1 != -- ]]; do
  kernels+=("$1")
  shift
done
(($#)) && shift
# CMake hands the objects over as one list, separated by semicolons.
IFS=';' read -ra objects <<<"$*"
if ((${#kernels[@]} == 0)); then
  echo "no kernel to check" >&2
  exit 1
fi
status=0
for kernel in "${kernels[@]}"; do
  object=
  for o in "${objects[@]}"; do
    [[ $(basename "$o") == "$kernel".cpp.o* ]] && object=$o
  done
  if [[ -z $object ]]; then
    echo "no object file of the kernel $kernel among the objects" >&2
    status=1
    continue
  fi
  # Defined symbols with linkage: T, D, R, B and V, W, u (weak, unique).
  symbols=$("$nm" --defined-only --extern-only -C "$object") || {
    echo "$nm cannot read $object" >&2
    status=1
    continue
  }
  # Type information (which UndefinedBehaviorSanitizer makes for the types
  # of functions) is data, the same whatever the instructions: any copy
  # will do.
  shared=$(awk '{ $1 = ""; sub(/^ /, ""); print }' <<<"$symbols" |
    grep -vE "^[TRD] decoder::(decode_$kernel\\(|${kernel}_built\$)" |
    grep -vE '^V typeinfo (name )?for ' || true)
  if [[ -n $shared ]]; then
    echo "$object shares what it was built for its instructions alone:" >&2
    echo "$shared" >&2
    status=1
  else
    echo "$object: its entry point and its flag alone"
  fi
done
exit $status
