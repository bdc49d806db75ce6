#!/usr/bin/env bash
# The test programs whose services cross threads (instances, the platform's device services,
# the engine services and shell, the agent bridge, capture, scheduler, exploration), built with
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

# Test folder → the test programs built there (every one of the folder, since ctest lists the
# tests of a folder from all its programs).
folders=(
  "app/instances:instances_test"
  "app/platform:platform_test"
  "app/shell:shell_test shell_models_test"
  "app/agent_bridge:agent_bridge_test"
  "app/capture:capture_test capture_acceptance_test"
  "app/scheduler:scheduler_test"
  "app/exploration:exploration_test exploration_device_test"
)
targets=()
for entry in "${folders[@]}"; do
  for target in ${entry#*:}; do targets+=("$target"); done
done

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
status=0
for entry in "${folders[@]}"; do
  folder=${entry%%:*}
  echo "-- $folder"
  "${probe_prefix[@]}" ctest --test-dir "$build_dir/$folder" -j "$jobs" --timeout 600 --output-on-failure || status=1
done
((status == 0)) || fail "race reports or failures above (WARNING: ThreadSanitizer)"
echo "races check: passed"
