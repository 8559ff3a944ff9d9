#!/usr/bin/env bash
# Lints the manual, makes the Debian packages (amd64, arm64, armhf), the
# Windows zip and the web zip, lints the packages, unpacks the amd64 one in
# a root of its own and runs decrush from the PATH there and finds its
# manual, runs the ARM programs from their unpacked packages under
# qemu-user, decrush.exe from the unpacked zip under Wine, and holds the
# unpacked web zip to the site that the web workflow tested and converts
# from it in headless Chromium. Nothing is installed
# on the machine itself: a decrush of its own, or a run beside this one, is
# left as it was.
# Fails on any warning.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
work=$(mktemp -d "${TMPDIR:-/tmp}/decrush-packages.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The one version, as project() in CMakeLists.txt gives it.
version=$(sed -n 's/^project(decrush VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[[ -n $version ]] || { echo "no version in CMakeLists.txt's project()" >&2; exit 1; }
installed() { dpkg-query -W -f='${db:Status-Abbrev} ${Version}\n' decrush 2>/dev/null || true; }
installed_before=$(installed)

echo "manual: mandoc -Tlint, groff -ww"
lint=$( { mandoc -Tlint doc/decrush.1 || true; } 2>&1)
lint+=$(groff -mandoc -ww -z doc/decrush.1 2>&1)
if [[ -n $lint ]]; then
  echo "$lint" >&2
  exit 1
fi

echo "Debian package"
cmake --preset default >/dev/null
cmake --build --preset default
rm -f build/packages/decrush_*.deb
cpack --preset deb >/dev/null
deb=$(ls build/packages/decrush_*.deb)
# As root, lintian would only say that it runs as root.
lintian --fail-on error,warning --info $( ((EUID == 0)) && echo --allow-root) "$deb"
dpkg-deb -x "$deb" "$work/amd64"
cp examples/MUL16.GEN "$work/"
(cd "$work" && PATH="$work/amd64/usr/bin:/usr/bin:/bin" decrush MUL16.GEN)
cmp "$work/MUL16.ASM" examples/expected/MUL16.ASM
man -M "$work/amd64/usr/share/man" -w decrush
# Its README is the one for users: no building, no developing.
readme=$work/amd64/usr/share/doc/decrush/README
[[ -f $readme ]] && ! grep -qE 'cmake|## Developing|apt-get install' "$readme" || {
  echo "the package's README is not the one for its users" >&2
  exit 1
}
rm "$work/MUL16.ASM"

for pair in arm64:aarch64-linux-gnu:qemu-aarch64 armhf:arm-linux-gnueabihf:qemu-arm; do
  IFS=: read -r arch triple qemu <<<"$pair"
  echo "Debian package for $arch"
  cmake --preset "$arch" >/dev/null
  cmake --build --preset "$arch"
  rm -f "build/packages/decrush_${version}_$arch.deb"
  cpack --preset "deb-$arch" >/dev/null
  deb=build/packages/decrush_${version}_$arch.deb
  [[ $(dpkg-deb -f "$deb" Architecture) == "$arch" ]]
  lintian --fail-on error,warning --info $( ((EUID == 0)) && echo --allow-root) "$deb"
  dpkg-deb -x "$deb" "$work/$arch"
  cp examples/MUL16.GEN "$work/"
  (cd "$work" && "$qemu" -L "/usr/$triple" "$work/$arch/usr/bin/decrush" MUL16.GEN)
  cmp "$work/MUL16.ASM" examples/expected/MUL16.ASM
  rm "$work/MUL16.ASM"
done

echo "Windows zip"
cmake --preset windows >/dev/null
cmake --build --preset windows
rm -f build/packages/decrush-*.zip
cpack --preset windows-zip >/dev/null
unzip -q build/packages/decrush-*-windows-x86_64.zip -d "$work/zip"
exe=$(ls "$work"/zip/*/decrush.exe)
tools/test/check-resources.sh x86_64-w64-mingw32-windres "$exe" "$version"
# A README for Windows users, and the manual, beside the program.
grep -q "^decrush $version for Windows" "$work"/zip/*/README.txt
grep -q '%ERRORLEVEL%' "$work"/zip/*/README.txt
[[ -s $(ls "$work"/zip/*/decrush.html) ]]
for text in "$work"/zip/*/README.txt "$work"/zip/*/LICENSE.txt; do
  if grep -q $'[^\r]$' "$text"; then
    echo "$text has lines without CR LF" >&2
    exit 1
  fi
done
# A Wine prefix of its own, whose server alone is stopped afterwards.
export WINEPREFIX=$work/wine
tools/test/wine-session.sh start
trap 'tools/test/wine-session.sh stop; rm -rf "$work"' EXIT
cp examples/MUL16.GEN "$work/"
(cd "$work" && WINEDEBUG=-all wine "$exe" MUL16.GEN)
cmp "$work/MUL16.ASM" examples/expected/MUL16.ASM
rm "$work/MUL16.ASM"

echo "web zip"
cmake --preset web >/dev/null
cmake --build --preset web
rm -f build/packages/decrush-*-web.zip
cpack --preset web-zip >/dev/null
unzip -q build/packages/decrush-*-web.zip -d "$work/web"
# A README for the page's user, in CR LF.
grep -q "^decrush $version in a browser" "$work"/web/*/README.txt
grep -q 'index.html' "$work"/web/*/README.txt
if grep -q $'[^\r]$' "$work"/web/*/README.txt; then
  echo "the web zip's README.txt has lines without CR LF" >&2
  exit 1
fi
# The zip holds the site that the web workflow tested, byte for byte, and
# the page from it converts in Chromium: its first batches of files alone,
# the steps that the workflow ran on that site left out.
unpacked=$(ls -d "$work"/web/*/)
diff -r -x README.txt -x LICENSE.txt -x fflate-LICENSE.txt build/web/web/site "$unpacked"
for file in README.txt LICENSE.txt fflate-LICENSE.txt; do
  [[ -s $unpacked/$file ]] || { echo "the web zip lacks $file" >&2; exit 1; }
done
[[ -d web/test/node_modules/puppeteer-core ]] ||
  (cd web/test && npm ci --no-audit --no-fund --loglevel=error)
node web/test/browser.mjs --site "$unpacked" --native build/default/decrush \
  --example examples/MUL16.GEN --out "$work" --only none
if [[ $(installed) != "$installed_before" ]]; then
  echo "the machine's own decrush package changed: $installed_before -> $(installed)" >&2
  exit 1
fi
echo "packages: no findings"
