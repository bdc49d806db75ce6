#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (the benchmarks too,
# compiled and not run, so that a change that breaks one fails here) and runs the whole test
# suite: unit and integration tests (ctest), then every check under scripts/checks (the schema
# check with a real JSON Schema validator, bounded fuzzing, the race detector's build of the
# threaded services, the browser-backed device, ...). A check that cannot run on this machine
# ends with status 77 and is counted as skipped, never as passed; test cases that skip
# themselves are listed at the end. The last line is the checks' count:
#   checks: N passed, N failed, N skipped
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup-debian.sh test

# The sanitizer builds (dev, and the race detector's and fuzzers' own trees), the compiler
# cache and the tests' files took 7.1 GiB at most in a run from a fresh clone with an empty
# cache. A full disk shows up only as a compiler or linker failing without a word, so say it
# up front instead: what is free, what the run needs, and where to make room.
need_kib=$((9 * 1024 * 1024))
if [[ -d build/dev ]]; then
  need_kib=$((2 * 1024 * 1024))
fi
free_kib=$(df -Pk . | awk 'NR == 2 { print $4 }')
if ((free_kib < need_kib)); then
  echo "test.sh: only $((free_kib / 1024 / 1024)) GiB free on the disk of $root; the build needs about $((need_kib / 1024 / 1024)) GiB." >&2
  echo "test.sh: free some space (old build/ folders, ~/.cache/ccache) and run it again." >&2
  exit 1
fi

# LeakSanitizer's thread walk at a program's exit read a thread's dynamic TLS through a header
# that glibc has not written since 2.25 whenever a block happened to sit at that header's
# offset in its page, and died there ("Tracer caught signal 11") after every test had passed:
# a failure a few times a run under load, with no leak in it. The programs the checks start get
# the same setting as ctest's (CMakePresets.json).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_tls_get_addr=0"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
jobs=$(nproc)
export QUARNEL_JOBS=$jobs
timings=()
# Each stage's wall time and the processor time it and its children used (user + system, from
# the shell's own `times`, which must run in this shell: a subshell starts its count at zero).
# On a shared or larger machine the processor time is what tells how long a stage takes on
# fewer cores: about cpu / cores for the parallel stages (build, ctest).
cpu_file=$(mktemp)
ctest_log=
background=
background_pid=
background_counted=false
background_log=$(mktemp)
background_times=$(mktemp)
# Each check's output, kept so that a failed one's closing lines can be repeated at the end: a
# reader of only the run's last lines then still sees why it failed.
check_logs=$(mktemp -d)
trap '[[ -z "$background" ]] || kill -TERM -- "-$background" 2>/dev/null; rm -rf "$cpu_file" "$background_log" "$background_times" "$check_logs" ${ctest_log:+"$ctest_log"}' EXIT
# The children's user + system seconds in the output of `times` held by file $1.
cpu_in() {
  cpu=$(awk 'NR == 2 { total = 0; for (i = 1; i <= 2; i++) { split($i, part, "m"); sub("s", "", part[2]); total += part[1] * 60 + part[2] } printf "%d\n", total }' "$1")
}
cpu_now() {
  times >"$cpu_file"
  cpu_in "$cpu_file"
}
started=$SECONDS
cpu_now
started_cpu=$cpu
begin_stage() {
  stage=$SECONDS
  cpu_now
  stage_cpu=$cpu
}
# "<wall>s wall, <cpu>s cpu" since the stage began; sets `spent`, so call it in this shell. A
# third argument marks a stage beside which the background builds may have run.
elapsed() {
  cpu_now
  local used=$((cpu - $2))
  # The background builds' processor time joins this shell's count in whichever stage was
  # running when they ended; that stage's own figure leaves it out (the total keeps it).
  if [[ -n "${3:-}" && -n "$background_pid" && -s "$background_times" && "$background_counted" == false ]] &&
    ! kill -0 "$background_pid" 2>/dev/null; then
    cpu_in "$background_times"
    used=$((used - cpu))
    background_counted=true
  fi
  spent="$((SECONDS - $1))s wall, ${used}s cpu"
}


cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"
elapsed "$started" "$started_cpu"
timings+=("build: $spent")
# The race detector's and the fuzzers' trees build while the tests run, at the lowest priority
# and in a process group of their own: on a small machine they take only what the tests'
# waits leave idle (a fifth of a 2-core run's time otherwise), and a test gets the processor
# whenever it wants it. The group stays in this session: a session of its own would be a
# scheduling group of its own too (the kernel's autogroups), which gets an equal share of the
# processors whatever its priority. At most half the cores compile there on a larger machine, so that
# their compilers and the sanitized tests fit in memory together. Their two checks run last
# and wait for these builds first; a build that fails here fails again in its check, which
# says why.
background_jobs=$((jobs <= 4 ? jobs : jobs / 2))
set -m
QUARNEL_JOBS=$background_jobs nice -n 19 bash -c 'started=$SECONDS
  bash scripts/checks/races.sh --build-only
  bash scripts/checks/fuzz.sh --build-only
  { times; echo "$((SECONDS - started))"; } >"$1"' background-builds "$background_times" \
  >"$background_log" 2>&1 </dev/null &
