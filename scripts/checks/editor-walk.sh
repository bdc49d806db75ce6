#!/usr/bin/env bash
# A tester builds a test by hand in the real window, as a person would: the built quarnel
# program on a virtual display (Xvfb), signed in to the stand-in backend's demo account, clicked
# with xdotool. New project "Shop Tests" -> the "+" of the empty project's card -> the new-test
# sheet -> a column named "Checkout flow" -> a TAP tile dragged in (its Run appears); the
# toolbar's "+" adds "Empty second", whose column has no Run; a RUN TEST tile dragged into it
# and pointed at its own test shows the cycle chip; after a restart of the program both tests
# load again from the project's folder. Each stage waits for what the program wrote to disk,
# or for what the screen shows (a pixel of the run button or the chip), and saves a PNG
# (QUARNEL_WALK_SHOTS=DIR keeps them there; otherwise they go with the throw-away home unless
# QUARNEL_KEEP_AGENT_HOME=1).
# The layout it clicks is the window's own at 1200 x 1000 on a 1400 x 1100 screen without a
# window manager. Ends 77 when this machine cannot run it (no Xvfb, xdotool, ffmpeg or Qt build).
set -euo pipefail
cd "$(dirname "$0")/../.."

skip() {
  echo "editor walk check: skipped: $*" >&2
  exit 77
}
fail() {
  echo "editor walk check: $*" >&2
  [[ -n "${log:-}" && -f "$log" ]] && tail -n 30 "$log" >&2
  exit 1
}

for tool in Xvfb xdotool ffmpeg node curl; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
build_dir=${QUARNEL_BUILD_DIR:-build/dev}
[[ -f "$build_dir/build.ninja" ]] || skip "$build_dir is not a configured build folder"
[[ -d "$build_dir/app/ui/qt" ]] || skip "the build has no Qt 6 interface"
targets=(quarnel quarnel-standin-backend quarnel_standin_adb quarnel_standin_emulator quarnel_standin_screencap
  quarnel_scrcpy_feeder)
work=$(mktemp -d)
if ! cmake --build "$build_dir" --target "${targets[@]}" >"$work/build.log" 2>&1; then
  tail -n 40 "$work/build.log" >&2
  rm -rf "$work"
  fail "could not build quarnel, the stand-in backend and the stand-in Android tools"
fi
build_dir=$(realpath "$build_dir")

# shellcheck source=scripts/agent-home.sh
source scripts/agent-home.sh

xvfb_pid=''
backend_pid=''
app_pid=''
stop_all() {
  [[ -n "$app_pid" ]] && kill -TERM "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  agent_home_stop
  [[ -n "$backend_pid" ]] && kill -TERM "$backend_pid" 2>/dev/null && wait "$backend_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  if [[ -n "${QUARNEL_KEEP_AGENT_HOME:-}" ]]; then echo "editor walk home kept: $work" >&2; else rm -rf "$work"; fi
  return 0
}
trap stop_all EXIT

# A display of our own: the first free number from 90.
display=
for n in $(seq 90 120); do
  [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
  display=$n
  break
done
[[ -n "$display" ]] || skip "no free X display number"
Xvfb ":$display" -screen 0 1400x1100x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 50); do
  xdotool getdisplaygeometry >/dev/null 2>&1 && break
  kill -0 "$xvfb_pid" 2>/dev/null || skip "Xvfb did not start: $(cat "$work/xvfb.log")"
  sleep 0.1
done

shots=${QUARNEL_WALK_SHOTS:-$work/shots}
mkdir -p "$shots"
shot() { ffmpeg -loglevel error -y -f x11grab -video_size 1400x1100 -i "$DISPLAY" -frames:v 1 "$shots/$1.png"; }

# Waits up to `seconds` for a command to succeed.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || { shot "failed-$(echo "$what" | tr ' /' '__')"; fail "$what did not happen (screens in $shots)"; }
    sleep 0.2
  done
}

agent_home_prepare "$work/home" "$build_dir/testing/android/bin" || fail "could not prepare the home"
rm -f "$work/home/resources/scrcpy-server-v4.0"
backend_log=$work/backend.log
agent_home_backend "$build_dir/testing/backend/quarnel-standin-backend" "$work/backend-data" "$backend_log" "$work/home" \
  --account demo@quarnel.test demo-pass-2026 || fail "the stand-in backend did not start"

log=$work/window.log
launch() {
  # The sanitizers' leak report of a program ended by a signal says nothing about this walk.
  env "${AGENT_HOME_ENV[@]}" DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
    QUARNEL_USER_POOL_ENDPOINT="$origin/" QUARNEL_IDENTITY_POOL_ENDPOINT="$origin/" \
    QUARNEL_BOOTSTRAP_ORIGIN="$origin" "$build_dir/app/ui/qt/quarnel" >>"$log" 2>&1 &
  app_pid=$!
  wait_for 60 "the window showing" window_shown
}
quit() {
  kill -TERM "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null || true
  app_pid=
}

