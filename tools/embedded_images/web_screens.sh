#!/usr/bin/env bash
# Screens of three web app pages (web/: a travel home, a photo album, a chat inbox) laid out with
# Framework7, the mobile web UI framework of bench/ocr_apps, and showing held-out photos, taken
# the way the browser-backed device takes them: headless Chromium at 1080 × 2400 pixels (density
# 2.625), inside a network namespace with nothing but loopback. Each screen comes with its
# photos' boxes, read from the page's layout: OUT/<page>.png and OUT/<page>.json.
#   bash tools/embedded_images/web_screens.sh OUT
set -euo pipefail
cd "$(dirname "$0")"
here=$(pwd)
out=$(realpath -m "${1:?usage: web_screens.sh OUT}")
mkdir -p "$out"
chromium=${QUARNEL_CHROMIUM:-/usr/lib/chromium/chromium}
[[ -x "$chromium" ]] || { echo "web_screens: Chromium is not installed" >&2; exit 1; }
(cd ../../bench/ocr_apps && npm ci --ignore-scripts --no-audit --no-fund --prefer-offline --loglevel=error </dev/null)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp web/*.html web/*.css web/*.js "$work/"
ln -s "$here/../../bench/ocr_apps/node_modules/framework7" "$work/framework7"
mkdir "$work/photos"
/usr/bin/python3 - "$work/photos" <<'PY'
import sys
sys.path.insert(0, ".")
import random
import screens
pool = screens.PicturePool("heldout")
rng = random.Random("web photos")
for name in "abcdef":
    pool.crop(rng, 800, 600).save("%s/%s.jpg" % (sys.argv[1], name), quality=90)
PY
export HOME="$work/home"
mkdir -p "$HOME"
for page in travel gallery messages; do
  flags=(--headless --no-sandbox --disable-gpu --hide-scrollbars --allow-file-access-from-files
         --window-size=411,914 --force-device-scale-factor=2.625 --virtual-time-budget=3000
         --user-data-dir="$work/profile")
  # The page logs its photos' boxes from the same layout that the screenshot shows.
  unshare --net "$chromium" "${flags[@]}" --enable-logging=stderr --v=0 --screenshot="$out/$page.png" \
    "file://$work/$page.html" 2>&1 | sed -n 's/.*photo-boxes \({.*}\).*/\1/p' | tail -n 1 >"$out/$page.json"
  [[ -s "$out/$page.json" ]] || { echo "web_screens: no boxes from $page" >&2; exit 1; }
  echo "$out/$page.png: $(cat "$out/$page.json")"
done
