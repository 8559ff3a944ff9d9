#!/usr/bin/env bash
# Holds skip-reasons.sh to what it must say of ctest logs made up here, in
# a folder of this test's own: no run, a run of the report alone, a run
# with nothing skipped, and one with tests skipped whole and in part.
#   check-skip-reasons.sh SKIP-REASONS
set -euo pipefail
report=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/decrush-skip-reasons.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0

# One test's entry in ctest's LastTest.log, as ctest writes it: NAME, the
# lines of its output, and whether ctest found it skipped.
entry() {
  local name=$1 output=$2 skipped=$3
  printf '1/9 Testing: %s\n1/9 Test: %s\nCommand: "%s"\nOutput:\n' "$name" "$name" "$name"
  printf -- '----------------------------------------------------------\n%s\n<end of output>\n' "$output"
  printf 'Test time =   0.00 sec\n----------------------------------------------------------\n'
  if [[ $skipped == skipped ]]; then
    printf 'Test Pass Reason:\nSkip regular expression found in output. Regex=[\\[  SKIPPED \\]]\n'
  else
    printf 'Test Passed.\n'
  fi
  printf -- '----------------------------------------------------------\n\n'
}
gtest_skip() {
  printf 'Running main() from gtest_main.cc\nNote: Google Test filter = %s\n[ RUN      ] %s\n' "$1" "$1"
  printf 'x.cpp:3: Skipped\n%s\n[  SKIPPED ] %s (0 ms)' "$2" "$1"
}
own=$(entry skip_reasons 'The last test run here was this report'"'"'s own: run the tests first.' passed)
passed=$(entry Decode.ByteCases '[       OK ] Decode.ByteCases (0 ms)' passed)
whole=$(entry Driver.Fifo "$(gtest_skip Driver.Fifo 'no FIFO here')" skipped)
part=$(entry page_in_webkit $'SKIP: a folder dropped from disk: not in this engine\nall other steps passed' passed)

# Checks that the report on a build whose log is LOG says EXPECTED.
check() {
  local what=$1 log=$2 expected=$3
  rm -rf "$work/build"
  mkdir -p "$work/build/Testing/Temporary"
  [[ $log == none ]] || printf '%s\n' "$log" >"$work/build/Testing/Temporary/LastTest.log"
  local said
  said=$("$report" "$work/build")
  if [[ $said != "$expected" ]]; then
    printf '%s: the report says\n%s\ninstead of\n%s\n' "$what" "$said" "$expected" >&2
    status=1
  fi
}
check "no run" none "no test run to report on in $work/build"
check "the report's own run" "$own" "The last test run here was this report's own: run the tests first."
check "nothing skipped" "$passed"$'\n'"$own" "No test was skipped, whole or in part."
check "skipped whole and in part" "$passed"$'\n'"$whole"$'\n'"$part" \
  "Driver.Fifo, skipped: no FIFO here
page_in_webkit, in part: a folder dropped from disk: not in this engine
Skipped: 1 whole, 1 in part."
exit $status
