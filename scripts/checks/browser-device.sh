#!/usr/bin/env bash
# The stand-in Android device whose screen is a page in headless Chromium, against the TodoMVC
# examples from the npm registry (pinned by the lock file in testing/browser_device/todomvc):
# taps, text, keys, swipes and activity commands act on the page, and the product's injector,
# screen metrics, screencap hook and tile grid work against it. The tests run in a network
# namespace of their own with nothing but loopback, so the browser cannot reach anything else.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() {
  echo "browser device check: $*" >&2
  exit 1
}

command -v npm >/dev/null || fail "npm is not installed (scripts/setup-debian.sh installs it)"
[[ -x /usr/lib/chromium/chromium || -n "${QUARNEL_CHROMIUM:-}" ]] ||
  fail "Chromium is not installed (scripts/packages/browser_device.txt lists it)"
if ! unshare --net true 2>/dev/null; then
  echo "browser device check: skipped, this machine cannot make a network namespace (unshare --net)"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build_dir=${QUARNEL_BUILD_DIR:-build/dev}
if [[ ! -f "$build_dir/build.ninja" ]]; then
  [[ "$build_dir" == build/dev ]] || fail "$build_dir is not a configured build folder"
  cmake --preset dev >/dev/null || fail "could not configure the dev build"
fi
if ! cmake --build "$build_dir" --target browser_device_test quarnel_android_standin >"$work/build.log" 2>&1; then
  tail -n 40 "$work/build.log" >&2
  fail "could not build browser_device_test"
fi

# --ignore-scripts: the examples are files to serve, nothing in the package runs here.
(cd testing/browser_device/todomvc && npm ci --ignore-scripts --no-audit --no-fund --prefer-offline --loglevel=error </dev/null) ||
  fail "npm ci in testing/browser_device/todomvc failed"

export QUARNEL_TODOMVC_DIR="$PWD/testing/browser_device/todomvc/node_modules/todomvc"
export QUARNEL_SOURCE_DIR="$PWD"
timeout 300 unshare --net sh -c 'ip link set lo up && exec "$0"' "$build_dir/testing/browser_device/browser_device_test" ||
  fail "the browser device tests failed"
echo "browser device check: passed"
