#!/usr/bin/env bash
# Drives quarnel-mcp with the official MCP TypeScript SDK client (@modelcontextprotocol/sdk,
# StdioClientTransport): initialize, tools/list, and every tool's main and error path, with
# the stand-in desktop application of testing/mcp_client that the server starts itself.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() {
  echo "mcp sdk check: $*" >&2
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
if ! cmake --build "$build_dir" --target quarnel-mcp quarnel-standin-app >"$work/build.log" 2>&1; then
  tail -n 40 "$work/build.log" >&2
  fail "could not build quarnel-mcp and the stand-in application"
fi
server="$build_dir/mcp/quarnel-mcp"
standin="$build_dir/testing/mcp_client/quarnel-standin-app"

# The client comes from the committed lock file, never from whatever is newest.
(cd testing/mcp_client && npm ci --no-audit --no-fund --prefer-offline --loglevel=error </dev/null) ||
  fail "npm ci in testing/mcp_client failed"

timeout 300 node testing/mcp_client/sdk_client_check.mjs "$(realpath "$server")" "$(realpath "$standin")" </dev/null
