# The ground a walk through the real window stands on, sourced by scripts/checks/editor-walk.sh
# and scripts/outage-walk.sh: the built quarnel program and the stand-in backend and Android
# tools, a virtual display (Xvfb) of its own, a throw-away home, and the hands and eyes of a
# person (xdotool clicks and typing, ffmpeg screen grabs and pixel tests).
#
#   walk_name="editor walk check"     # how its messages begin
#   source scripts/window-walk.sh      # from the repository's root
#   walk_begin                         # builds, starts Xvfb; defines skip, fail and the helpers
#
# Settings: QUARNEL_BUILD_DIR (default build/dev), QUARNEL_DISPLAY (default: the first free
# number from 90), QUARNEL_WALK_SHOTS (where the PNGs go; otherwise with the home), and
# QUARNEL_KEEP_AGENT_HOME=1 to keep the home. `walk_poll` is how often wait_for looks (s) and
# `walk_click_pause` how long a click lets the window answer (s).
# The layout a walk clicks is the window's own at 1200 x 1000 on a 1400 x 1100 screen without
# a window manager. A machine that cannot run it (no Xvfb, xdotool, ffmpeg or Qt build) ends
# the walk with 77.

walk_poll=${walk_poll:-0.2}
walk_click_pause=${walk_click_pause:-0.3}

skip() {
  echo "$walk_name: skipped: $*" >&2
  exit 77
}
fail() {
  echo "$walk_name: $*" >&2
  [[ -n "${log:-}" && -f "$log" ]] && tail -n 30 "$log" >&2
  exit 1
}

walk_begin() {
  local tool n
  for tool in Xvfb xdotool ffmpeg node curl; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
  build_dir=${QUARNEL_BUILD_DIR:-build/dev}
  [[ -f "$build_dir/build.ninja" ]] || skip "$build_dir is not a configured build folder"
  [[ -d "$build_dir/app/ui/qt" ]] || skip "the build has no Qt 6 interface"
  local targets=(quarnel quarnel-standin-backend quarnel_standin_adb quarnel_standin_emulator quarnel_standin_screencap
    quarnel_scrcpy_feeder ${walk_extra_targets[@]+"${walk_extra_targets[@]}"})
  work=$(mktemp -d)
  if ! cmake --build "$build_dir" --target "${targets[@]}" >"$work/build.log" 2>&1; then
    tail -n 40 "$work/build.log" >&2
    rm -rf "$work"
    fail "could not build quarnel, the stand-in backend and the stand-in Android tools"
  fi
  build_dir=$(realpath "$build_dir")

  # shellcheck source=scripts/agent-home.sh
  source scripts/agent-home.sh

  xvfb_pid='' backend_pid='' app_pid=''
  trap walk_stop_all EXIT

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
  mkdir -p "$shots"
  log=$work/window.log
}

walk_stop_all() {
  [[ -n "$app_pid" ]] && kill -TERM "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  agent_home_stop
  [[ -n "$backend_pid" ]] && kill -TERM "$backend_pid" 2>/dev/null && wait "$backend_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  if [[ -n "${QUARNEL_KEEP_AGENT_HOME:-}" ]]; then echo "$walk_name home kept: $work" >&2; else rm -rf "$work"; fi
  return 0
}

shot() { ffmpeg -loglevel error -y -f x11grab -video_size 1400x1100 -i "$DISPLAY" -frames:v 1 "$shots/$1.png"; }

# Waits up to `seconds` for a command to succeed; then saves the screen and fails.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || {
      shot "failed-$(echo "$what" | tr ' /' '__')"
      fail "$what did not happen within $seconds s (screens in $shots)"
    }
    sleep "$walk_poll"
  done
}

# The home with the stand-in Android tools, and the stand-in backend with the demo account;
# further arguments go to the backend.
walk_home_and_backend() {
  agent_home_prepare "$work/home" "$build_dir/testing/android/bin" || fail "could not prepare the home"
  # No screen-stream server: the stand-in device's screen is read through adb.
  rm -f "$work/home/resources/scrcpy-server-v4.0"
  backend_log=$work/backend.log
  agent_home_backend "$build_dir/testing/backend/quarnel-standin-backend" "$work/backend-data" "$backend_log" "$work/home" \
    --account demo@quarnel.test demo-pass-2026 "$@" || fail "the stand-in backend did not start"
}

