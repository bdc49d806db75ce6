#!/usr/bin/env bash
# Tests the log call check: it passes on this tree, and fails, naming the file and line, on a
# call whose text carries its own component or marker.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "log-calls_test: $*" >&2; exit 1; }
check() { bash "$root/scripts/checks/log-calls.sh" "$1" 2>&1; }

output=$(check "$root") || fail "fails on this tree:"$'\n'"$output"

expect() {
  local want=$1 call=$2 output status
  rm -rf "$work/tree" && mkdir -p "$work/tree/app"
  printf 'void f() {\n  %s\n}\n' "$call" >"$work/tree/app/writer.cpp"
  output=$(check "$work/tree") && status=0 || status=$?
  ((status == want)) || fail "'$call': exit $status, want $want"$'\n'"$output"
  ((want == 0)) || grep -qF "app/writer.cpp:2:" <<<"$output" || fail "'$call': does not name the line"$'\n'"$output"
}

expect 0 'base::log(base::LogLevel::info, base::LogTag::Tap, "TapDispatch", "tap injected");'
expect 0 'base::log(base::LogLevel::warn, base::LogTag::Tap, "TapDispatch", std::string("no target: ") + why);'
expect 1 'base::log(base::LogLevel::info, base::LogTag::Tap, "TapDispatch", "[TapDispatch] tap injected");'
expect 1 'base::log(base::LogLevel::warn, base::LogTag::Tap, "TapDispatch", std::string("[TapDispatch] no target: ") + why);'
expect 1 'base::log(base::LogLevel::warn, base::LogTag::Tap, "TapDispatch", "\u26A0\uFE0F no target");'
expect 1 'base::log(base::LogLevel::warn, base::LogTag::Tap, "[TapDispatch]", "no target");'
echo "log-calls_test: ok"
