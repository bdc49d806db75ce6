#!/usr/bin/env bash
# A first start's first frame, the requirements gate, is drawn without Qt Quick Controls: the
# controls' libraries and their styles' plugins load only after it (bench/README.md). The
# loader's record of each library it opens and the program's launch steps share standard error,
# in the order they happened.
#   first_screen_libraries_test.sh <quarnel> <resources folder>
set -euo pipefail
quarnel=$1
home=$(mktemp -d)
pid=
cleanup() {
  [[ -n $pid ]] && kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
export HOME=$home/home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_STATE_HOME=$home/state
export QUARNEL_RESOURCES_DIR=$2 QUARNEL_ADB_PATH=/nonexistent QT_QPA_PLATFORM=offscreen QUARNEL_LAUNCH_TRACE=1
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME"
LD_DEBUG=files "$quarnel" 2>"$home/start.log" &
pid=$!
deadline=$((SECONDS + 120))
until grep -q '^\[Launch\] first frame' "$home/start.log"; do
  kill -0 "$pid" 2>/dev/null || { echo "quarnel ended before its first frame" >&2; tail -20 "$home/start.log" >&2; exit 1; }
  ((SECONDS < deadline)) || { echo "no first frame in 120 s" >&2; exit 1; }
  sleep 0.2
done
before=$(sed '/^\[Launch\] first frame/q' "$home/start.log")
grep -q 'file=.*libQt6Quick\.so' <<<"$before" || { echo "the loader's record is missing" >&2; exit 1; }
grep -q '^\[Launch\] main windows' <<<"$before" || { echo "the main window was not loaded" >&2; exit 1; }
controls=$(grep -o 'file=[^ ]*\(libQt6QuickControls2\|libQt6QuickTemplates2\|libqtquickcontrols2plugin\|libqtquickcontrols2fusionstyleplugin\|libqtquickcontrols2basicstyleplugin\)[^ ]*' <<<"$before" | sort -u || true)
if [[ -n $controls ]]; then
  echo "the first frame waited for Qt Quick Controls:" >&2
  echo "$controls" >&2
  exit 1
fi
