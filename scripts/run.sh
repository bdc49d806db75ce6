#!/usr/bin/env bash
# Builds Quarnel (release) and runs its main job: quarnel-mcp, the MCP server that AI coding
# agents drive over standard input and output. `bash scripts/run.sh validate [file]` runs the
# test validator over an agent-authored test file instead (the bundled example by default).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup-debian.sh >&2

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
cmake --preset release >/dev/null
# Only the programs this script runs, and the application quarnel-mcp starts when an agent's
# request needs it (built where Qt 6 is installed, as the set-up does); the benchmarks the
# release preset also defines are built when asked for (`cmake --build --preset release`).
targets=(quarnel-mcp quarnel-validate)
[[ -d build/release/app/ui/qt ]] && targets+=(quarnel)
cmake --build --preset release -j "$(nproc)" --target "${targets[@]}" >&2

if [[ "${1:-}" == validate ]]; then
  exec ./build/release/core/quarnel-validate "${2:-examples/checkout.quarnel.json}"
fi
if [[ -t 0 ]]; then
  echo "quarnel-mcp speaks MCP (JSON-RPC, one object per line) on standard input and output." >&2
  echo "Try: {\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/list\"}   (end with Ctrl-D)" >&2
fi
exec ./build/release/mcp/quarnel-mcp
