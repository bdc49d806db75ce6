#!/usr/bin/env bash
# The application's peak memory over the example's run, round by round: in a fresh home
# (scripts/agent-home.sh) the official MCP SDK client calls run_test on quarnel-mcp twice, a cold
# run (program start, project load, the stand-in device's boot) and a warm one (the device
# booted and bound, put back on its first screen), as bench/agent_run_stages.sh does. While the
# program runs, its counters in /proc are read every 50 ms: the peak resident size (VmHWM, the
# kernel's own high-water mark) and, at the sample where the resident size was highest, how
# much of it is anonymous memory (heaps, stacks) and how much mapped files (the program's and
# its libraries' code). Figures are min / median / max over the rounds.
#   bash bench/run_peak_memory.sh [rounds]     (5 by default)
# QUARNEL_BUILD_DIR names the build to measure (default: the release build, built here);
# QUARNEL_BENCH_APP runs another application program in its place (a wrapper that starts it
# under a memory profiler); QUARNEL_BENCH_SMAPS names a folder for each round's
# /proc/PID/smaps taken at the highest sample, to tell which mappings hold the peak, and its
# samples (the four counters and the time in ms).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}

fail() {
  echo "run peak memory: $*" >&2
  exit 1
}

# shellcheck source=bench/lib/agent_run.sh
source bench/lib/agent_run.sh
bench_build_programs
build=$(realpath "$QUARNEL_BUILD_DIR")
app=${QUARNEL_BENCH_APP:-$build/app/ui/qt/quarnel}
bench_check_build "$build" mcp/quarnel-mcp testing/android/bin/adb testing/android/bin/emulator
[[ -x "$app" ]] || fail "$app is missing"
(cd testing/mcp_client && npm ci --no-audit --no-fund --prefer-offline --loglevel=error </dev/null) >&2

# shellcheck source=scripts/agent-home.sh
source scripts/agent-home.sh
work=$(mktemp -d)
sampler=
trap '[[ -z "$sampler" ]] || kill "$sampler" 2>/dev/null; agent_home_stop; rm -rf "$work"' EXIT


road() {  # <report>
  env "${AGENT_HOME_ENV[@]}" QUARNEL_APP_PATH="$app" \
    node testing/mcp_client/agent_road.mjs "$build/mcp/quarnel-mcp" "$AGENT_HOME_DATA" \
    "$AGENT_HOME_PROJECT" "$AGENT_HOME_TEST" --report "$1" </dev/null >/dev/null 2>"$1.log" ||
    { tail -n 30 "$1.log" >&2; fail "$(basename "$1" .json) run did not pass"; }
}

# Samples the application of this home until it is gone or the sampler is stopped: one line a
# sample (VmHWM, VmRSS, RssAnon, RssFile in kB); the smaps of the highest sample so far.
sample() {  # <output> <smaps copy or "">
  local out=$1 smaps=$2 pid='' highest=0 status
  while :; do
    if [[ -z "$pid" ]]; then
      for candidate in $(agent_home_processes); do
        grep -qx "Name:[[:space:]]*quarnel" "/proc/$candidate/status" 2>/dev/null && pid=$candidate
      done
    fi
    if [[ -n "$pid" ]]; then
      status=$(awk '/^VmHWM|^VmRSS|^RssAnon|^RssFile/ {printf "%s ", $2}' "/proc/$pid/status" 2>/dev/null) || break
      [[ -n "$status" ]] || break
      echo "$status $(date +%s%3N)" >>"$out"
      read -r _ rss _ <<<"$status"
      if [[ -n "$smaps" && "$rss" -gt "$highest" ]]; then
        highest=$rss
        cp "/proc/$pid/smaps" "$smaps" 2>/dev/null || :
      fi
    fi
    sleep 0.05
  done
}

for round in $(seq "$rounds"); do
  agent_home_prepare "$work/home-$round" "$build/testing/android/bin"
  smaps=
  [[ -z "${QUARNEL_BENCH_SMAPS:-}" ]] || { mkdir -p "$QUARNEL_BENCH_SMAPS"; smaps=$QUARNEL_BENCH_SMAPS/smaps-$round; }
  : >"$work/samples-$round"
  sample "$work/samples-$round" "$smaps" &
  sampler=$!
  road "$work/cold-$round.json"
  bench_reset_screen "$AGENT_HOME_ROOT/standin" || fail "could not put the stand-in device back on its first screen"
  road "$work/warm-$round.json"
  kill "$sampler" 2>/dev/null || :
  wait "$sampler" 2>/dev/null || :
  sampler=
  [[ -z "$smaps" ]] || cp "$work/samples-$round" "$QUARNEL_BENCH_SMAPS/samples-$round"
  agent_home_stop
  echo "round $round of $rounds passed" >&2
done

node - "$work" "$rounds" <<'EOF'
const fs = require("node:fs");
const [folder, rounds] = process.argv.slice(2);
const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mb = (kb) => (kb / 1024).toFixed(1);
  return `${mb(sorted[Math.floor((sorted.length - 1) / 2)])} (${mb(sorted[0])}–${mb(sorted[sorted.length - 1])})`;
};
const peaks = [], anon = [], file = [];
for (let round = 1; round <= Number(rounds); round += 1) {
  const samples = fs.readFileSync(`${folder}/samples-${round}`, "utf8").split("\n").filter(Boolean)
    .map((line) => line.trim().split(/\s+/).map(Number));
  if (samples.length === 0) throw new Error(`round ${round}: the application was never sampled`);
  peaks.push(Math.max(...samples.map((s) => s[0])));
  const top = samples.reduce((best, s) => (s[1] > best[1] ? s : best));
  anon.push(top[2]);
  file.push(top[3]);
}
console.log(`the application over a cold and a warm run_test of the example, ${rounds} round(s): MB, median (min–max)`);
console.log(`peak resident size (VmHWM)          ${stats(peaks)}`);
console.log(`  at the highest sample: anonymous  ${stats(anon)}`);
console.log(`                         files      ${stats(file)}`);
EOF
