#!/usr/bin/env bash
# Tests the README limits check: it passes on this tree's README, and fails, naming the name, on
# each kind of name planted in the section that the tree does not have.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "readme-limits_test: $*" >&2; exit 1; }
check() { bash "$root/scripts/checks/readme-limits.sh" "$1" 2>&1; }

output=$(check "$root") || fail "fails on this tree's README:"$'\n'"$output"

# A tree of a few files, with the section's one line planted in it.
plant() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/app" "$work/tree/scripts"
  printf 'add_executable(quarnel main.cpp)\n' >"$work/tree/CMakeLists.txt"
  printf 'getenv("QUARNEL_REAL_SETTING");\n' >"$work/tree/app/settings.cpp"
  : >"$work/tree/scripts/run.sh"
  printf '# Quarnel\n\n## What it does not do\n\n- %s\n\n## Later\n\n- `scripts/gone.sh` is outside the section.\n' "$1" >"$work/tree/README.md"
}
expect() {
  local want=$1 line=$2 named=${3:-} output status
  plant "$line"
  output=$(check "$work/tree") && status=0 || status=$?
  ((status == want)) || fail "'$line': exit $status, want $want"$'\n'"$output"
  [[ -z "$named" ]] || grep -qF "$named" <<<"$output" || fail "'$line': does not name $named"$'\n'"$output"
}

expect 0 'Set `QUARNEL_REAL_SETTING` and run `scripts/run.sh`, `quarnel` or `build/release/quarnel`; `adb` is the system'"'"'s.'
expect 1 'Set `QUARNEL_MADE_UP` first.' '`QUARNEL_MADE_UP`'
expect 1 'Set `QUARNEL_MADE_UP=1` first.' '`QUARNEL_MADE_UP`'
expect 1 'Run `scripts/missing.sh`.' '`scripts/missing.sh`'
expect 1 'See `docs/limits.md`.' '`docs/limits.md`'
expect 1 'Start `quarnel-helper`.' '`quarnel-helper`'
expect 1 'Start `build/release/quarnel-helper`.' '`build/release/quarnel-helper`'
plant 'fine'
sed -i '/What it does not do/d' "$work/tree/README.md"
output=$(check "$work/tree") && fail "passes a README without the section" || true
grep -qF 'no section' <<<"$output" || fail "a README without the section: $output"
echo "readme-limits_test: passed"
