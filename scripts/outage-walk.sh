#!/usr/bin/env bash
# An outage declared while the real window runs, as a person sees it: the built quarnel program
# on a virtual display (Xvfb), signed in to the stand-in backend's demo account, with the
# example project "Corner Shop" open and a schedule event that falls due during the outage.
#   1. the event before the outage: the scheduler shows it with no run yet;
#   2. the maker declares an outage (the stand-in backend's runtime configuration file is
#      replaced); the window's own refresh brings up the outage notice;
#   3. the event falls due and is held: no run, no history entry, the notice still up;
#   4. the outage ends; the notice clears by itself;
#   5. the held event runs: the schedule records it and the test's history has the run.
# Each stage waits for what the screen shows (a pixel of the notice) or the program wrote to
# disk, with a limit, and saves a PNG in QUARNEL_WALK_SHOTS (default: a folder it prints).
# It takes about six minutes: the runtime configuration is fetched every 60 s, the notice
# re-reads it every 30 s and the scheduler looks for due events every 60 s.
#   bash scripts/outage-walk.sh            (QUARNEL_BUILD_DIR, QUARNEL_DISPLAY=N to choose)
# The layout it clicks is the window's own at 1200 x 1000 on a 1400 x 1100 screen without a
# window manager. Ends 77 when this machine cannot run it (no Xvfb, xdotool, ffmpeg or Qt build).
set -euo pipefail
cd "$(dirname "$0")/.."

skip() {
  echo "outage walk: skipped: $*" >&2
  exit 77
}
fail() {
  echo "outage walk: $*" >&2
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
  if [[ -n "${QUARNEL_KEEP_AGENT_HOME:-}" ]]; then echo "outage walk home kept: $work" >&2; else rm -rf "$work"; fi
  return 0
}
trap stop_all EXIT

display=${QUARNEL_DISPLAY:-}
if [[ -z "$display" ]]; then
  for n in $(seq 90 120); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
    display=$n
    break
  done
fi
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
[[ -n "${QUARNEL_WALK_SHOTS:-}" ]] || QUARNEL_KEEP_AGENT_HOME=1
mkdir -p "$shots"
shot() { ffmpeg -loglevel error -y -f x11grab -video_size 1400x1100 -i "$DISPLAY" -frames:v 1 "$shots/$1.png"; }

# Waits up to `seconds` for a command to succeed.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || { shot "failed-$(echo "$what" | tr ' /' '__')"; fail "$what did not happen within $seconds s (screens in $shots)"; }
    sleep 0.5
  done
}

# The runtime configuration the stand-in serves, replaced whole as the maker's server would.
runtime_config=$work/runtime-config.json
publish_runtime_config() {
  node -e '
    const [file, stamp, title, message] = process.argv.slice(1);
    const document = {schemaVersion: 1, lastUpdated: stamp, updatedBy: "outage walk", overrides: {}};
    if (message) document.outage = {title, message};
    require("fs").writeFileSync(file + ".new", JSON.stringify(document));
    require("fs").renameSync(file + ".new", file);
  ' "$runtime_config" "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$@" || fail "could not write the runtime configuration"
}
publish_runtime_config

agent_home_prepare "$work/home" "$build_dir/testing/android/bin" || fail "could not prepare the home"
rm -f "$work/home/resources/scrcpy-server-v4.0"
agent_home_backend "$build_dir/testing/backend/quarnel-standin-backend" "$work/backend-data" "$work/backend.log" "$work/home" \
  --account demo@quarnel.test demo-pass-2026 --runtime-config "$runtime_config" || fail "the stand-in backend did not start"

log=$work/window.log
env "${AGENT_HOME_ENV[@]}" DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
  QUARNEL_USER_POOL_ENDPOINT="$origin/" QUARNEL_IDENTITY_POOL_ENDPOINT="$origin/" \
  QUARNEL_BOOTSTRAP_ORIGIN="$origin" "$build_dir/app/ui/qt/quarnel" >>"$log" 2>&1 &
app_pid=$!

wx=0 wy=0
window_shown() {
  local id geometry
  for id in $(xdotool search --name '^QUARNEL$' 2>/dev/null); do
    geometry=$(xdotool getwindowgeometry --shell "$id" 2>/dev/null) || continue
    eval "$geometry"
    if ((WIDTH == 1200 && HEIGHT == 1000)); then
      wx=$X wy=$Y
      xdotool windowfocus "$id" 2>/dev/null || true
      return 0
    fi
  done
  return 1
}
at() { xdotool mousemove $((wx + $1)) $((wy + $2)); }
click() { at "$1" "$2" && sleep 0.15 && xdotool click 1 && sleep 0.4; }
type_text() { xdotool type --delay 15 "$1"; }
area_has() {
  local x=$1 y=$2 test=$3
  ffmpeg -loglevel error -f x11grab -video_size 12x12 -grab_x $((wx + x - 6)) -grab_y $((wy + y - 6)) -i "$DISPLAY" \
    -frames:v 1 -f rawvideo -pix_fmt rgb24 - | od -An -v -tu1 | xargs -n 3 |
    awk "{ r = \$1; g = \$2; b = \$3; if ($test) found = 1 } END { exit found ? 0 : 1 }"
}
is_green() { area_has "$1" "$2" 'g > 150 && r < 120 && b < 140'; }
# The notice's red octagon, above its title in the middle of the window.
notice_shown() { area_has 600 450 'r > 200 && g < 90 && b < 90'; }
notice_gone() { ! notice_shown; }

