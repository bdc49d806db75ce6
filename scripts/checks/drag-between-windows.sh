#!/usr/bin/env bash
# A step dragged from one editor window into another program's: two processes on a virtual
# display (Xvfb) without a window manager, each an editor of the example project on its own
# throw-away home (the window test runner's "editor" scene). xdotool presses on the WAIT tile
# of the left window, moves the pointer out of it and over the Checkout column of the right
# window, and lets go: the left window's own drag ends at its edge and the platform's drag and
# drop carries the step's JSON across; the right window saves it as Checkout's last step. Each
# stage waits for what the windows print. QUARNEL_DRAG_SHOTS=DIR keeps a PNG of the screen
# while the drag is over the right window and one after the drop.
# Usage: scripts/checks/drag-between-windows.sh [build dir]. Ends 77 when this machine cannot
# run it (no Xvfb, xdotool or built window test runner).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/dev}
runner=$build/app/ui/qt/ui_quick_test
here=scripts/checks/drag-windows
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "drag between windows: no $tool" >&2; exit 77; }
done
[[ -x "$runner" ]] || { echo "drag between windows: no $runner (build ui_quick_test)" >&2; exit 77; }

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [[ -n "${QUARNEL_DRAG_KEEP:-}" ]]; then echo "drag between windows: kept $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT

display=:$(( 70 + RANDOM % 100 ))
Xvfb "$display" -screen 0 2800x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
# Waits up to $2 seconds for `grep -q $1` to match in file $3.
wait_for() {
  local i
  for (( i = 0; i < $2 * 10; ++i )); do
    grep -q -- "$1" "$3" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "drag between windows: no '$1' in $3 after $2 s" >&2
  cat "$3" >&2 || true
  return 1
}
for (( i = 0; i < 100; ++i )); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

fonts=$(ls "$build"/app/ui/qt/test-fonts/fonts.conf 2>/dev/null || true)
run_window() {  # name qml
  mkdir -p "$work/$1/home"
  env HOME="$work/$1/home" XDG_CONFIG_HOME="$work/$1/home/.config" XDG_DATA_HOME="$work/$1/home/.local/share" \
    QT_QPA_PLATFORM=xcb QUARNEL_FIXTURE_SCENE=editor ${fonts:+FONTCONFIG_FILE="$fonts"} \
    ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" \
    QML_XHR_ALLOW_FILE_READ=1 "$runner" -input "$work/$2" >"$work/$1.log" 2>&1 &
  pids+=($!)
}
cp "$here"/tst_source.qml "$here"/tst_target.qml "$work"/
run_window target tst_target.qml
wait_for QUARNEL_DROP_AT 60 "$work/target.log"
run_window source tst_source.qml
wait_for QUARNEL_DRAG_FROM 60 "$work/source.log"
read -r fx fy < <(sed -n 's/.*QUARNEL_DRAG_FROM \([0-9-]*\) \([0-9-]*\).*/\1 \2/p' "$work/source.log" | head -n 1)
read -r tx ty < <(sed -n 's/.*QUARNEL_DROP_AT \([0-9-]*\) \([0-9-]*\).*/\1 \2/p' "$work/target.log" | head -n 1)
echo "drag between windows: from ($fx, $fy) to ($tx, $ty)"

shots=${QUARNEL_DRAG_SHOTS:-}
shoot() {
  [[ -n "$shots" ]] || return 0
  mkdir -p "$shots"
  command -v ffmpeg >/dev/null || return 0
  ffmpeg -loglevel error -y -f x11grab -video_size 2800x1000 -i "$display" -frames:v 1 "$shots/$1.png" || true
}

xdotool mousemove "$fx" "$fy"
sleep 0.2
xdotool mousedown 1
# In small steps: the editor's drag begins, follows inside the window, and ends at its edge.
steps=40
for (( s = 1; s <= steps; ++s )); do
  xdotool mousemove $(( fx + (tx - fx) * s / steps )) $(( fy + (ty - fy) * s / steps ))
  sleep 0.05
done
# A few more moves over the target, for the platform's drag to reach it (the source window
# reports the end of its own drag only once the platform's drag is over).
for (( s = 1; s <= 10; ++s )); do xdotool mousemove "$tx" $(( ty - 10 + s )); sleep 0.05; done
shoot 01-over-the-other-window
xdotool mouseup 1
wait_for QUARNEL_DROP_TAKEN 30 "$work/target.log"
wait_for QUARNEL_DRAG_LEFT 20 "$work/source.log"
shoot 02-dropped
printf "done\n" >"$work/done"
wait_for "Totals: 3 passed, 0 failed" 30 "$work/source.log"
wait_for "Totals: 3 passed, 0 failed" 30 "$work/target.log"
echo "drag between windows: the step dropped from the other window is Checkout's last"
