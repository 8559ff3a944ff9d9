#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy, and tests/.clang-tidy for the
# tests) over the program, the tests, the fuzz targets and the benchmarks,
# as built for this system and for Windows, and cppcheck over the program,
# the fuzz targets and the benchmarks, and checks the layout of all C++ sources
# against .clang-format; fails on any finding. A finding that is
# wrong is suppressed in place, with the reason beside it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

# clang-tidy reads the units of a build's compile commands: a
# configuration that builds all, for this system, and the Windows build,
# whose units it reads as MinGW-w64 compiles them, with MinGW's own C++
# library; every unit in the tree, tests included, but GoogleTest's and the
# resource script. The Windows build is configured in a folder of its
# own, so that this runs beside the Windows workflow.
cmake --preset analysis >/dev/null
cmake --preset windows -B build/analysis-windows >/dev/null
mingw_cxx=$(x86_64-w64-mingw32-g++-posix -print-file-name=include)/c++
[[ -d $mingw_cxx ]] || { echo "MinGW-w64's C++ headers not found (apt-get install g++-mingw-w64-x86-64-posix)" >&2; exit 1; }
windows_args=(--extra-arg-before=--target=x86_64-w64-mingw32 --extra-arg=-nostdinc++
              "--extra-arg=-isystem$mingw_cxx" "--extra-arg=-isystem$mingw_cxx/x86_64-w64-mingw32"
              "--extra-arg=-isystem$mingw_cxx/backward")
# A unit that clang-tidy found clean is not analysed again until something
# that its findings depend on changes (tools/ci/tidy-keys.py), as ccache
# does for a compile: its key is kept in this cache.
cache=${DECRUSH_TIDY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/decrush-clang-tidy}
mkdir -p "$cache"
# tidy_one BUILD CACHE ARGS... UNIT KEY: clang-tidy over UNIT, its key kept
# when it finds nothing.
tidy_one() {
  local build=$1 cache=$2
  shift 2
  local key=${*: -1} unit=${*: -2:1}
  clang-tidy --quiet -p "$build" "${@:1:$#-2}" "$unit" && touch "$cache/$key"
}
export -f tidy_one
# tidy BUILD WHAT PART [ARGS]: clang-tidy over the units of BUILD whose
# paths match PART (tidy-keys.py), named WHAT, that are not known clean,
# one process per core; its count of the warnings that it hid in system
# headers ("N warnings generated") is left out, its findings shown.
tidy() {
  local build=$1 what=$2 part=$3 status=0
  shift 3
  local -a keyed=() todo=()
  local keys
  keys=$(python3 tools/ci/tidy-keys.py "$build" "$root" "$part" "$@") && [[ -n $keys ]] || {
    echo "clang-tidy: $what of $build not listed" >&2
    return 1
  }
  mapfile -t keyed <<<"$keys"
  local line
  for line in "${keyed[@]}"; do
    [[ -e $cache/${line%% *} ]] || todo+=("${line#* }" "${line%% *}")
  done
  if ((${#todo[@]})); then
    printf '%s\0' "${todo[@]}" |
      xargs -0 -P "$(nproc)" -n 2 bash -c 'tidy_one "$@"' _ "$build" "$cache" "$@" \
        >"$build/clang-tidy.log" 2>&1 || status=$?
    grep -vE '^[0-9]+ warnings?( and [0-9]+ errors?)? generated\.$' "$build/clang-tidy.log" || true
  fi
  if ((status != 0)); then
    echo "clang-tidy: findings in $what of $build" >&2
    return 1
  fi
  echo "clang-tidy: $what of $build, ${#keyed[@]} units, $((${#keyed[@]} - ${#todo[@]} / 2)) known clean, no findings"
}
# The static analyzer reads the tests in its shallow mode: every path of a
# test's own code still, but without following calls deep into GoogleTest
# and the standard library, where it spent its whole budget on every test
# (seconds each, half the analysis). The program, the fuzz targets and the
# benchmarks it reads in full.
shallow=(--extra-arg=-Xclang --extra-arg=-analyzer-config --extra-arg=-Xclang --extra-arg=mode=shallow)
tidy build/analysis 'all but the tests' '(?!tests/)'
tidy build/analysis 'the tests' 'tests/' "${shallow[@]}"
tidy build/analysis-windows 'all but the tests' '(?!tests/)' "${windows_args[@]}"
tidy build/analysis-windows 'the tests' 'tests/' "${windows_args[@]}" "${shallow[@]}"

shopt -s globstar
sources=(src/**/*.cpp fuzz/*.cpp bench/*.cpp)
cppcheck --quiet --error-exitcode=1 --inline-suppr --std=c++20 --language=c++ \
  --enable=warning,performance,portability --suppress=missingIncludeSystem \
  -I src -I bench -I tests "${sources[@]}" web/*.cpp
clang-format --dry-run --Werror src/**/*.[ch]pp tests/*.[ch]pp bench/*.[ch]pp fuzz/*.cpp web/*.cpp
echo "static analysis: no findings"