wait_for 60 "the window showing" window_shown

# --- Signed in, the example project open, a schedule event due in 100 s ----------------------
wait_for 20 "the sign-in screen" grep -q "Authentication state: signed out" "$log"
sleep 2
click 600 523 && click 600 523 && type_text demo@quarnel.test
click 600 595 && type_text demo-pass-2026
click 600 675
wait_for 20 "signing in" grep -q "Sign-in completed" "$log"
# Signing in moves the example project below the account's own folder.
project_folder() { find "$work/home/home/.local/share/Quarnel/Users" -mindepth 3 -maxdepth 3 -type d -path '*/Projects/Corner Shop' 2>/dev/null | head -n 1; }
wait_for 20 "the example project in the account's folder" test -n "$(project_folder)"
project=$(project_folder)
schedules=$project/Schedules/schedules.json
test_id=5A3C1E2B-7D4F-4B6A-9C8E-1F2D3B4A5C6D  # "Log in" of the example project
history_file=$project/History/$test_id/runs.json
due_in=100
mkdir -p "$project/Schedules"
due_at=$(node -e '
  const [file, testId, seconds] = process.argv.slice(1);
  const iso = (date) => date.toISOString().replace(/\.\d{3}Z$/, "Z");
  const due = new Date(Date.now() + Number(seconds) * 1000);
  const event = {id: "7E1B6A2C-0D3F-4C5B-8A9E-2F4D6C8B0A1E", name: "Nightly log in", isEnabled: true,
    target: {type: "singleTest", testId}, trigger: {recurring: {_0: {intervalType: "hourly", hour: 0, minute: 0}}},
    targetPlatform: "android", createdAt: iso(new Date(Date.now() - 86400000)), nextRunAt: iso(due)};
  require("fs").writeFileSync(file, JSON.stringify({events: [event]}, null, 2));
  console.log(Math.floor(due.getTime() / 1000));
' "$schedules" "$test_id" "$due_in") || fail "could not write the schedule"
sleep 1
click 600 564
sleep 1
click 654 512
sleep 0.6
click 619 591
sleep 0.5
# The dialog's first click after the menu closes can go to the menu's closing; Open is clicked
# until the project shows (its spot in the project's own layout is empty ground).
open_clicked() { click 697 575 && sleep 1.5 && is_green 598 139; }
wait_for 30 "the example project's Run button" open_clicked
# The scheduler, open over the project for the rest of the walk.
click 299 64
sleep 1
shot 01-due-event-before-outage

# --- The outage declared: the window's own refresh brings the notice ------------------------
publish_runtime_config "Planned maintenance" "The Quarnel service is being upgraded. Scheduled runs wait until it is back."
declared=$SECONDS
wait_for 150 "the outage notice" notice_shown
echo "outage walk: the notice came $((SECONDS - declared)) s after the outage was declared"
sleep 0.5
shot 02-outage-notice
(( $(date +%s) < due_at )) || fail "the notice came after the event was due; nothing shows it was held"

# --- The event falls due and is held ----------------------------------------------------------
# Past its time and past the scheduler's next look (every 60 s) after it: held, not run.
until (( $(date +%s) > due_at + 65 )); do sleep 1; done
grep -q '"lastRunAt"' "$schedules" && fail "the due event ran during the outage: $(cat "$schedules")"
[[ -e "$history_file" ]] && fail "the due event left a history entry during the outage: $history_file"
notice_shown || fail "the notice cleared while the outage was declared"
shot 03-due-event-held
echo "outage walk: $(( $(date +%s) - due_at )) s after it fell due the event has not run and has no history entry"

# --- The outage ends: the notice clears, the held event runs --------------------------------
publish_runtime_config
ended=$SECONDS
wait_for 150 "the notice clearing" notice_gone
echo "outage walk: the notice cleared $((SECONDS - ended)) s after the outage ended"
sleep 0.5
shot 04-outage-ended
wait_for 150 "the held event's run" grep -q '"lastRunAt"' "$schedules"
wait_for 30 "the run in the test's history" test -s "$history_file"
sleep 2
shot 05-held-event-run
echo "outage walk: the event ran after the outage: $(grep -E '"lastRun(At|Status)"' "$schedules" | tr -s ' \n' ' ')"
echo "outage walk: done (screens in $shots)"
