#!/usr/bin/env bash
# Prints why each test of BUILD's last test run was skipped, whole or in
# part: ctest names a skipped test without its reason, and shows nothing of
# a test that passed, such as a browser test that skipped what one engine
# cannot do. Run by a workflow's last step, once its tests have run.
set -euo pipefail
log=$1/Testing/Temporary/LastTest.log
if [[ ! -f $log ]]; then
  echo "no test run to report on in $1"
  exit 0
fi
awk '
  /^[0-9]+\/[0-9]+ Testing: / {
    name = $0
    sub(/^[^:]*: /, "", name)
    sub(/  # GetParam\(\).*/, "", name)
    n = 0
    if (name != "skip_reasons") others++
    next
  }
  /^Output:$/ { getline; inside = 1; next }
  /^<end of output>$/ { inside = 0; next }
  # A test that passed with parts skipped says which, one per line.
  inside && /^SKIP: / { print name ", in part: " substr($0, 7); parts++; next }
  # GoogleTest frames its reason with lines of its own.
  inside && NF && !/^\[/ && !/^Running main\(\)/ && !/^Note: Google Test filter/ && !/: Skipped$/ {
    why[++n] = $0
    next
  }
  /^Skip regular expression found/ {
    reason = ""
    for (i = 1; i <= n; i++) reason = reason (i > 1 ? " " : "") why[i]
    print name ", skipped: " (reason == "" ? "(no reason given)" : reason)
    whole++
  }
  END {
    if (others == 0) print "The last test run here was this report'"'"'s own: run the tests first."
    else if (whole + parts == 0) print "No test was skipped, whole or in part."
    else printf "Skipped: %d whole, %d in part.\n", whole, parts
  }
' "$log"
