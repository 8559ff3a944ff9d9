#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy) and cppcheck over the program, the
# fuzz targets and the benchmarks, and checks the layout of all C++ sources
# against .clang-format; fails on any finding. A finding that is
# wrong is suppressed in place, with the reason beside it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

# clang-tidy reads the compile commands of a configuration that builds all.
cmake --preset analysis >/dev/null
shopt -s globstar
sources=(src/**/*.cpp fuzz/*.cpp bench/*.cpp)
# clang-tidy reads the Windows units with this system's headers, which lack
# windows.h; cppcheck, which needs no system headers, reads them below.
posix_sources=()
for s in "${sources[@]}"; do
  [[ $s == *_windows.cpp ]] || posix_sources+=("$s")
done
# clang-tidy counts the warnings that it hid in system headers on stderr
# ("N warnings generated"); only its findings are shown.
status=0
clang-tidy --quiet -p build/analysis "${posix_sources[@]}" >build/analysis/clang-tidy.log 2>&1 ||
  status=$?
grep -vE '^[0-9]+ warnings?( and [0-9]+ errors?)? generated\.$' build/analysis/clang-tidy.log || true
if ((status != 0)); then
  echo "clang-tidy: findings in ${#posix_sources[@]} files" >&2
  exit 1
fi
echo "clang-tidy: ${#posix_sources[@]} files, no findings"

cppcheck --quiet --error-exitcode=1 --inline-suppr --std=c++20 --language=c++ \
  --enable=warning,performance,portability --suppress=missingIncludeSystem \
  -I src -I bench -I tests "${sources[@]}" web/*.cpp
clang-format --dry-run --Werror src/**/*.[ch]pp tests/*.[ch]pp bench/*.[ch]pp fuzz/*.cpp web/*.cpp
echo "static analysis: no findings"
