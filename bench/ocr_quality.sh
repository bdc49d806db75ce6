#!/usr/bin/env bash
# Text recognition on real app screens, side by side with one plain Tesseract pass: renders the
# screens of a screen set (packaged web apps from the npm registry, pinned by their
# package-lock.json) in headless Chromium at 1080 × 2400, density 2.625, inside a network
# namespace with nothing but loopback; takes the page's visible words and their boxes as ground
# truth; prints word recall by category, precision and the time per screen, and the same by app
# (a screen's app is its name up to the first '-'), and how many of the screens' labels shown
# once, whole, on their own line the tap road's text decision settles without the AI.
#   bench/ocr_quality.sh [build folder, default build/release] [rounds, default 5] [screen set]
# The screen sets:
#   benchmark (the default)  bench/ocr_pages/screens.json, apps in bench/ocr_apps: the screens
#                            recognition was tuned on;
#   unseen                   bench/ocr_pages/unseen.json, apps in bench/ocr_apps_unseen: apps
#                            recognition was not tuned on, to tell whether its figures hold;
#   both                     one after the other.
# The browser draws with the set-up's fonts alone (scripts/checks/lib/pinned-fonts.sh), so that
# the table compares across machines; QUARNEL_FONTS=machine draws with the machine's own fonts.
# QUARNEL_OCR_SCREENS=<folder> keeps the rendered screens there (and reuses them when present);
# for both sets, in its subfolders benchmark/ and unseen/. Each screen with the truth and the
# reading drawn over it is in marked/ beside them.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "ocr quality: $*" >&2
  exit 1
}

build_dir=${1:-build/release}
rounds=${2:-5}
set_name=${3:-benchmark}
case "$set_name" in
  benchmark | unseen) sets=("$set_name") ;;
  both) sets=(benchmark unseen) ;;
  *) fail "no screen set '$set_name': benchmark, unseen or both" ;;
esac
command -v npm >/dev/null || fail "npm is not installed (scripts/setup-debian.sh installs it)"
command -v chromium >/dev/null || [[ -n "${QUARNEL_CHROMIUM:-}" ]] || fail "Chromium is not installed"
unshare --net true 2>/dev/null || fail "this machine cannot make a network namespace (unshare --net)"
[[ -f "$build_dir/build.ninja" ]] || fail "$build_dir is not a configured build folder (cmake --preset release)"
cmake --build "$build_dir" --target ocr_quality >/dev/null || fail "could not build ocr_quality"

kept=${QUARNEL_OCR_SCREENS:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
driver="$build_dir/bench/ocr_quality"

run_set() {
  local name=$1 apps screens_file screens
  case "$name" in
    benchmark) apps=bench/ocr_apps screens_file=bench/ocr_pages/screens.json ;;
    unseen) apps=bench/ocr_apps_unseen screens_file=bench/ocr_pages/unseen.json ;;
  esac
  # --ignore-scripts: the apps are files to show, nothing in the packages runs here.
  (cd "$apps" && npm ci --ignore-scripts --no-audit --no-fund --prefer-offline --loglevel=error </dev/null) ||
    fail "npm ci in $apps failed"
  if [[ -z "$kept" ]]; then
    screens="$work/$name"
  elif ((${#sets[@]} > 1)); then
    screens="$kept/$name"
  else
    screens="$kept"
  fi
  mkdir -p "$screens"
  if ! ls "$screens"/*.png >/dev/null 2>&1; then
    local fonts="$work/fonts-$name"
    (
      # shellcheck source=scripts/checks/lib/pinned-fonts.sh
      source scripts/checks/lib/pinned-fonts.sh
      pinned_fonts_prepare "$fonts" || fail "cannot pin the fonts"
      timeout 300 unshare --net sh -c 'ip link set lo up && exec "$@"' sh \
        "$driver" capture "$screens_file" bench "$screens" || fail "rendering the screens of $screens_file failed"
    ) || exit 1
  fi
  echo "ocr quality: the $name screens ($screens_file)"
  "$driver" score "$screens" "$rounds"
  echo "ocr quality: the words not read and the extra ones are in $screens/misses.txt, the screens marked in $screens/marked"
}

for name in "${sets[@]}"; do
  run_set "$name"
  ((${#sets[@]} == 1)) || echo
done
