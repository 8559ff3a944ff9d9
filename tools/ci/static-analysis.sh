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
units() {
  sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$1/compile_commands.json" |
    grep "^$root/" | grep -v -e "^$root/build/" -e '\.rc$' | sort -u
}
mingw_cxx=$(x86_64-w64-mingw32-g++-posix -print-file-name=include)/c++
[[ -d $mingw_cxx ]] || { echo "MinGW-w64's C++ headers not found (apt-get install g++-mingw-w64-x86-64-posix)" >&2; exit 1; }
windows_args=(--extra-arg-before=--target=x86_64-w64-mingw32 --extra-arg=-nostdinc++
              "--extra-arg=-isystem$mingw_cxx" "--extra-arg=-isystem$mingw_cxx/x86_64-w64-mingw32"
              "--extra-arg=-isystem$mingw_cxx/backward")
# tidy BUILD [ARGS]: clang-tidy over BUILD's units, one process per core;
# its count of the warnings that it hid in system headers ("N warnings
# generated") is left out, its findings shown.
tidy() {
  local build=$1 status=0
  shift
  local -a files
  mapfile -t files < <(units "$build")
  printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy --quiet -p "$build" "$@" \
    >"$build/clang-tidy.log" 2>&1 || status=$?
  grep -vE '^[0-9]+ warnings?( and [0-9]+ errors?)? generated\.$' "$build/clang-tidy.log" || true
  if ((status != 0)); then
    echo "clang-tidy: findings in $build" >&2
    return 1
  fi
  echo "clang-tidy: ${#files[@]} units of $build, no findings"
}
tidy build/analysis
tidy build/analysis-windows "${windows_args[@]}"

shopt -s globstar
sources=(src/**/*.cpp fuzz/*.cpp bench/*.cpp)
cppcheck --quiet --error-exitcode=1 --inline-suppr --std=c++20 --language=c++ \
  --enable=warning,performance,portability --suppress=missingIncludeSystem \
  -I src -I bench -I tests "${sources[@]}" web/*.cpp
clang-format --dry-run --Werror src/**/*.[ch]pp tests/*.[ch]pp bench/*.[ch]pp fuzz/*.cpp web/*.cpp
echo "static analysis: no findings"
