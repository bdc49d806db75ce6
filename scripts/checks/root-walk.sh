#!/usr/bin/env bash
# Three things the program's root wires together, seen through the real window as a person and
# an agent see them: the built quarnel program on a virtual display (Xvfb), signed in to the
# stand-in backend's demo account, with the example project "Corner Shop" open and the stand-in
# Android device connected.
#  - Another window's save of a test on disk ("Log in" renamed "Log in twice", a wait step
#    added) is not shown while the window stays active; once the focus went to the desktop and
#    came back, the activation's reload shows it (the program's activation trace says so).
#  - An agent's run_test, sent through the built quarnel-mcp by the official MCP SDK client
#    (testing/mcp_client/agent_road.mjs), runs that test in this window: while it drives, the
#    toolbar shows the teal "in control — hands off" badge; once it passed, the badge is gone.
#  - A Quarnel Create session, the stand-in backend answering from a script, presses the
#    device's Back key; switching to the project "Back Room" from the toolbar's open-project control
#    stops it: the program logs the cancelled step, and the backend gets no AI request after.
# Each stage waits for what the program wrote (its log, the backend's AI log, the device's input
# log) or for what the screen shows, and saves a PNG (QUARNEL_WALK_SHOTS=DIR keeps them there;
# otherwise they go with the throw-away home unless QUARNEL_KEEP_AGENT_HOME=1).
# The layout it clicks is the window's own at 1200 x 1000 on a 1400 x 1100 screen without a
# window manager. Ends 77 when this machine cannot run it (no Xvfb, xdotool, ffmpeg, npm or Qt
# build).
set -euo pipefail
cd "$(dirname "$0")/../.."

walk_name="root walk check"
walk_extra_targets=(quarnel-mcp)
# shellcheck source=scripts/window-walk.sh
source scripts/window-walk.sh
command -v npm >/dev/null || skip "npm is not installed"
walk_begin

# The client comes from the committed lock file; one install at a time, as checks run side by side.
(cd testing/mcp_client && flock package.json npm ci --no-audit --no-fund --prefer-offline --loglevel=error </dev/null) \
  >"$work/npm.log" 2>&1 || { cat "$work/npm.log" >&2; fail "npm ci in testing/mcp_client failed"; }

# The AI service's answers for Quarnel Create: one goal whose every round presses the device's
# Back key and is judged, after a second and a half, as getting closer; the last answer of each
# list repeats, so the session goes on until it is stopped.
credits='"credits": {"used": 0.5, "remaining": 99, "creditToDollar": 0.01}'
cat >"$work/inference.json" <<EOF
{"prompts": {
  "goalDecomposition": [{"result": {"testGoals": [{"name": "Sign in", "goalStatement": "Sign in and reach the orders",
    "rationale": "one flow"}]}, $credits}],
  "goalPlanner": [{"result": {"waypoints": []}, $credits}],
  "explorationPlanner": [{"result": {"observation": "The login screen",
    "nextAction": {"actionName": "builtIn", "params": {"description": "Back", "parameters": {"command": "goBack"}}},
    "expectedOutcome": "The previous screen"},
    $credits}],
  "progressEvaluation": [{"result": {"verdict": "advanced-keep-going", "completionPercent": 20, "reasoning": "closer"},
    "delayMs": 1500, $credits}],
  "visualCheck": [{"result": {"boolValue": true}, $credits}]
}}
EOF
ai_log=$work/ai-requests.log
walk_home_and_backend --inference-script "$work/inference.json" --ai-log "$ai_log"

# A second project beside the example, both moved to the demo user's own folder at sign-in.
seed_back_room
# The activation writes its trace line to the program's log.
AGENT_HOME_ENV+=(QUARNEL_MULTI_INSTANCE_TRACE=1)

