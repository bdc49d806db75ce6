#!/usr/bin/env bash
# Builds Quarnel and runs its main job. Until the MCP server lands that is the test validator
# over an example agent-authored test file, printing every finding.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup-debian.sh

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

example=${1:-examples/checkout.quarnel.json}
./build/release/core/quarnel-validate "$example"