background=$!
background_pid=$background
set +m
# The official MCP client some tests start comes from the committed lock file.
(cd testing/mcp_client && npm ci --no-audit --no-fund --prefer-offline --loglevel=error </dev/null)

begin_stage
ctest_log=$(mktemp)
ctest_status=0
# Each test suite leaves a gtest report here; old ones would list another run's skips.
reports=build/dev/test-reports
rm -rf "$reports"
ctest --preset dev -j "$jobs" 2>&1 | tee "$ctest_log" || ctest_status=$?
elapsed "$stage" "$stage_cpu" stage
timings+=("ctest: $spent")

passed=0
failed=0
skipped=0
failed_checks=()
skipped_checks=()
# The checks that use the background trees go last, after those builds end.
checks=()
for check in scripts/checks/*.sh; do
  [[ -e "$check" && "$check" != */fuzz.sh && "$check" != */races.sh ]] && checks+=("$check")
done
checks+=(scripts/checks/fuzz.sh scripts/checks/races.sh)
for check in "${checks[@]}"; do
  if [[ -n "$background" && ( "$check" == */fuzz.sh || "$check" == */races.sh ) ]]; then
    begin_stage
    wait "$background" || true
    background=
    elapsed "$stage" "$stage_cpu" stage
    timings+=("waiting for the background builds: $spent")
    if [[ -s "$background_times" ]]; then
      cpu_in "$background_times"
      timings+=("background builds (race detector, fuzzers): $(tail -n 1 "$background_times")s wall, ${cpu}s cpu, beside the stages above")
    fi
  fi
  echo "== $check"
  begin_stage
  status=0
  check_log="$check_logs/$(basename "$check").log"
  : >"$check_log"
  bash "$check" > >(tee -a "$check_log") 2> >(tee -a "$check_log" >&2) || status=$?
  elapsed "$stage" "$stage_cpu" stage
  timings+=("$check: $spent")
  if ((status == 0)); then
    passed=$((passed + 1))
  elif ((status == 77)); then
    skipped=$((skipped + 1))
    skipped_checks+=("$check")
    echo "check skipped: $check"
  else
    failed=$((failed + 1))
    failed_checks+=("$check")
    echo "check failed: $check"
  fi
done

echo "== summary"
elapsed "$started" "$started_cpu"
echo "time: total $spent on $jobs cores"
printf '  %s\n' "${timings[@]}"
# ctest's own closing lines, then the cases it did not count as passed.
grep -E '^[0-9]+% tests passed|^Total Test time' "$ctest_log" || echo "ctest printed no summary (status $ctest_status)"
# Cases that skipped themselves (GTEST_SKIP): ctest runs a whole suite as one test, which
# passes around them, so they are read from the suites' gtest reports; other tests that ctest
# counted as skipped are listed under "The following tests did not run".
mapfile -t skipped_cases < <(
  {
    [[ -d "$reports" ]] && node -e '
      const fs = require("fs"), path = require("path");
      for (const file of fs.readdirSync(process.argv[1]).sort()) {
        if (!file.endsWith(".json")) continue;
        const report = JSON.parse(fs.readFileSync(path.join(process.argv[1], file), "utf8"));
        for (const suite of report.testsuites || [])
          for (const test of suite.testsuite || [])
            if (test.result === "SKIPPED") console.log(`${suite.name}.${test.name}`);
      }' "$reports"
    grep -E '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$ctest_log" | sed -E 's/^[[:space:]]*[0-9]+ - //; s/ \(Skipped\)$//'
  } || true
)
if ((${#skipped_cases[@]} > 0)); then
  echo "test cases that skipped themselves (${#skipped_cases[@]}):"
  printf '  %s\n' "${skipped_cases[@]}"
fi
if ((ctest_status != 0)); then
  echo "ctest failed:"
  sed -n '/^The following tests FAILED:/,$p' "$ctest_log" | grep -E ' \((Failed|Timeout|SEGFAULT|Subprocess|Exception|Not Run|Child aborted)' || true
  # The cases inside those suites that gtest itself reported failed.
  grep -E '^\[  FAILED  \] [^ ]+\.[^ ]+' "$ctest_log" | sed -E 's/^\[  FAILED  \] ([^ ]+).*/  case \1/' | sort -u || true
fi
((${#skipped_checks[@]} == 0)) || echo "checks skipped: ${skipped_checks[*]}"
for check in "${failed_checks[@]}"; do
  echo "--- the last lines $check printed:"
  tail -n 60 "$check_logs/$(basename "$check").log" | cut -c1-300
done
((${#failed_checks[@]} == 0)) || echo "checks failed: ${failed_checks[*]}"
echo "checks: $passed passed, $failed failed, $skipped skipped"
((failed == 0 && ctest_status == 0))
