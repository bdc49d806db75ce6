#!/usr/bin/env bash
# Checks the create_test input schema and the individual step schemas with a real JSON
# Schema 2020-12 validator: quarnel-print-schema writes them out, Ajv compiles them in strict
# mode and runs them against documents whose verdict is known
# (testing/schema_check/check_schema.js).
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() {
  echo "schema check: $*" >&2
  exit 1
}

command -v node >/dev/null || fail "node is not installed (scripts/setup-debian.sh installs it)"
command -v npm >/dev/null || fail "npm is not installed (scripts/setup-debian.sh installs it)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The dev build unless told otherwise (QUARNEL_BUILD_DIR, a configured build folder).
build_dir=${QUARNEL_BUILD_DIR:-build/dev}
if [[ ! -f "$build_dir/build.ninja" ]]; then
  [[ "$build_dir" == build/dev ]] || fail "$build_dir is not a configured build folder"
  cmake --preset dev >/dev/null || fail "could not configure the dev build"
fi
if ! cmake --build "$build_dir" --target quarnel-print-schema >"$work/build.log" 2>&1; then
  tail -n 40 "$work/build.log" >&2
  fail "could not build quarnel-print-schema"
fi
printer="$build_dir/core/quarnel-print-schema"
"$printer" >"$work/schema.json" </dev/null || fail "quarnel-print-schema failed"
"$printer" --descriptors >"$work/descriptors.json" </dev/null || fail "quarnel-print-schema --descriptors failed"

# The validator comes from the committed lock file, never from whatever is newest.
(cd testing/schema_check && npm ci --no-audit --no-fund --prefer-offline --loglevel=error </dev/null) ||
  fail "npm ci in testing/schema_check failed"

node testing/schema_check/check_schema.js "$work/schema.json" "$work/descriptors.json" </dev/null
