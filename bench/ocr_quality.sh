#!/usr/bin/env bash
# Text recognition on real app screens, side by side with one plain Tesseract pass: renders the
# screens of bench/ocr_pages/screens.json (packaged web apps from the npm registry, pinned by
# bench/ocr_apps/package-lock.json) in headless Chromium at 1080 × 2400, density 2.625, inside a
# network namespace with nothing but loopback; takes the page's visible words and their boxes as
# ground truth; prints word recall by category, precision and the time per screen, and the same
# by app (a screen's app is its name up to the first '-'), and how many of the screens' labels
# shown once, whole, on their own line the tap road's text decision settles without the AI.
#   bench/ocr_quality.sh [build folder, default build/release] [rounds, default 5]
# The browser draws with the set-up's fonts alone (scripts/checks/lib/pinned-fonts.sh), so that
# the table compares across machines; QUARNEL_FONTS=machine draws with the machine's own fonts.
# QUARNEL_OCR_SCREENS=<folder> keeps the rendered screens there (and reuses them when present).
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "ocr quality: $*" >&2
  exit 1
}

build_dir=${1:-build/release}
rounds=${2:-5}
command -v npm >/dev/null || fail "npm is not installed (scripts/setup-debian.sh installs it)"
command -v chromium >/dev/null || [[ -n "${QUARNEL_CHROMIUM:-}" ]] || fail "Chromium is not installed"
unshare --net true 2>/dev/null || fail "this machine cannot make a network namespace (unshare --net)"
[[ -f "$build_dir/build.ninja" ]] || fail "$build_dir is not a configured build folder (cmake --preset release)"
cmake --build "$build_dir" --target ocr_quality >/dev/null || fail "could not build ocr_quality"

# --ignore-scripts: the apps are files to show, nothing in the packages runs here.
(cd bench/ocr_apps && npm ci --ignore-scripts --no-audit --no-fund --prefer-offline --loglevel=error </dev/null) ||
  fail "npm ci in bench/ocr_apps failed"

screens=${QUARNEL_OCR_SCREENS:-}
fonts=$(mktemp -d)
if [[ -z "$screens" ]]; then
  screens=$(mktemp -d)
  trap 'rm -rf "$screens" "$fonts"' EXIT
else
  trap 'rm -rf "$fonts"' EXIT
fi
driver="$build_dir/bench/ocr_quality"
if ! ls "$screens"/*.png >/dev/null 2>&1; then
  # shellcheck source=scripts/checks/lib/pinned-fonts.sh
  source scripts/checks/lib/pinned-fonts.sh
  pinned_fonts_prepare "$fonts" || fail "cannot pin the fonts"
  timeout 300 unshare --net sh -c 'ip link set lo up && exec "$@"' sh \
    "$driver" capture bench/ocr_pages/screens.json bench "$screens" || fail "rendering the screens failed"
fi
"$driver" score "$screens" "$rounds"
echo "ocr quality: the words not read and the extra ones are in $screens/misses.txt"