state_log=$work/home/home/.local/state/Quarnel/logs/quarnel.log
device_log() { cat "$AGENT_HOME_ROOT"/standin/devices/*.log 2>/dev/null || true; }
user_project() { find "$AGENT_HOME_DATA/Users" -mindepth 3 -maxdepth 3 -type d -path "*/Projects/$1" 2>/dev/null | head -n 1; }
lines() { [[ -f "$1" ]] && wc -l <"$1" || echo 0; }
# Whether the lines of a file after the first `skip` hold the extended pattern.
grep_after() { tail -n +$(($2 + 1)) "$1" 2>/dev/null | grep -Eq -- "$3"; }
# Whether a saved screen holds at least `least` pixels passing `test` in the window's rectangle.
shot_has() {
  local name=$1 x=$2 y=$3 w=$4 h=$5 test=$6 least=$7
  ffmpeg -loglevel error -i "$shots/$name.png" -vf "crop=$w:$h:$((wx + x)):$((wy + y))" -f rawvideo -pix_fmt rgb24 - |
    pixels_pass "$test" "$least"
}
# The badge's teal (its name and waves) in the toolbar's right end, where it shows.
teal='r >= 45 && r <= 80 && g >= 188 && g <= 212 && b >= 212 && b <= 236'
badge=(985 37 210 50)
badge_shown() { region_has "${badge[@]}" "$teal" 20; }
# The wait step's olive card, the fourth of "Log in" in the editor's first column.
olive='r > 65 && r < 100 && g > 100 && g < 135 && b > 35 && b < 70'
wait_card=($(in_strip 454 550) 40 20)
wait_card_shown() { region_has "${wait_card[@]}" "$olive" 50; }

# --- Signed in, "Corner Shop" open, the stand-in device connected ---------------------------
launch
sign_in
# The menu: "Choose...", "Back Room", "Corner Shop".
open_project_choose landing 2
open_project_open
wait_for 20 "the example project's Run button" is_green "${first_column_run[@]}"
click 999 585
wait_for 60 "the stand-in device's screen in the preview" is_white 999 290
shop=$(user_project "Corner Shop")
[[ -n "$shop" ]] || fail "the example project is not in the demo user's folder"
shot 01-project-and-device

# === Another window's save, shown after the window becomes active again ========================
# As the program saves a test: each file written whole under another name, then renamed over.
activations() { grep -c 'didBecomeActive reload scheduled' "$log" || true; }
before=$(activations)
# shellcheck disable=SC2016
node -e '
  const fs = require("fs"), path = require("path"), crypto = require("crypto");
  const [folder] = process.argv.slice(1);
  const write = (file, value) => { fs.writeFileSync(`${file}.tmp`, JSON.stringify(value)); fs.renameSync(`${file}.tmp`, file); };
  const id = () => crypto.randomUUID().toUpperCase();
  const test = JSON.parse(fs.readFileSync(path.join(folder, "metadata.json"), "utf8"));
  const typed = JSON.parse(fs.readFileSync(path.join(folder, "toolboxItem_1.json"), "utf8"));
  const wait = { ...typed, id: id(), interactionType: "Delay", title: "DELAY", interaction: { aiSegmentationMode: "none",
    id: id(), interactionType: "Delay", prompt: "2 seconds", seconds: 2, title: "Delay" } };
  write(path.join(folder, "toolboxItem_3.json"), wait);
  write(path.join(folder, "metadata.json"), { ...test, name: "Log in twice", toolboxItems: [...(test.toolboxItems || []), wait] });
' "$(compgen -G "$shop/test_*" | head -n 1)"
# While the window stays active the save is not shown: no file watcher reloads the project. The
# window is given what a reload takes (300 ms) many times over.
sleep 2
not wait_card_shown || fail "the project reloaded without an activation"
(($(activations) == before)) || fail "the window became active while it kept the focus"
shot 02-saved-on-disk-not-shown
# The focus to the desktop, then back: Qt calls the application inactive once the focus stayed
# away a moment, and active again when it returns.
reactivated() { (($(activations) > before)); }
for attempt in 1 2 3; do
  xdotool windowfocus "$(xdotool search --maxdepth 0 '' 2>/dev/null)"
  sleep 1
  xdotool windowfocus "$walk_window"
  deadline=$((SECONDS + 5))
  until reactivated || ((SECONDS >= deadline)); do sleep "$walk_poll"; done
  reactivated && break
done
reactivated || { shot failed-activation; fail "the window did not become active again (screens in $shots)"; }
echo "$walk_name: the window became active again (attempt $attempt)"
wait_for 10 "the reloaded test's wait step" wait_card_shown
shot 03-reloaded-after-activation

# === An agent's run through quarnel-mcp, with the hands-off badge ================================
not badge_shown || fail "the agent's badge shows before any agent runs"
road_log=$work/agent-road.log
# The launcher finds this window's instance in the home and starts no other instance: it only
# opens the running one, which comes forward (the opening hands over and ends).
timeout 170 env "${AGENT_HOME_ENV[@]}" QUARNEL_APP_PATH="$build_dir/app/ui/qt/quarnel" \
  node testing/mcp_client/agent_road.mjs "$build_dir/mcp/quarnel-mcp" "$AGENT_HOME_DATA" \
  "$AGENT_HOME_PROJECT" "Log in twice" </dev/null >"$road_log" 2>&1 &
road_pid=$!
wait_for 60 "the agent's badge in the toolbar" badge_shown
shot 04-agent-in-control
shot_has 04-agent-in-control "${badge[@]}" "$teal" 20 || fail "the screen saved while the agent drove shows no badge"
road_status=0
wait "$road_pid" || road_status=$?
((road_status == 0)) || { cat "$road_log" >&2; fail "the agent's run did not pass (status $road_status)"; }
grep -q "already running.*bringing it forward" "$road_log" || { cat "$road_log" >&2; fail "quarnel-mcp started another program"; }
grep -q "started in test 'Log in twice'" "$state_log" || fail "the window did not run the agent's test"
wait_for 10 "the badge gone after the agent's run" not badge_shown
shot 05-agent-done

# === Quarnel Create stopped by switching the project =============================================
backs() { device_log | grep -c '"input","keyevent","4"' || true; }
backs_before=$(backs)
# The editor's "Quarnel Create": its popover's Start button is the accent faded until a prompt
# is typed, the accent itself then. The button leads the tests toolbar after "+"; its popover
# hangs from it, inside the window.
start_shown() { region_has 409 901 90 18 'r < 60 && g > 70 && g < 130 && b > 80 && b < 140' 400; }
start_enabled() { region_has 409 901 90 18 'r < 90 && g > 180 && b > 200' 400; }
click 445 942
wait_for 10 "the Quarnel Create popover" start_shown
type_text "Sign in with the demo account and reach the orders"
wait_for 10 "the popover's Start taking the prompt" start_enabled
click 455 909
pressed_back() { (($(backs) > backs_before)); }
wait_for 60 "the session's first step on the device (its Back key)" pressed_back
shot 06-quarnel-create-running
# The toolbar's open-project control, "Back Room", Open.
program_lines=$(lines "$log")
open_project_choose toolbar 1
clicked=$(date +%s%3N)
open_project_open
wait_for 20 "the program's log of the session's cancelled work" \
  grep_after "$log" "$program_lines" "AI request [A-Za-z]+ failed: cancelled|The run was cancelled"
stopped=$(lines "$ai_log")
echo "$walk_name: the program logged: $(tail -n +$((program_lines + 1)) "$log" | grep -E "failed: cancelled|The run was cancelled" | head -n 1)"
# Two rounds of the script's answers: a session still going asks again within them.
sleep 5
shot 07-after-switch
after_click=$(awk -v t="$clicked" '$1 > t' "$ai_log" | wc -l)
(($(lines "$ai_log") == stopped)) || fail "AI requests after the session stopped: $(tail -n +$((stopped + 1)) "$ai_log" | tr '\n' ' ')"
# What the stopped session authored belongs to Corner Shop: none of it is written into Back Room.
back_room_tests=$(find "$AGENT_HOME_DATA" -maxdepth 6 -path '*/Projects/Back Room/test_*' 2>/dev/null | head -n 3)
[[ -z "$back_room_tests" ]] || fail "the stopped session wrote its test into the project opened after it: $back_room_tests"
echo "$walk_name: the session stopped; AI requests between the click and the stop: $after_click"

echo "$walk_name: passed (screens in $shots)"