# The main window's top-left corner on the screen; every click below is relative to it.
wx=0 wy=0
window_shown() {
  local id geometry
  for id in $(xdotool search --name '^QUARNEL$' 2>/dev/null); do
    geometry=$(xdotool getwindowgeometry --shell "$id" 2>/dev/null) || continue
    eval "$geometry"
    if ((WIDTH == 1200 && HEIGHT == 1000)); then
      wx=$X wy=$Y
      # Without a window manager nobody gives the window the keyboard.
      xdotool windowfocus "$id" 2>/dev/null || true
      return 0
    fi
  done
  return 1
}
at() { xdotool mousemove $((wx + $1)) $((wy + $2)); }
click() { at "$1" "$2" && sleep 0.15 && xdotool click 1 && sleep 0.3; }
double_click() { at "$1" "$2" && sleep 0.15 && xdotool click --repeat 2 --delay 80 1 && sleep 0.3; }
type_text() { xdotool type --delay 15 "$1"; }
# Presses at one point and lets go at another, moving in steps as a hand would.
drag() {
  local x1=$1 y1=$2 x2=$3 y2=$4 i
  at "$x1" "$y1" && xdotool mousedown 1
  for i in $(seq 1 20); do
    at $((x1 + (x2 - x1) * i / 20)) $((y1 + (y2 - y1) * i / 20))
    sleep 0.03
  done
  sleep 0.3
  xdotool mouseup 1
  sleep 0.5
}
# Whether any pixel of the 12 x 12 square of the window around a point has a colour that
# `test` (an awk condition over r, g and b) accepts.
area_has() {
  local x=$1 y=$2 test=$3
  ffmpeg -loglevel error -f x11grab -video_size 12x12 -grab_x $((wx + x - 6)) -grab_y $((wy + y - 6)) -i "$DISPLAY" \
    -frames:v 1 -f rawvideo -pix_fmt rgb24 - | od -An -v -tu1 | xargs -n 3 |
    awk "{ r = \$1; g = \$2; b = \$3; if ($test) found = 1 } END { exit found ? 0 : 1 }"
}
is_green() { area_has "$1" "$2" 'g > 150 && r < 120 && b < 140'; }
is_yellow() { area_has "$1" "$2" 'r > 200 && g > 200 && b < 90'; }
not() { ! "$@"; }

projects=$work/home/home/.local/share/Quarnel/Users
project_folder() { find "$projects" -mindepth 3 -maxdepth 3 -type d -path '*/Projects/Shop Tests' 2>/dev/null | head -n 1; }
# The folder of the saved test with that name.
test_folder() {
  local folder metadata
  folder=$(project_folder)
  [[ -n "$folder" ]] || return 1
  for metadata in "$folder"/test_*/metadata.json; do
    [[ -f "$metadata" ]] || continue
    node -e 'const m = JSON.parse(require("fs").readFileSync(process.argv[1])); process.exit(m.name === process.argv[2] ? 0 : 1)' \
      "$metadata" "$2" 2>/dev/null && { dirname "$metadata"; return 0; }
  done
  return 1
}
has_test() { test_folder x "$1" >/dev/null; }
# The saved first step of the named test holds `text`.
first_step_holds() {
  local folder
  folder=$(test_folder x "$1") || return 1
  [[ -f "$folder/toolboxItem_0.json" ]] && grep -q -- "$2" "$folder/toolboxItem_0.json"
}
# The named test's first step runs the test itself.
runs_itself() {
  local folder id
  folder=$(test_folder x "$1") || return 1
  id=${folder##*/test_}
  first_step_holds "$1" "$id"
}

# --- Signing in, a new project --------------------------------------------------------------
# Without a keyring the sign-in lasts until the program quits: each launch signs in.
sign_in() {
  wait_for 20 "the sign-in screen" grep -q "Authentication state: signed out" "$log"
  sleep 2
  click 600 523 && click 600 523 && type_text demo@quarnel.test
  click 600 595 && type_text demo-pass-2026
  click 600 675
  wait_for 20 "signing in" grep -q "Sign-in completed" "$log"
  sleep 1
}
launch
sign_in
shot 01-signed-in
click 445 564
sleep 0.5
type_text "Shop Tests"
click 697 578
wait_for 20 "the new project" test -n "$(project_folder)"
sleep 1
shot 02-empty-project

# --- The card's "+", the new-test sheet, a named column -------------------------------------
click 474 198
sleep 0.5
shot 03-new-test-sheet
type_text "Checkout flow"
click 510 606
wait_for 10 "the test saved by the sheet" has_test "Checkout flow"
sleep 0.5
shot 04-named-column
# No steps, no Run.
not is_green 598 139 || fail "a test without steps shows its Run button"

# --- A TAP tile dragged in: the Run appears --------------------------------------------------
drag 97 238 474 518
wait_for 10 "the dropped TAP step on disk" first_step_holds "Checkout flow" '"interactionType":"Tap"'
wait_for 5 "the Run button of a test with a step" is_green 598 139
shot 05-tap-dropped

# --- The toolbar's "+": a second test, without Run --------------------------------------------
click 348 942
sleep 0.5
type_text "Empty second"
click 510 606
wait_for 10 "the second test saved" has_test "Empty second"
sleep 0.8
shot 06-empty-second
# The new test goes in front: its column is the first, with no Run.
not is_green 598 139 || fail "the empty second test shows a Run button"

# --- A RUN TEST step that runs its own test: the cycle chip ---------------------------------
drag 116 447 474 518
sleep 0.5
double_click 474 246
sleep 0.8
shot 07-run-test-editor
click 605 435
sleep 0.4
click 561 463
sleep 0.3
click 767 632
wait_for 10 "the run-test step pointed at its own test" runs_itself "Empty second"
wait_for 5 "the cycle chip" is_yellow 561 232
shot 08-cycle-chip
click 561 232
sleep 0.6
shot 09-cycle-popover

# --- A restart: both tests load again from the project's folder ------------------------------
quit
: >"$log"
launch
sign_in
click 600 564
sleep 1
click 654 512
sleep 0.6
click 619 591
sleep 0.3
shot 10-open-project
click 697 575
# The first column is "Empty second" again, with its step, its Run and its cycle chip.
wait_for 20 "the reopened project's Run button" is_green 598 139
wait_for 5 "the reopened project's cycle chip" is_yellow 561 232
sleep 0.5
shot 11-after-restart
echo "editor walk check: passed (screens in $shots)"
