#!/usr/bin/env bash
# Runs a Windows program under Wine, as the Windows build's tests do. Now
# and then Wine fails to start a process at all: it exits at once, having
# printed nothing. A test program always prints, so such a run says nothing
# of the test and is tried again, at most twice.
set -uo pipefail
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2 3; do
  wine "$@" >"$out" 2>"$err"
  status=$?
  if ((status == 0)) || [[ -s $out || -s $err ]]; then
    break
  fi
  echo "wine-run: Wine exited with $status before the program printed anything (attempt $attempt)" >&2
done
cat "$out"
cat "$err" >&2
exit "$status"
