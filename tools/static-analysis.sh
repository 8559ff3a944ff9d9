#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy) and cppcheck over the program, the
# fuzz target and the benchmarks, and checks the layout of all C++ sources
# against .clang-format; fails on any finding. A finding that is
# wrong is suppressed in place, with the reason beside it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# clang-tidy reads the compile commands of a configuration that builds all.
cmake --preset analysis >/dev/null
sources=(src/*.cpp fuzz/*.cpp bench/*.cpp)
clang-tidy --quiet -p build/analysis "${sources[@]}"

cppcheck --quiet --error-exitcode=1 --inline-suppr --std=c++20 --language=c++ \
  --enable=warning,performance,portability --suppress=missingIncludeSystem \
  -I src -I bench "${sources[@]}"
clang-format --dry-run --Werror src/*.[ch]pp tests/*.[ch]pp bench/*.[ch]pp fuzz/*.cpp
echo "static analysis: no findings"
