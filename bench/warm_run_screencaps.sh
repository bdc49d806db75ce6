#!/usr/bin/env bash
# The screencaps and wall time of a warm run_test of the example test, side by side over runs,
# on the release build: the official MCP SDK client calls run_test on quarnel-mcp, which hands
# it to the quarnel application in a throw-away home (scripts/agent-home.sh), as
# bench/agent_run_stages.sh does. A first, cold run boots the stand-in device and fills the
# visual memory; it is not counted. Each warm run after it starts from the device's first state
# again (the login screen, no text typed) with an empty device log, and
# the log then tells every screencap the device served and every action it received, in order.
# Per step, the screencaps are counted from the step's action back to the action of the step
# before: the recall of a step and the settle of the step before it fall in one span, as they
# do on the device. The engine's own count of each step's screencaps by cause (recall, settle,
# step frame, check, capture session, other), from the application's log, follows. The wall
# time is from run_test sent to the result showing the run over. Last, the application's peak
# and current resident memory (VmHWM and VmRSS of /proc) after the cold run and the warm runs,
# and its threads by name (a number is left out of a name, so a pool's threads count as one).
#   bash bench/warm_run_screencaps.sh [warm runs]     (5 by default)
# QUARNEL_BUILD_JOBS sets the build's parallel jobs (every processor by default);
# QUARNEL_BENCH_STACKS names a file for every thread's stack at the end (gdb), to tell what
# started each; QUARNEL_BENCH_APP runs another application program in place of the release build's (a wrapper
# that starts it under a memory profiler, or an earlier build kept for comparison).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${1:-5}

fail() {
  echo "warm run screencaps: $*" >&2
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
app=${QUARNEL_BENCH_APP:-$build/app/ui/qt/quarnel}
work=$(mktemp -d)
trap 'agent_home_stop; rm -rf "$work"' EXIT
agent_home_prepare "$work/home" "$build/testing/android/bin"
road() {
  env "${AGENT_HOME_ENV[@]}" QUARNEL_APP_PATH="$app" \
    node testing/mcp_client/agent_road.mjs "$build/mcp/quarnel-mcp" "$AGENT_HOME_DATA" \
    "$AGENT_HOME_PROJECT" "$AGENT_HOME_TEST" --report "$1" </dev/null >/dev/null 2>"$1.log" ||
    { cat "$1.log" >&2; fail "run $2 did not pass"; }
}
road "$work/cold.json" cold
# The peak so far: the start, the device's boot and the cold run's recognition.
for pid in $(agent_home_processes); do
  grep -qx "Name:[[:space:]]*quarnel" "/proc/$pid/status" 2>/dev/null || continue
  awk '/^VmHWM|^VmRSS/ {printf "%s %s %s  ", $1, $2, $3}' "/proc/$pid/status" >"$work/memory-cold"
done
devices=$AGENT_HOME_ROOT/standin/devices
# The application's own log: after each step the engine writes the screencaps it took by cause.
app_log=$(find "$AGENT_HOME_ROOT" -name quarnel.log -print -quit)
[[ -n "$app_log" ]] || fail "the application wrote no log under $AGENT_HOME_ROOT"
for run in $(seq "$runs"); do
  # Each run starts from the device as the first run found it: the run before it ended past the
  # login screen with "ada" typed into the email field, where its remembered taps would not be
  # found. The device's record is reset under the stand-in's own lock.
  flock "$AGENT_HOME_ROOT/standin/lock" node -e '
    const fs = require("node:fs");
    for (const file of process.argv.slice(1)) {
      const device = JSON.parse(fs.readFileSync(file, "utf8"));
      Object.assign(device, { screen: "login", fields: {}, focused: null, selectAll: false, screencapsOfScreen: 0 });
      delete device.pendingFocus;
      fs.writeFileSync(file, JSON.stringify(device));
    }' "$devices"/*.json || fail "the stand-in device could not be reset"
  for log in "$devices"/*.log; do : >"$log"; done
  logged=$(stat -c %s "$app_log")
  road "$work/run-$run.json" "$run"
  cat "$devices"/*.log >"$work/device-$run.log"
  tail -c +"$((logged + 1))" "$app_log" >"$work/app-$run.log"
  echo "warm run $run of $runs passed" >&2
done

# The application's memory, read while it still runs: its process is the one of this home whose
# status names the program.
memory=none
for pid in $(agent_home_processes); do
  grep -qx "Name:[[:space:]]*quarnel" "/proc/$pid/status" 2>/dev/null || continue
  memory=$(awk '/^VmHWM|^VmRSS|^RssAnon|^RssFile|^Threads/ {printf "%s %s %s  ", $1, $2, $3}' "/proc/$pid/status")
  cat /proc/"$pid"/task/*/comm 2>/dev/null | sed -E 's/[0-9]+$/N/' | sort | uniq -c | sort -rn |
    awk '{count = $1; $1 = ""; printf "%s%s %d", (NR > 1 ? ", " : ""), substr($0, 2), count} END {print ""}' >"$work/threads"
  if [[ -n "${QUARNEL_BENCH_STACKS:-}" ]]; then
    gdb -p "$pid" -batch -ex "thread apply all bt 12" >"$QUARNEL_BENCH_STACKS" 2>&1 || true
    cp "/proc/$pid/smaps" "$QUARNEL_BENCH_STACKS.smaps" 2>/dev/null || true
  fi
done
echo "$memory" >"$work/memory"
[[ -f "$work/threads" ]] || echo none >"$work/threads"

node - "$work" "$runs" <<'EOF'
const fs = require("node:fs");
const [folder, runs] = process.argv.slice(2);
const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return [sorted[0], sorted[Math.floor((sorted.length - 1) / 2)], sorted[sorted.length - 1]];
};
const row = (name, [min, median, max]) =>
  console.log(`${name.padEnd(34)} ${String(min).padStart(7)} ${String(median).padStart(7)} ${String(max).padStart(7)}`);
