#!/usr/bin/env bash
# End-to-end time of an agent's run_test, stage by stage, on the release build: the official MCP
# SDK client calls run_test on quarnel-mcp, which starts the quarnel application in a fresh home
# (scripts/agent-home.sh); the application runs the example project's three-step test on the
# stand-in Android device. Each run is a cold one, as an agent's first call of the day: program
# start, project load and emulator boot are part of it. The stages come from the result
# envelope's file, sampled every 10 ms (testing/mcp_client/agent_road.mjs); for each the time
# since run_test was sent is given as min / median / max over the runs, then the time spent in
# each stage.
#   bash bench/agent_run_stages.sh [runs]     (5 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${1:-5}

fail() {
  echo "agent run stages: $*" >&2
  exit 1
}

command -v node >/dev/null || fail "node is not installed (scripts/setup-debian.sh installs it)"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
cmake --preset release -DQUARNEL_BUILD_STANDIN_DEVICE=ON >/dev/null
[[ -d build/release/app/ui/qt ]] || fail "the application needs Qt 6 (scripts/setup-debian.sh installs it)"
cmake --build --preset release -j "${QUARNEL_BUILD_JOBS:-$(nproc)}" --target quarnel-mcp quarnel \
  quarnel_standin_adb quarnel_standin_emulator quarnel_standin_screencap quarnel_scrcpy_feeder >&2
(cd testing/mcp_client && npm ci --no-audit --no-fund --prefer-offline --loglevel=error </dev/null) >&2

# shellcheck source=scripts/agent-home.sh
source scripts/agent-home.sh
build=$root/build/release
work=$(mktemp -d)
trap 'agent_home_stop; rm -rf "$work"' EXIT
for run in $(seq "$runs"); do
  agent_home_prepare "$work/home" "$build/testing/android/bin"
  env "${AGENT_HOME_ENV[@]}" QUARNEL_APP_PATH="$build/app/ui/qt/quarnel" \
    node testing/mcp_client/agent_road.mjs "$build/mcp/quarnel-mcp" "$AGENT_HOME_DATA" \
    "$AGENT_HOME_PROJECT" "$AGENT_HOME_TEST" --report "$work/run-$run.json" </dev/null >/dev/null 2>"$work/run-$run.log" ||
    { cat "$work/run-$run.log" >&2; fail "run $run did not pass"; }
  agent_home_stop
  echo "run $run of $runs passed" >&2
done

node - "$work" "$runs" <<'EOF'
const fs = require("node:fs");
const [folder, runs] = process.argv.slice(2);
const reports = [];
for (let run = 1; run <= Number(runs); run += 1) reports.push(JSON.parse(fs.readFileSync(`${folder}/run-${run}.json`, "utf8")));
// The first time each stage showed in the envelope, after the moment the request was written.
const stagesOf = (report) => {
  const seen = new Map([["request written", report.dispatchedMs]]);
  for (const { stage, ms } of report.written) {
    const name = /^running \d/.test(stage) ? `step ${stage.slice(8)}` : stage;
    if (!seen.has(name)) seen.set(name, ms);
  }
  return seen;
};
const all = reports.map(stagesOf);
const order = [...all[0].keys()];
// A stage a run's 10 ms samples missed counts in the others only.
const stats = (values) => {
  const sorted = values.filter((value) => Number.isFinite(value)).sort((a, b) => a - b);
  return [sorted[0], sorted[Math.floor((sorted.length - 1) / 2)], sorted[sorted.length - 1]];
};
const row = (name, [min, median, max]) =>
  console.log(`${name.padEnd(30)} ${String(min).padStart(7)} ${String(median).padStart(7)} ${String(max).padStart(7)}`);
console.log(`agent run_test stages over ${reports.length} cold runs (ms since run_test was sent: min median max)`);
for (const name of order) row(name, stats(all.map((stages) => stages.get(name))));
console.log("\ntime in each stage (ms: min median max)");
for (let i = 0; i + 1 < order.length; i += 1)
  row(`${order[i]} → ${order[i + 1]}`, stats(all.map((stages) => stages.get(order[i + 1]) - stages.get(order[i]))));
EOF
