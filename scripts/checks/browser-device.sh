#!/usr/bin/env bash
# The stand-in Android device whose screen is a page in headless Chromium, against the TodoMVC
# examples from the npm registry (pinned by the lock file in testing/browser_device/todomvc):
# taps, text, keys, swipes and activity commands act on the page, and the product's injector,
# screen metrics, screencap hook and tile grid work against it. The tests run in a network
# namespace of their own with nothing but loopback, so the browser cannot reach anything else.
# The verdict must not depend on the machine: the browser sees only the fonts the set-up
# installs, through a font configuration of the check's own, and keeps its profile, home and
# caches in the check's temporary folder.
# Exit status 77: the check cannot run on this machine (scripts/test.sh counts it as skipped).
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
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The fonts: the set-up's own, through a configuration of the check's (see lib/pinned-fonts.sh).
# shellcheck source=scripts/checks/lib/pinned-fonts.sh
source scripts/checks/lib/pinned-fonts.sh
pinned_fonts_prepare "$work" || fail "cannot pin the fonts"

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

# From here on Chromium, the stand-in device and the tests' temporary homes all live in the work folder.
mkdir -p "$work/home" "$work/tmp"
export HOME="$work/home" TMPDIR="$work/tmp"
export XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" XDG_DATA_HOME="$work/home/.local/share"
unset XDG_RUNTIME_DIR
export QUARNEL_TODOMVC_DIR="$PWD/testing/browser_device/todomvc/node_modules/todomvc"
export QUARNEL_SOURCE_DIR="$PWD"
timeout 300 unshare --net sh -c 'ip link set lo up && exec "$0"' "$build_dir/testing/browser_device/browser_device_test" ||
  fail "the browser device tests failed"
echo "browser device check: passed"