# A second, empty project "Back Room" beside the example, on the example's device and app.
seed_back_room() {
  # shellcheck disable=SC2016
  node -e '
    const fs = require("fs"), path = require("path"), url = require("url");
    const [folder, avd] = process.argv.slice(1);
    fs.mkdirSync(folder, { recursive: true });
    fs.writeFileSync(path.join(folder, "metadata.json"), JSON.stringify({ id: "B4C0A2D1-6E3F-4A5B-8C7D-9E0F1A2B3C4D",
      name: "Back Room", path: url.pathToFileURL(`${folder}/`).href, tests: [] }));
    fs.writeFileSync(path.join(folder, "settings.json"), JSON.stringify({ activePlatform: "android", avdName: avd,
      applicationId: "com.example.cornershop", buildBeforeScheduledRuns: false, androidBuildBeforeScheduledRuns: false }));
  ' "$AGENT_HOME_DATA/Projects/Back Room" "$AGENT_HOME_AVD"
}

# Starts the program against the stand-in backend and waits for its window.
launch() {
  # The sanitizers' leak report of a program ended by a signal says nothing about a walk.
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

# The main window's top-left corner on the screen; every click is relative to it. Its X window
# id is walk_window (its title names the open project, so it is found by its size).
wx=0 wy=0 walk_window=''
window_shown() {
  local id geometry
  for id in $(xdotool search --name '^QUARNEL$' 2>/dev/null); do
    geometry=$(xdotool getwindowgeometry --shell "$id" 2>/dev/null) || continue
    eval "$geometry"
    if ((WIDTH == 1200 && HEIGHT == 1000)); then
      wx=$X wy=$Y walk_window=$id
      # Without a window manager nobody gives the window the keyboard.
      xdotool windowfocus "$id" 2>/dev/null || true
      return 0
    fi
  done
  return 1
}
at() { xdotool mousemove $((wx + $1)) $((wy + $2)); }
click() { at "$1" "$2" && sleep 0.15 && xdotool click 1 && sleep "$walk_click_pause"; }
double_click() { at "$1" "$2" && sleep 0.15 && xdotool click --repeat 2 --delay 80 1 && sleep "$walk_click_pause"; }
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
area_has() { region_has $(($1 - 6)) $(($2 - 6)) 12 12 "$3"; }
# Whether at least `least` pixels (default 1) of the window's rectangle at x, y (its top left)
# of width w and height h pass `test`.
region_has() {
  local x=$1 y=$2 w=$3 h=$4 test=$5 least=${6:-1}
  ffmpeg -loglevel error -f x11grab -video_size "${w}x${h}" -grab_x $((wx + x)) -grab_y $((wy + y)) -i "$DISPLAY" \
    -frames:v 1 -f rawvideo -pix_fmt rgb24 - | pixels_pass "$test" "$least"
}
# Whether any pixel of the window's rectangle at x, y of width w and height h passes `test`; if
# so, `found_x found_y` is then the middle of the pixels that pass, as the window places them.
found_x='' found_y=''
region_find() {
  local x=$1 y=$2 w=$3 h=$4 test=$5 middle
  middle=$(ffmpeg -loglevel error -f x11grab -video_size "${w}x${h}" -grab_x $((wx + x)) -grab_y $((wy + y)) -i "$DISPLAY" \
    -frames:v 1 -f rawvideo -pix_fmt rgb24 - | od -An -v -tu1 -w3 |
    awk -v w="$w" "{ r = \$1; g = \$2; b = \$3; if ($test) { sx += (NR - 1) % w; sy += int((NR - 1) / w); n++ } }
      END { if (n) print int(sx / n), int(sy / n); else exit 1 }") || return 1
  read -r found_x found_y <<<"$middle"
  found_x=$((x + found_x)) found_y=$((y + found_y))
}
# Whether at least `least` of the RGB pixels on standard input (raw, 3 bytes each) pass `test`.
pixels_pass() {
  od -An -v -tu1 -w3 | awk -v least="$2" "{ r = \$1; g = \$2; b = \$3; if ($1) found++ } END { exit found >= least ? 0 : 1 }"
}
is_green() { area_has "$1" "$2" 'g > 150 && r < 120 && b < 140'; }
is_white() { area_has "$1" "$2" 'r > 240 && g > 240 && b > 240'; }
not() { ! "$@"; }

# --- Places of the window more than one walk clicks, each named once --------------------------
# The landing's three large actions, and the project toolbar's compact open-project action.
landing_new_project=(445 558)
landing_open_project=(600 558)
landing_settings=(755 558)
toolbar_open_project=(1127 64)
# Each project popover hangs under the button that opened it; its places are given from its own
# top-left corner, which is where it hangs under each button.
new_popover_under_landing=(295 628)
new_popover_create=(248 165)
open_popover_under_landing=(434 628)
open_popover_under_toolbar=(868 84)
# The project menu, its first project (after "Choose...", the rest one `open_menu_step` below
# the other) and Open, the rows standing together in the middle of the popover.
open_popover_menu=(220 118)
open_popover_first_project=(185 172)
open_menu_step=24
open_popover_open=(280 163)
# The tests' strip keeps its columns, and the report column before them, this far inside its
# edges. A place in a column is written where the column would put it flush with the strip's
# top-left corner, and `in_strip` moves it inside the padding.
strip_padding=16
in_strip() { echo $(($1 + strip_padding)) $(($2 + strip_padding)); }
# The first test column's Run.
first_column_run=($(in_strip 598 139))
# Whether a column's Run, wherever the strip's scroll left it along the headers' row (the first
# column's, or the one at y), shows in green; `run_x` is then a place inside it. The probe sees
# 6 pixels either side of where it looks, so the first place it sees green may lie up to 6 short
# of the button's edge: 8 further on is inside the button, whose circle is over 20 wide.
run_x=''
run_shown() {
  local x y=${1:-${first_column_run[1]}}
  for x in $(seq 560 8 846); do
    is_green "$x" "$y" && { run_x=$((x + 8)); return 0; }
  done
  return 1
}

# Clicks a place of a popover hanging at `corner` (x y), given from its top-left corner.
click_in() { click $(($1 + $3)) $(($2 + $4)); }
# The landing's "NEW PROJECT", then the name typed into its popover (the popover takes the focus).
new_project_named() {
  click "${landing_new_project[@]}"
  sleep 0.5
  type_text "$1"
}
# Confirms the new-project popover with its Create button.
new_project_create() { click_in "${new_popover_under_landing[@]}" "${new_popover_create[@]}"; }
# The open-project popover from the landing (`landing`) or the toolbar (`toolbar`), its menu
# opened and its n-th project chosen (1 for the first); `open_project_open` then opens it.
open_project_choose() {
  local where=$1 n=$2
  local -n button=${where}_open_project corner=open_popover_under_$where
  open_corner=("${corner[@]}")
  click "${button[@]}"
  click_in "${open_corner[@]}" "${open_popover_menu[@]}"
  click_in "${open_corner[@]}" "${open_popover_first_project[0]}" $((open_popover_first_project[1] + (n - 1) * open_menu_step))
}
open_corner=()
open_project_open() { click_in "${open_corner[@]}" "${open_popover_open[@]}"; }

# The sign-in screen filled with the demo account. Without a keyring the sign-in lasts until
# the program quits, so each launch signs in.
sign_in() {
  wait_for 20 "the sign-in screen" grep -q "Authentication state: signed out" "$log"
  # The form fades in: its "Forgot Password?" link in full colour, then a moment to settle.
  wait_for 30 "the sign-in form" region_has 650 614 110 14 'b > 180 && g > 150 && r < 120' 100
  sleep 0.5
  click 600 523 && click 600 523 && type_text demo@quarnel.test
  click 600 595 && type_text demo-pass-2026
  click 600 675
  wait_for 20 "signing in" grep -q "Sign-in completed" "$log"
  sleep 1
}
