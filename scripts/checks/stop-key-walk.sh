#!/usr/bin/env bash
# A held Escape stops a running test, seen through the real window: the built quarnel program on
# a virtual display (Xvfb), signed in to the stand-in backend's demo account, with the example
# project "Corner Shop" open and the stand-in Android device connected. Its test "Log in" begins
# with a long wait ("Wait Until", up to 40 s, until the orders list shows) that the stand-in AI
# service answers "not yet" three times, a second apart, and then "yes".
#  - The run is started with the editor's Run button (its App Identifier alert answered). Once the wait's first check reached the
#    AI service, the keyboard goes to the desktop (so only the X server's key state can tell)
#    and Escape is held down with xdotool: the wait stops at its next checkpoint, long before its
#    40 s, and the run ends with the step stop, "TEST STOPPED: Step 'Wait Until' failed —
#    execution halted", in the program's log and under the device preview; the later steps
#    never run.
#  - Escape let go, the same test runs again from the Run button: its wait checks until the
#    service says yes, every step runs, and the run passes.
# PNGs go to QUARNEL_WALK_SHOTS=DIR when given (otherwise with the throw-away home unless
# QUARNEL_KEEP_AGENT_HOME=1). The layout it clicks is the window's own at 1200 x 1000 on a
# 1400 x 1100 screen without a window manager. Ends 77 when this machine cannot run it (no
# Xvfb, xdotool, ffmpeg or Qt build).
set -euo pipefail
cd "$(dirname "$0")/../.."

walk_name="stop key walk check"
# shellcheck source=scripts/window-walk.sh
source scripts/window-walk.sh
walk_begin

credits='"credits": {"used": 0.5, "remaining": 99, "creditToDollar": 0.01}'
not_yet="{\"result\": {\"boolValue\": false}, \"delayMs\": 1000, $credits}"
cat >"$work/inference.json" <<EOF
{"prompts": {
  "visualCheck": [$not_yet, $not_yet, $not_yet, {"result": {"boolValue": true}, $credits}]
}}
EOF
ai_log=$work/ai-requests.log
walk_home_and_backend --inference-script "$work/inference.json" --ai-log "$ai_log"

# The example's "Log in" with the long wait put first; the user's copy is made at sign-in.
node scripts/checks/lib/seed_long_wait.js "$AGENT_HOME_DATA/Projects/$AGENT_HOME_PROJECT"

state_log=$work/home/home/.local/state/Quarnel/logs/quarnel.log
lines() { [[ -f "$1" ]] && wc -l <"$1" || echo 0; }
# Whether the lines of a file after the first `skip` hold the extended pattern.
grep_after() { tail -n +$(($2 + 1)) "$1" 2>/dev/null | grep -Eq -- "$3"; }
checks_asked() { grep -c ' visualCheck' "$ai_log" 2>/dev/null || true; }

# --- Signed in, "Corner Shop" open, the stand-in device connected ---------------------------
launch
sign_in
# The menu: "Choose...", "Corner Shop".
open_project_choose landing 1
open_project_open
wait_for 20 "the example project's Run button" is_green "${first_column_run[@]}"
click 999 585
wait_for 60 "the stand-in device's screen in the preview" is_white 999 290
shot 01-project-and-device

# === Escape held during the wait stops the run ================================================
from=$(lines "$state_log")
asked=$(checks_asked)
click "${first_column_run[@]}"
# The first run asks for the app under test once; answered with Return.
wait_for 20 "the App Identifier alert" area_has 708 578 'r < 90 && g > 180 && b > 200'
type_text "com.example.cornershop"
xdotool key Return
wait_for 60 "the wait step's start" grep_after "$state_log" "$from" "step [0-9]+ 'Wait Until' .* started"
checked() { (($(checks_asked) > asked)); }
wait_for 30 "the wait's first check at the AI service" checked
shot 02-waiting
# The keyboard to the desktop: the window sees no key now, the X server's key state does.
xdotool windowfocus "$(xdotool search --maxdepth 0 '' 2>/dev/null)"
held_at=$SECONDS
xdotool keydown Escape
wait_for 20 "the run's stop" grep_after "$state_log" "$from" "test 'Log in' stopped: "
stopped_after=$((SECONDS - held_at))
shot 03-stopped-while-held
xdotool keyup Escape
stop_line=$(tail -n +$((from + 1)) "$state_log" | grep -E "test 'Log in' stopped: " | head -n 1)
echo "$walk_name: the program logged: ${stop_line#*TestExecution*] }"
grep_after "$state_log" "$from" "test 'Log in' stopped: TEST STOPPED: Step 'Wait Until' failed — execution halted" ||
  fail "the run did not end with the wait step's stop: $stop_line"
grep_after "$state_log" "$from" "step [0-9]+ 'Wait Until' .* failed: " || fail "the wait step was not marked failed"
not grep_after "$state_log" "$from" "step [0-9]+ 'Tap' .* started" || fail "a step after the stopped wait ran"
((stopped_after < 15)) || fail "the wait went on for $stopped_after s with Escape held"
echo "$walk_name: the wait stopped ${stopped_after} s after Escape went down, with $(($(checks_asked) - asked)) check(s) asked"

# === Let go, the next run runs every step and passes ============================================
xdotool windowfocus "$walk_window"
sleep 1
# The stopped run's report column opened beside the test, which no longer fits: the wheel's
# sideways turn over the report scrolls the strip to the test's far edge, where its Run is.
# A busy machine can leave the strip short of its end after the turns: its Run then shows cut
# at the strip's edge, and is not yet where a click takes it. The wheel turns again until the
# Run stands inside the strip's padding.
run_inside() { run_shown && ((run_x <= 819)); }
for _ in 1 2 3; do
  at 560 500
  for _ in $(seq 12); do xdotool click 7; sleep 0.05; done
  deadline=$((SECONDS + 3))
  until run_inside || ((SECONDS >= deadline)); do sleep "$walk_poll"; done
  run_inside && break
done
wait_for 5 "the test's Run after the strip scrolled" run_inside
sleep 0.3
shot 04-strip-scrolled
from=$(lines "$state_log")
click "$run_x" "${first_column_run[1]}"
wait_for 90 "the second run's end" grep_after "$state_log" "$from" "step [0-9]+ 'Tap' \(Log in\) (ended|failed)|stopped: "
shot 05-next-run-after-release
not grep_after "$state_log" "$from" "stopped: " || fail "the run after Escape was let go stopped: $(tail -n +$((from + 1)) "$state_log" | grep 'stopped: ')"
grep_after "$state_log" "$from" "step [0-9]+ 'Wait Until' .* ended success" || fail "the wait of the second run did not pass"
grep_after "$state_log" "$from" "step [0-9]+ 'Tap' \(Log in\) ended success" || fail "the last step of the second run did not pass"

echo "$walk_name: passed (screens in $shots)"
