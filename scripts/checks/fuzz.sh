#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time, seeded with the
# golden files. Any crash, sanitizer report or leak fails the check.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${QUARNEL_FUZZ_SECONDS:-30}

cmake --preset fuzz >/dev/null
# Only the fuzz programs and what they link: the rest of the tree is built by the dev preset.
mapfile -t targets < build/fuzz/fuzz_targets.txt
cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]}"

corpus_seed=$(mktemp -d)
trap 'rm -rf "$corpus_seed"' EXIT
cp core/testdata/*.json "$corpus_seed"/ 2>/dev/null || true
cp examples/*.json "$corpus_seed"/ 2>/dev/null || true
# An area may keep its own seeds beside its fuzzer: testing/fuzz/seeds/<target>/.

for fuzzer in build/fuzz/testing/fuzz/*_fuzz; do
  [[ -x "$fuzzer" ]] || continue
  name=$(basename "$fuzzer")
  work=$(mktemp -d)
  cp "$corpus_seed"/* "$work"/ 2>/dev/null || true
  cp testing/fuzz/seeds/"$name"/* "$work"/ 2>/dev/null || true
  echo "fuzzing $name for ${seconds}s"
  "$fuzzer" -max_total_time="$seconds" -max_len=65536 -print_final_stats=0 "$work" \
    >"$work.log" 2>&1 || { tail -n 60 "$work.log"; echo "fuzz: $name found a fault"; exit 1; }
  grep -E '^Done|#[0-9]+.*DONE' "$work.log" | tail -n 1 || true
  rm -rf "$work" "$work.log"
done
echo "fuzz: all targets ran without a finding"
