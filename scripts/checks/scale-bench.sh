#!/usr/bin/env bash
# The scale benchmark runs: every series of bench/scale/run.sh written at N = 10 and each
# operation measured once against the dev build, with its tables and plots. No timing is
# judged here; the figures come from the release build (bench/README.md). Ends 77 only when the
# build has no window, whose operations half the series measure.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() {
  echo "scale bench check: $*" >&2
  exit 1
}

build_dir=${QUARNEL_BUILD_DIR:-build/dev}
if [[ ! -f "$build_dir/build.ninja" ]]; then
  [[ "$build_dir" == build/dev ]] || fail "$build_dir is not a configured build folder"
  cmake --preset dev >/dev/null || fail "could not configure the dev build"
fi
targets=$(ninja -C "$build_dir" -t targets all 2>/dev/null || true)
if ! grep -q '^quarnel_scale_window: phony' <<<"$targets"; then
  echo "scale bench check: skipped, $build_dir builds no window" >&2
  exit 77
fi
/usr/bin/python3 -c 'import matplotlib' 2>/dev/null || fail "Debian's python3-matplotlib is not installed (scripts/setup-debian.sh installs it)"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# The sanitized window keeps what Qt and Mesa allocate for the process's life.
export ASAN_OPTIONS=${ASAN_OPTIONS:-intercept_tls_get_addr=0}
export LSAN_OPTIONS="suppressions=$PWD/app/ui/qt/testing/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
bash bench/scale/run.sh --build "$build_dir" --sizes 10 --repeat 1 --out "$out" >"$out/output.txt" 2>&1 ||
  { tail -n 40 "$out/output.txt" >&2; fail "a series did not run"; }
for series in project history captures agent imports schedules; do
  [[ -s "$out/$series.png" ]] || fail "no plot of the $series series"
  grep -q "^== $series ==" "$out/tables.txt" || fail "no table of the $series series"
done
echo "scale bench check: passed"
