#!/usr/bin/env bash
# End-to-end time of an agent's run_test, stage by stage: the official MCP SDK client calls
# run_test on quarnel-mcp, which starts the quarnel application in a fresh home
# (scripts/agent-home.sh); the application runs the example project's three-step test on the
# stand-in Android device. Each round is a cold run (as an agent's first call of the day:
# program start, project load and emulator boot are part of it) and then a warm one in the same
# home (the program running, the device booted and bound; the stand-in's screen is put back on
# the example's first screen between the two).
#
# Two views of each run: what the agent sees (the result envelope's file, sampled every 10 ms by
# testing/mcp_client/agent_road.mjs: the time since run_test was sent), and what the program
# logs (the "Run stage:" lines of quarnel.log: each preparation stage with its duration and its
# time since the request was taken). Figures are min / median / max over the rounds.
#   bash bench/agent_run_stages.sh [rounds]     (5 by default)
# QUARNEL_BUILD_DIR names the build to measure (default: the release build, built here);
# QUARNEL_COMPARE_BUILD_DIR names a second, already built one (the previous submission's) whose
# rounds interleave with the first's, so both meet the same load; both are shown side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}

fail() {
  echo "agent run stages: $*" >&2
  exit 1
}

command -v flock >/dev/null || fail "flock is not installed (util-linux)"
# shellcheck source=bench/lib/agent_run.sh
source bench/lib/agent_run.sh
bench_build_programs
builds=("$(realpath "$QUARNEL_BUILD_DIR")")
[[ -z "${QUARNEL_COMPARE_BUILD_DIR:-}" ]] || builds+=("$(realpath "$QUARNEL_COMPARE_BUILD_DIR")")
for build in "${builds[@]}"; do
  bench_check_build "$build" mcp/quarnel-mcp app/ui/qt/quarnel testing/android/bin/adb testing/android/bin/emulator
done
(cd testing/mcp_client && npm ci --no-audit --no-fund --prefer-offline --loglevel=error </dev/null) >&2

# shellcheck source=scripts/agent-home.sh
source scripts/agent-home.sh
work=$(mktemp -d)
trap 'agent_home_stop; rm -rf "$work"' EXIT

# The stand-in device back on its scenario's first screen, fields empty, under its state lock.

one_road() {  # <build> <report> <log>
  env "${AGENT_HOME_ENV[@]}" QUARNEL_APP_PATH="$1/app/ui/qt/quarnel" \
    node testing/mcp_client/agent_road.mjs "$1/mcp/quarnel-mcp" "$AGENT_HOME_DATA" \
    "$AGENT_HOME_PROJECT" "$AGENT_HOME_TEST" --report "$2" </dev/null >/dev/null 2>"$3"
}

for round in $(seq "$rounds"); do
  for index in "${!builds[@]}"; do
    build=${builds[$index]}
    out="$work/b$index-r$round"
    agent_home_prepare "$out/home" "$build/testing/android/bin"
    one_road "$build" "$out/cold.json" "$out/cold.log" || { tail -n 30 "$out/cold.log" >&2; fail "cold run $round of $build did not pass"; }
    bench_reset_screen "$AGENT_HOME_ROOT/standin" || fail "could not put the stand-in device back on its first screen"
    one_road "$build" "$out/warm.json" "$out/warm.log" || { tail -n 30 "$out/warm.log" >&2; fail "warm run $round of $build did not pass"; }
    agent_home_stop
    cp "$(find "$out/home" -name quarnel.log -path '*logs*' | head -n 1)" "$out/quarnel.log" 2>/dev/null || : >"$out/quarnel.log"
    echo "round $round of $rounds passed on $build" >&2
  done
done

node - "$work" "$rounds" "${builds[@]}" <<'EOF'
const fs = require("node:fs");
const [folder, rounds, ...builds] = process.argv.slice(2);
const stats = (values) => {
  const sorted = values.filter((value) => Number.isFinite(value)).sort((a, b) => a - b);
  if (sorted.length === 0) return "-";
  const median = sorted[Math.floor((sorted.length - 1) / 2)];
  return `${median} (${sorted[0]}–${sorted[sorted.length - 1]})`;
};
// What the agent saw: the first time each stage showed in the envelope, after run_test was sent.
const agentStages = (report) => {
  const seen = new Map([["request written", report.dispatchedMs]]);
  for (const { stage, ms } of report.written) {
    const name = /^running \d/.test(stage) ? `step ${stage.slice(8)}` : stage;
    if (!seen.has(name)) seen.set(name, ms);
  }
  return seen;
};
// What the program logged for one request: each stage's duration and time since it was taken.
const loggedStages = (log, requestId) => {
  const lines = log.split("\n");
  const start = lines.findIndex((line) => line.includes("Run stage: request taken") && line.includes(requestId));
  const stages = new Map();
  if (start < 0) return stages;
  for (let i = start; i < lines.length; i += 1) {
    const match = /Run stage: (.+?) in (\d+) ms(?: \(\+(\d+) ms\))?/.exec(lines[i]);
    if (!match) continue;
    if (i > start && match[1] === "request taken") break;
    let name = match[1];
    for (let n = 2; stages.has(name); n += 1) name = `${match[1]} #${n}`;
    stages.set(name, { took: Number(match[2]), at: Number(match[3] ?? match[2]) });
  }
  return stages;
};
const runs = builds.map((build, index) => {
  const all = { cold: [], warm: [] };
  for (let round = 1; round <= Number(rounds); round += 1) {
    const dir = `${folder}/b${index}-r${round}`;
    const log = fs.readFileSync(`${dir}/quarnel.log`, "utf8");
    for (const kind of ["cold", "warm"]) {
      const report = JSON.parse(fs.readFileSync(`${dir}/${kind}.json`, "utf8"));
      all[kind].push({ agent: agentStages(report), logged: loggedStages(log, report.requestId) });
    }
  }
  return { build, all };
});
const names = (kind, pick) => {
  const order = [];
  for (const run of runs) for (const one of run.all[kind]) for (const name of pick(one).keys()) if (!order.includes(name)) order.push(name);
  return order;
};
const row = (label, cells) => console.log(label.padEnd(34) + cells.map((cell) => String(cell).padStart(24)).join(""));
const header = () => row("", runs.map((run, i) => (i === 0 ? "this build" : "compared build")));
for (const kind of ["cold", "warm"]) {
  console.log(`\n${kind} run_test over ${rounds} round(s): ms since run_test was sent, as the agent saw it (median (min–max))`);
  header();
  for (const name of names(kind, (one) => one.agent)) row(name, runs.map((run) => stats(run.all[kind].map((one) => one.agent.get(name)))));
  const toFirst = (one) => one.agent.get("step 1/3") - one.agent.get("request written");
  row("request written → first step", runs.map((run) => stats(run.all[kind].map(toFirst))));
  console.log(`\n${kind}: the program's stages (quarnel.log): time since the request was taken / the stage's own duration`);
  header();
  for (const name of names(kind, (one) => one.logged)) {
    row(`${name} at`, runs.map((run) => stats(run.all[kind].map((one) => one.logged.get(name)?.at))));
    row(`  took`, runs.map((run) => stats(run.all[kind].map((one) => one.logged.get(name)?.took))));
  }
}
for (const [i, run] of runs.entries()) console.log(`\n${i === 0 ? "this build" : "compared build"}: ${run.build}`);
EOF
