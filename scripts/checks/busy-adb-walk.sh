#!/usr/bin/env bash
# The window goes on answering while adb is slow to list its devices, seen through the real
# window: the built quarnel program on a virtual display (Xvfb), signed in to the stand-in
# backend's demo account, with the example project "Corner Shop" open and the stand-in Android
# device connected. From then on the stand-in `adb devices` takes 5 s to answer, as a busy adb
# server does. The scheduler's "New Event" editor loads its devices (adb among the tools it
# asks); while that `adb devices` still runs, a click on the editor's "Weekly" choice shows its
# weekday row within 100 ms (plus what one look at the screen costs here), and once adb answered
# the device list is in. PNGs go to QUARNEL_WALK_SHOTS=DIR when given (otherwise with the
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
listing() { pgrep -f -- '/adb devices$' >/dev/null; }

click 298 64
sleep 1
shot 02-scheduler
