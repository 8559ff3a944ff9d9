#!/usr/bin/env bash
# Builds the native decrush in build/default, for the page's outputs to be
# held to; configures it first when it has not been.
set -euo pipefail
cd "$1"
[[ -f build/default/CMakeCache.txt ]] || cmake --preset default >/dev/null
cmake --build --preset default --target decrush