const isAction = (entry) => {
  const words = entry.argv ?? [];
  return words[0] === "input" && words[1] !== undefined;
};
const spans = [];
const walls = [];
const totals = [];
const causes = [];  // per run: {"step 0": {recall: 1, ...}, ...}
for (let run = 1; run <= Number(runs); run += 1) {
  const entries = fs.readFileSync(`${folder}/device-${run}.log`, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line));
  const counts = [0];
  const actions = [];
  for (const entry of entries) {
    if ("screencap" in entry) counts[counts.length - 1] += 1;
    else if (isAction(entry)) {
      actions.push(entry.argv.slice(1, 2).join(" "));
      counts.push(0);
    }
  }
  spans.push({ counts, actions });
  totals.push(counts.reduce((a, b) => a + b, 0));
  const report = JSON.parse(fs.readFileSync(`${folder}/run-${run}.json`, "utf8"));
  const last = report.written.at(-1);
  walls.push(last.ms - report.dispatchedMs);
  const byStep = {};
  for (const line of fs.readFileSync(`${folder}/app-${run}.log`, "utf8").split("\n")) {
    const found = /\[Automation\] step (\d+) screencaps: (.*)$/.exec(line);
    if (!found) continue;
    const counts = {};
    for (const part of found[2].split(", ")) {
      const at = part.lastIndexOf(" ");
      counts[part.slice(0, at)] = Number(part.slice(at + 1));
    }
    byStep[`step ${found[1]}`] = counts;
  }
  causes.push(byStep);
}
console.log(`warm run_test of the example test over ${runs} runs (min median max)`);
const first = spans[0];
for (let i = 0; i < first.counts.length; i += 1) {
  const name = i < first.actions.length ? `screencaps up to action ${i + 1} (${first.actions[i]})` : "screencaps after the last action";
  row(name, stats(spans.map((span) => span.counts[i] ?? 0)));
}
row("screencaps in the run", stats(totals));
for (const step of Object.keys(causes[0])) {
  for (const cause of Object.keys(causes[0][step])) {
    const values = causes.map((run) => run[step]?.[cause] ?? 0);
    if (values.some((value) => value > 0)) row(`  ${step} ${cause}`, stats(values));
  }
}
row("screencaps the engine counted", stats(causes.map((run) =>
  Object.values(run).reduce((sum, counts) => sum + Object.values(counts).reduce((a, b) => a + b, 0), 0))));
row("wall time (ms)", stats(walls));
if (fs.existsSync(`${folder}/memory-cold`)) console.log(`application after the cold run: ${fs.readFileSync(`${folder}/memory-cold`, "utf8").trim()}`);
console.log(`application after the runs: ${fs.readFileSync(`${folder}/memory`, "utf8").trim()}`);
console.log(`its threads by name: ${fs.readFileSync(`${folder}/threads`, "utf8").trim()}`);
EOF
