#!/usr/bin/env bash
# Installs the build in BUILD into a temporary prefix and runs the installed
# program on the example in EXAMPLES: the program, the manual and the
# documents must all be where a user looks for them.
set -euo pipefail
build=$1
examples=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/decrush-install.XXXXXX")
# The install lists what it installed in the build's install_manifest.txt,
# which a user's own install left there to uninstall by: kept as it was.
manifest=$build/install_manifest.txt
kept=$prefix.manifest
if [[ -f $manifest ]]; then cp -p "$manifest" "$kept"; fi
restore() {
  if [[ -f $kept ]]; then mv "$kept" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$prefix"
}
trap restore EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/decrush share/man/man1/decrush.1.gz share/doc/decrush/README \
         share/doc/decrush/LICENSE; do
  [[ -f $prefix/$f ]] || { echo "not installed: $f" >&2; exit 1; }
done
mkdir "$prefix/work"
cp "$examples/MUL16.GEN" "$prefix/work/"
(cd "$prefix/work" && "$prefix/bin/decrush" MUL16.GEN)
cmp "$prefix/work/MUL16.ASM" "$examples/expected/MUL16.ASM"
echo "installed into $prefix and converted the example"
