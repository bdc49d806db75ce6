#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs the whole
# test suite: unit and integration tests (ctest), the schema check with a real JSON Schema
# validator, and a bounded run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup-debian.sh

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
jobs=$(nproc)

cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"
# The official MCP client some tests start comes from the committed lock file.
(cd testing/mcp_client && npm ci --no-audit --no-fund --prefer-offline --loglevel=error </dev/null)
ctest --preset dev -j "$jobs"

passed=0
failed=0
for check in scripts/checks/*.sh; do
  [[ -e "$check" ]] || continue
  echo "== $check"
  if bash "$check"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "check failed: $check"
  fi
done
echo "checks: $passed passed, $failed failed"
((failed == 0))
