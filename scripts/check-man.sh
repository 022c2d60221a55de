#!/usr/bin/env bash
# Checks the manual pages: groff's warnings through man, and mandoc's lint at its warning
# level (its style notes, long source lines among them, are left alone). Exit 0 when neither
# says anything. Usage: scripts/check-man.sh [SOURCE_DIR]
set -u
src=${1:-$(dirname "$0")/..}
status=0
for page in "$src"/man/*.[0-9]; do
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  if [ -n "$out" ]; then
    echo "man --warnings on $page:"
    echo "$out"
    status=1
  fi
  if command -v mandoc >/dev/null; then
    out=$(mandoc -T lint -W warning "$page" 2>&1)
    if [ -n "$out" ]; then
      echo "$out"
      status=1
    fi
  else
    echo "mandoc is missing (package mandoc)"
    status=1
  fi
done
exit $status
