#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them for a bounded time, seeded with the
# golden files. Any crash, sanitizer report or leak fails the check.
#
# The check keeps to a wall-clock budget whatever the machine: the targets run side by side,
# as many at once as there are cores, and each gets QUARNEL_FUZZ_SECONDS (30) when the budget
# QUARNEL_FUZZ_BUDGET (60 s) allows it, less on a machine with fewer cores than targets (never
# under 10 s).
#   bash scripts/checks/fuzz.sh [--build-only]   (--build-only: build the targets, run nothing)
set -euo pipefail
build_only=false
[[ "${1:-}" != --build-only ]] || build_only=true
cd "$(dirname "$0")/../.."
root=$(pwd)
jobs=${QUARNEL_JOBS:-$(nproc)}
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

cmake --preset fuzz >/dev/null
# Only the fuzz programs and what they link: the rest of the tree is built by the dev preset.
mapfile -t targets < build/fuzz/fuzz_targets.txt
cmake --build --preset fuzz -j "$jobs" --target "${targets[@]}"
! $build_only || exit 0

budget=${QUARNEL_FUZZ_BUDGET:-60}
seconds=${QUARNEL_FUZZ_SECONDS:-30}
rounds=$(((${#targets[@]} + jobs - 1) / jobs))
((rounds >= 1)) || rounds=1
if ((seconds * rounds > budget)); then seconds=$((budget / rounds)); fi
((seconds >= 10)) || seconds=10
echo "fuzz: ${#targets[@]} targets, $jobs at once, ${seconds}s each"

corpus_seed=$(mktemp -d)
trap 'rm -rf "$corpus_seed"' EXIT
cp core/testdata/*.json "$corpus_seed"/ 2>/dev/null || true
cp examples/*.json "$corpus_seed"/ 2>/dev/null || true
# An area may keep its own seeds beside its fuzzer: testing/fuzz/seeds/<target>/.

# One target's run; its log is kept only when it found something.
fuzz_one() {
  local fuzzer=$1 name work
  name=$(basename "$fuzzer")
  work=$(mktemp -d)
  cp "$corpus_seed"/* "$work"/ 2>/dev/null || true
  cp testing/fuzz/seeds/"$name"/* "$work"/ 2>/dev/null || true
  if ! "$fuzzer" -max_total_time="$seconds" -max_len=65536 -print_final_stats=0 "$work" >"$work.log" 2>&1; then
    tail -n 60 "$work.log"
    echo "fuzz: $name found a fault"
    rm -rf "$work"
    return 1
  fi
  echo "$name: $(grep -E '^Done|#[0-9]+.*DONE' "$work.log" | tail -n 1)"
  rm -rf "$work" "$work.log"
}

status=0
running=0
for fuzzer in build/fuzz/testing/fuzz/*_fuzz; do
  [[ -x "$fuzzer" ]] || continue
  fuzz_one "$fuzzer" &
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while ((running > 0)); do
  wait -n || status=1
  running=$((running - 1))
done
((status == 0)) || exit 1
echo "fuzz: all targets ran without a finding"
