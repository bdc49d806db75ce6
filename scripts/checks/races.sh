#!/usr/bin/env bash
# The test programs whose services cross threads (instances, the platform's device services,
# the project settings' device refresh, the engine services and shell, the agent bridge, the
# device preview's connection and its screen poll, the physical devices and the device agent,
# capture, the re-check of visual memory, scheduler, exploration, the cost estimation that the
# engine's steps and the main loop's bookings share, the base runners and cloud sync, whose
# operations run at once), built with
# ThreadSanitizer in a build folder of their own (the tsan preset, -O1) and run through ctest.
# A race report fails the test that shows it. tsan_suppressions.txt silences reports inside
# third-party libraries only, which are not built with the race detector.
# Exit status 77: the race detector cannot start on this machine (counted as skipped).
#   bash scripts/checks/races.sh [--build-only]   (--build-only: build the programs, run nothing)
set -euo pipefail
build_only=false
[[ "${1:-}" != --build-only ]] || build_only=true
cd "$(dirname "$0")/../.."
root=$(pwd)

fail() {
  echo "races check: $*" >&2
  exit 1
}

# The test programs of those folders (every program of each).
targets=(instances_test platform_test projects_test shell_test shell_models_test agent_bridge_test capture_test automation_checks_test
  capture_acceptance_test scheduler_test exploration_test exploration_device_test costs_test base_test sync_test
  automation_builtins_test
  injection_test agent_device_test)

export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
build_dir=build/tsan
jobs=${QUARNEL_JOBS:-$(nproc)}
probe_prefix=()
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if [[ ! -f "$build_dir/build.ninja" ]]; then
  cmake --preset tsan >"$log" 2>&1 || { tail -n 40 "$log" >&2; fail "could not configure the tsan build"; }
fi
if ! cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}" >"$log" 2>&1; then
  tail -n 60 "$log" >&2
  fail "could not build the race-detector test programs"
fi
! $build_only || exit 0

export TSAN_OPTIONS="suppressions=$root/scripts/checks/tsan_suppressions.txt halt_on_error=0 exitcode=66 second_deadlock_stack=1 history_size=4"
# This clang's race detector cannot start in a process whose memory layout is randomised with
# more bits than it knows ("unexpected memory mapping", newer kernels): then everything runs
# with randomisation off, which children inherit; where even that is not allowed the check
# cannot run here.
probe=(env "$build_dir/app/instances/instances_test" --gtest_list_tests)
if ! "${probe[@]}" >"$log" 2>&1; then
  if grep -q "unexpected memory mapping" "$log" && setarch "$(uname -m)" -R "${probe[@]}" >/dev/null 2>&1; then
    probe_prefix=(setarch "$(uname -m)" -R)
  else
    cat "$log" >&2
    echo "races check: skipped, the race detector cannot start on this machine"
    exit 77
  fi
fi
# One ctest run over the whole tree, narrowed to these programs' suites (named
# "<program>:<suite>"; programs this tree did not build are listed as "<program>_NOT_BUILT"),
# so that one folder's longest suite overlaps the next folder's instead of ending a run alone.
pattern="^($(IFS='|'; echo "${targets[*]}")):"
"${probe_prefix[@]}" ctest --test-dir "$build_dir" -R "$pattern" -j "$jobs" --timeout 600 --output-on-failure ||
  fail "race reports or failures above (WARNING: ThreadSanitizer)"
echo "races check: passed"
