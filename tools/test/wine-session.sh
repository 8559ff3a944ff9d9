#!/usr/bin/env bash
# Starts (start) or stops (stop) the Wine session that the Windows tests run
# in. A first Wine process would otherwise start the Wine server and Wine's
# services itself, and they would hold the test runner's output open; so
# the prefix is made first, then a persistent server is started with its
# output elsewhere, and Wine's services once, before any test runs.
set -euo pipefail
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
prefix=${WINEPREFIX:-$HOME/.wine}

case ${1:-} in
start)
  if [[ ! -f $prefix/system.reg ]]; then
    wine wineboot -i </dev/null >/dev/null 2>&1
    wineserver -w
  fi
  setsid wineserver -p </dev/null >/dev/null 2>&1 &
  wine wineboot </dev/null >/dev/null 2>&1
  ;;
stop)
  wineserver -k </dev/null >/dev/null 2>&1 || true
  ;;
*)
  echo "usage: $0 start|stop" >&2
  exit 2
  ;;
esac
