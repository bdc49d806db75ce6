#!/usr/bin/env bash
# The window goes on answering while adb is slow to list its devices, seen through the real
# window: the built quarnel program on a virtual display (Xvfb), signed in to the stand-in
# backend's demo account, with the example project "Corner Shop" open and the stand-in Android
# device connected. From then on the stand-in `adb devices` takes 5 s to answer, as a busy adb
# server does. The scheduler's "New Event" editor loads its devices (adb among the tools it
# asks); while that `adb devices` still runs, a click on the editor's "Single Test" shows the
# choice moved within 100 ms (plus what two looks at the screen cost here; this check's look is
# a grab of a 12 x 12 square). A load that ran its tools on the main loop would leave the editor
# unclickable until adb answered. PNGs go to QUARNEL_WALK_SHOTS=DIR when given (otherwise with the
# throw-away home unless QUARNEL_KEEP_AGENT_HOME=1). The layout it clicks is the window's own at
# 1200 x 1000 on a 1400 x 1100 screen without a window manager. Ends 77 when this machine cannot
# run it (no Xvfb, xdotool, ffmpeg or Qt build).
set -euo pipefail
cd "$(dirname "$0")/../.."

walk_name="busy adb walk check"
# shellcheck source=scripts/window-walk.sh
source scripts/window-walk.sh
walk_begin
# shellcheck disable=SC2119
walk_home_and_backend

launch
sign_in
# The menu: "Choose...", "Corner Shop".
open_project_choose landing 1
open_project_open
wait_for 20 "the example project's Run button" is_green "${first_column_run[@]}"
click 999 585
wait_for 60 "the stand-in device's screen in the preview" is_white 999 290
shot 01-project-and-device

# --- adb slow from here on --------------------------------------------------------------------
echo 5000 >"$AGENT_HOME_ROOT/standin/adb-devices-delay-ms"

# "What to Run" of the event editor: "All Suites" is chosen when it opens, and a click on
# "Single Test" moves the choice there. The probe looks at "All Suites", away from the pointer.
single_test=(430 652)
all_suites=(580 649)
# Whether "All Suites" shows chosen: its 12 x 12 square around the middle mostly in the chosen
# segment's grey. One look: a grab of that square alone.
all_suites_chosen() {
  ffmpeg -loglevel error -probesize 32 -analyzeduration 0 -f x11grab -video_size 12x12 \
    -grab_x $((wx + all_suites[0] - 6)) -grab_y $((wy + all_suites[1] - 6)) -i "$DISPLAY" -frames:v 1 \
    -f rawvideo -pix_fmt rgb24 - | pixels_pass 'r > 70 && r < 110 && g > 70 && b > 70' 30
}
# The `adb devices` runs going on now (their process ids), and whether one begun since `before`
# still runs.
listings() { pgrep -f -- '/adb devices$' || true; }
fresh_listing() {
  local pid
  for pid in $(listings); do grep -qx "$pid" <<<"$before" || return 0; done
  return 1
}

# The scheduler.
click 298 64
wait_for 5 "the scheduler's Add Event" area_has 887 132 'b > 180 && g > 150 && r < 80'
# One look at the screen costs this much here; the answer must come within 100 ms of the click
# plus two looks (the one under way when the segment changed, and the one that sees it).
look_start=$(date +%s%N)
all_suites_chosen || true
look_ms=$((($(date +%s%N) - look_start) / 1000000))
budget_ms=$((100 + 2 * look_ms))

# Its "+ Add Event": the editor opens and loads the Android devices, asking adb.
before=$(listings)
click 932 132
wait_for 5 "the editor's device load asking adb" fresh_listing
wait_for 5 "the event editor's What to Run with All Suites chosen" all_suites_chosen

at "${single_test[@]}"
sleep 0.15
fresh_listing || fail "adb answered before the editor could be clicked: the window did not answer while adb listed"
clicked=$(date +%s%N)
xdotool click 1
while all_suites_chosen; do
  elapsed_ms=$((($(date +%s%N) - clicked) / 1000000))
  ((elapsed_ms <= budget_ms + 2000)) || break
done
elapsed_ms=$((($(date +%s%N) - clicked) / 1000000))
still_listing=true
fresh_listing || still_listing=false
shot 03-clicked-while-adb-lists
echo "$walk_name: one look takes ${look_ms} ms; the click was seen after ${elapsed_ms} ms" >&2
$still_listing || fail "adb answered before the click was seen (${elapsed_ms} ms): nothing shown"
not all_suites_chosen || fail "the click was not handled within $((budget_ms + 2000)) ms while adb listed its devices"
((elapsed_ms <= budget_ms)) ||
  fail "the click took ${elapsed_ms} ms while adb listed its devices (allowed: 100 ms + 2 looks of ${look_ms} ms)"
echo "$walk_name: the click answered in ${elapsed_ms} ms (allowed ${budget_ms}) while adb listed its devices"

# adb answers after its 5 s, and the load ends.
wait_for 15 "adb's device list" not fresh_listing
sleep 0.5
shot 04-devices-listed

quit
echo "$walk_name: passed"
