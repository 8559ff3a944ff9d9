#!/usr/bin/env bash
# Builds the native decrush in a folder of its own (build/native), for the
# page's outputs to be held to, so that the page's tests need wait for no
# other build; configures it first when it has not been.
set -euo pipefail
cd "$1"
[[ -f build/native/CMakeCache.txt ]] || cmake --preset native >/dev/null
cmake --build --preset native
