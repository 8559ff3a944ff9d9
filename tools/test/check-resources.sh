#!/usr/bin/env bash
# Reads the resources back out of a built decrush.exe, with the cross
# toolchain's windres, and checks that it carries its version (the
# project's one version) and its application manifest: long paths, the
# Windows versions it supports, no elevation.
#   check-resources.sh WINDRES EXE VERSION
set -euo pipefail
windres=$1
exe=$2
version=$3
major=${version%%.*}
minor=${version#*.}
minor=${minor%%.*}
resources=$("$windres" -i "$exe" -O rc)
status=0
expect() {
  if ! grep -qF -- "$1" <<<"$resources"; then
    echo "$exe lacks $2: no $1" >&2
    status=1
  fi
}
expect "FILEVERSION $major, $minor, 0, 0" "its file version"
expect "PRODUCTVERSION $major, $minor, 0, 0" "its product version"
expect "VALUE \"FileVersion\", \"$version\"" "its file version text"
expect "VALUE \"ProductVersion\", \"$version\"" "its product version text"
expect 'VALUE "ProductName", "decrush"' "its product name"
expect 'VALUE "OriginalFilename", "decrush.exe"' "its original file name"
expect 'VALUE "FileDescription", "decrush: ' "its description"
expect 'VALUE "LegalCopyright", "Copyright' "its copyright"
expect '1 24 /* RT_MANIFEST */' "an application manifest"
# In the manifest, as windres quotes it.
expect '<longPathAware xmlns=""http://schemas.microsoft.com/SMI/2016/WindowsSettings"">true</longPathAware>' "long path awareness"
expect '<supportedOS Id=""{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}""/>' "Windows 10 and 11 among its systems"
expect '<requestedExecutionLevel level=""asInvoker""' "asInvoker"
((status == 0)) && echo "$exe: its version $version and its manifest"
exit $status
