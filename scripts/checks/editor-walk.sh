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

walk_name="editor walk check"
# shellcheck source=scripts/window-walk.sh
source scripts/window-walk.sh
walk_begin
walk_home_and_backend

is_cyan() { area_has "$1" "$2" 'r < 90 && g > 180 && b > 200'; }
# The cycle chip: the yellow of its sign, found along the first card's top edge of the first column
# (wherever its header and list padding put the card), `found_x found_y` then inside it.
cycle_chip_shown() { region_find $(in_strip 440 200) 170 80 'r > 200 && g > 200 && b < 90'; }

projects=$work/home/home/.local/share/Quarnel/Users
state_log=$work/home/home/.local/state/Quarnel/logs/quarnel.log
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
launch
sign_in
shot 01-signed-in
new_project_named "Shop Tests"
shot 01b-new-project-popover
new_project_create
project_made() { test -n "$(project_folder)"; }
wait_for 20 "the new project" project_made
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
not is_green "${first_column_run[@]}" || fail "a test without steps shows its Run button"

# --- A TAP tile dragged in: the Run appears --------------------------------------------------
drag 97 280 $(in_strip 474 518)
wait_for 10 "the dropped TAP step on disk" first_step_holds "Checkout flow" '"interactionType":"Tap"'
wait_for 5 "the Run button of a test with a step" is_green "${first_column_run[@]}"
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
not is_green "${first_column_run[@]}" || fail "the empty second test shows a Run button"

# --- A RUN TEST step that runs its own test: the cycle chip ---------------------------------
drag 116 616 $(in_strip 474 518)
sleep 0.5
double_click $(in_strip 474 246)
sleep 0.8
shot 07-run-test-editor
# The referenced test's menu: "— None —", then the project's tests ("Empty second" first).
click 580 435
sleep 0.4
shot 07b-run-test-menu
click 561 491
sleep 0.3
click 767 632
wait_for 10 "the run-test step pointed at its own test" runs_itself "Empty second"
wait_for 5 "the cycle chip" cycle_chip_shown
shot 08-cycle-chip
click "$found_x" "$found_y"
sleep 0.6
shot 09-cycle-popover

# --- A restart: both tests load again from the project's folder ------------------------------
quit
: >"$log"
launch
sign_in
# The menu: "Choose...", "Corner Shop", "Shop Tests".
open_project_choose landing 2
shot 10-open-project
open_project_open
# The first column is "Empty second" again, with its step, its Run and its cycle chip.
wait_for 20 "the reopened project's Run button" is_green "${first_column_run[@]}"
wait_for 5 "the reopened project's cycle chip" cycle_chip_shown
sleep 0.5
shot 11-after-restart

# === Suites and a recording's frames ============================================================
# The reopened project: a suite made from the toolbar's "Suite", "Checkout flow" dragged by its
# header's handle onto the suite's tab (the tab's targeted look while it hovers), the suite's
# analytics and its delete sheet from the tab's menu; then "Checkout flow" run on the stand-in
# device and its recording opened on the frames tab, whose rows show thumbnails. Self-contained:
# it needs only the project the steps above leave open.
suites_file() { local folder; folder=$(project_folder) && echo "$folder/Suites/suites.json"; }
suite_holds() { local file; file=$(suites_file) && [[ -f "$file" ]] && grep -q -- "$1" "$file"; }
# The toolbar: "+", "Quarnel Create", the analytics, "Suite".
click 616 942
sleep 0.6
click 433 384
type_text "Smoke"
sleep 0.3
shot 20-create-suite-sheet
click 433 753
wait_for 10 "the new suite on disk" suite_holds '"Smoke"'
sleep 0.8
shot 21-suite-row
# The suite's tab counts 0; "Checkout flow" held by its handle over it, then let go there.
suite_members() { local file; file=$(suites_file) && node -e '
  const data = JSON.parse(require("fs").readFileSync(process.argv[1]));
  const memberships = data.memberships || {};
  console.log(Object.values(memberships).reduce((n, m) => n + (m.testIds || m).length, 0))' "$file" 2>/dev/null; }
has_member() { [[ "$(suite_members)" == 1 ]]; }
read -r hx hy < <(in_strip 672 206)
at "$hx" "$hy" && xdotool mousedown 1
for i in $(seq 1 20); do at $((hx + (465 - hx) * i / 20)) $((hy + (144 - hy) * i / 20)); sleep 0.03; done
sleep 0.5
shot 22-test-over-suite-tab
xdotool mouseup 1
wait_for 10 "the dropped test in the suite on disk" has_member
sleep 0.5
shot 23-test-in-suite
# The tab's menu: edit, analytics, delete.
at 465 144 && sleep 0.15 && xdotool click 3 && sleep 0.6
shot 24-suite-menu
click 496 203
sleep 1
shot 25-suite-analytics
xdotool key Escape
sleep 0.6
at 465 144 && sleep 0.15 && xdotool click 3 && sleep 0.6
click 489 234
sleep 0.8
shot 26-delete-suite-sheet
click 575 579
sleep 0.4
shot 27-delete-suite-and-tests
click 344 646
sleep 0.6
suite_holds '"Smoke"' || fail "Cancel deleted the suite"

# --- A run on the stand-in device, its recording on the frames tab ---------------------------
click 999 585
wait_for 30 "the stand-in device's screen in the preview" area_has 999 405 'r > 230 && g > 230 && b > 230'
# The toolbox narrowed, so that the second column's Run shows.
click 290 134
sleep 1
shot 28-connected
# The strip scrolled by the wheel to its far end, where the second column's Run shows inside the
# strip's padding (the headers' row lies below the suite row).
at 600 600
for _ in 1 2 3 4 5 6 7 8; do xdotool click 5; sleep 0.05; done
sleep 0.8
read -r _ run_y < <(in_strip 0 202)
wait_for 5 "the second column's Run after the strip scrolled" run_shown "$run_y"
click "$run_x" "$run_y"
sleep 1.5
# The App Identifier alert: skipped, the run goes on.
click 592 580
captured_frames() { local folder; folder=$(project_folder) && find "$folder/Captures" -name 'frame_*' 2>/dev/null | grep -q .; }
wait_for 60 "the run's captured frames on disk" captured_frames
wait_for 30 "the report's Recording link" area_has $(in_strip 269 427) 'b > 180 && r < 120 && g > 100'
sleep 0.5
shot 29-after-run
# The report column's "Recording": the playback, on its video tab.
click $(in_strip 269 427)
sleep 1.5
shot 30-recording
# The playback over the editor's panel, laid out at the panel's offer (753 wide from 58, 750
# high from 166): its frames tab.
click 567 203
# The first row's thumbnail: the stand-in phone's white screen inside the dark list.
wait_for 5 "the first frame's thumbnail" area_has 95 346 'r > 200 && g > 200 && b > 200'
sleep 0.5
shot 31-frames-tab
click 659 203
sleep 1
shot 32-timeline

# --- A drag step's marker on its frame ---------------------------------------------------------
# The toolbar's "+" adds "Drag marker" beside the report column; a DRAG tile dropped in and set in
# its sheet to a hardcoded drag from (0.5, 0.25) to (0.5, 0.75) runs on the stand-in device. On
# the recording's frames tab the step's frame taken before the drag shows it (the start's ring
# and the end's dot in the accent); the frame after it shows none. Self-contained: it needs only
# the project above left open with the stand-in device connected.
drag_ran() { grep -q "step 0 'Drag' (Hardcoded Drag) ended success" "$state_log" 2>/dev/null; }
# The playback's backdrop over the editor's panel, above its card, closes it.
click 440 130
sleep 0.5
click 228 942
sleep 0.5
type_text "Drag marker"
click 510 606
wait_for 10 "the drag test saved" has_test "Drag marker"
sleep 0.5
drag 143 263 $(in_strip 650 576)
wait_for 10 "the dropped DRAG step on disk" first_step_holds "Drag marker" '"interactionType":"Drag"'
# The sheet's "Hardcoded", then the y of From and of To, side by side.
double_click $(in_strip 650 311)
sleep 0.8
click 599 310
sleep 0.5
click 497 484 && xdotool key ctrl+a && type_text 0.25
click 645 484 && xdotool key ctrl+a && type_text 0.75
shot 33-drag-step-sheet
click 757 683
wait_for 10 "the hardcoded drag on disk" first_step_holds "Drag marker" '"to":{"x":0.5,"y":0.75}'
# Its Run lies just past the strip's edge beside the report column: one turn of the wheel scrolls
# the strip that far, not as far as the tests after it.
at 600 600
xdotool click 5
sleep 0.8
wait_for 5 "the drag test's Run after the strip scrolled" run_shown "$run_y"
click "$run_x" "$run_y"
wait_for 20 "the drag run's App Identifier alert" is_cyan 708 578
click 592 580
wait_for 60 "the drag step's run" drag_ran
# Back to the strip's start, where the report column is.
at 600 600
for _ in 1 2 3 4 5 6 7 8; do xdotool click 4; sleep 0.05; done
sleep 0.8
wait_for 30 "the drag run's Recording link" area_has $(in_strip 269 309) 'b > 180 && r < 120 && g > 100'
sleep 0.3
click $(in_strip 269 309)
sleep 1.5
click 567 203
sleep 0.5
# The frame after the step first, then the step's frame before it, each shown as it was taken;
# the drag from its start to its end is the record of the frame before it (the video draws it).
click 188 420
wait_for 5 "the frame after the drag chosen" area_has 258 435 'b > 80 && r < 60'
click 188 345
wait_for 5 "the step's frame before the drag chosen" area_has 258 360 'b > 80 && r < 60'
drag_recorded() {
  local folder
  folder=$(project_folder) &&
    find "$folder/Captures" -name session.json -exec grep -lq '"endY" *: *0.75' {} + 2>/dev/null
}
wait_for 5 "the drag's touch in the step's frame record" drag_recorded
shot 34-drag-step-frame

# --- A Linux desktop's habits: a test made by hand and run, then Quit -----------------------
# Self-contained: a fresh launch and a new, empty project. Both name sheets are confirmed with
# Return; four steps are dragged in and edited (the keyboard step types an e-mail address, which
# the card shows as typed, not as a blue link); the test runs on the stand-in device behind the
# App Identifier alert (answered with Return); the report column comes in beside the test and
# the strip scrolls to show the whole test; the recording opens; then Ctrl+Q, and after a new
# launch the File menu's Quit, each end the program as closing its window does.
quit
: >"$log"
habits_folder() { find "$projects" -mindepth 3 -maxdepth 3 -type d -path '*/Projects/Habits Walk' 2>/dev/null | head -n 1; }
habits_test() {
  local folder
  folder=$(habits_folder)
  [[ -n "$folder" ]] && compgen -G "$folder/test_*/toolboxItem_$1.json" >/dev/null
}
# The last step's end, as the program logs it.
run_passed() { grep -q "step 3 'Delay' (0.0 seconds) ended success" "$state_log" 2>/dev/null; }
program_ended() { ! kill -0 "$app_pid" 2>/dev/null; }
# Waits for the program to end by itself and checks it ended as a closed window does (status 0).
expect_program_end() {
  wait_for 20 "$1" program_ended
  local status=0
  wait "$app_pid" 2>/dev/null || status=$?
  app_pid=
  ((status == 0)) || fail "$1 ended with status $status"
}

launch
sign_in
new_project_named "Habits Walk"
xdotool key Return
habits_made() { test -n "$(habits_folder)"; }
wait_for 20 "the project named with Return" habits_made
sleep 1
# The toolbox keeps its width across launches, and the block above narrowed it: widen it again
# (where it is already wide, the click lands beside the toolbox's title).
click 169 134
sleep 1
click 474 198
sleep 0.5
type_text "Sign in flow"
xdotool key Return
sleep 1
shot 40-habits-named-test

# Four steps, each edited in its sheet: tap "Email", type an address, tap "Log in", wait.
drag 97 280 $(in_strip 474 518)
wait_for 10 "the first step on disk" habits_test 0
double_click $(in_strip 474 246)
sleep 0.8
click 599 356 && type_text "Email" && click 757 742
sleep 0.8
drag 97 700 $(in_strip 474 518)
wait_for 10 "the keyboard step on disk" habits_test 1
double_click $(in_strip 474 370)
sleep 0.8
click 599 526 && type_text "shopper@example.com" && click 757 573
sleep 0.8
drag 97 280 $(in_strip 474 600)
wait_for 10 "the second tap on disk" habits_test 2
double_click $(in_strip 474 439)
sleep 0.8
click 599 356 && type_text "Log in" && click 757 742
sleep 0.8
drag 97 784 $(in_strip 474 650)
wait_for 10 "the wait step on disk" habits_test 3
sleep 0.8
# The keyboard card's text is the card's white: no blue link over its purple.
not area_has $(in_strip 490 380) 'b > 180 && r < 90 && g < 140' || fail "the keyboard step's address is drawn as a blue link"
shot 41-habits-four-steps

# The stand-in device, then the run and its App Identifier alert, answered with Return. A new
# project keeps the platform the window had, so the preview's Android tab is chosen first.
click 1090 130
sleep 0.8
click 999 585
wait_for 60 "the stand-in device's screen in the preview" is_white 999 290
click "${first_column_run[@]}"
wait_for 20 "the App Identifier alert" is_cyan 708 578
shot 42-habits-app-identifier
type_text "com.example.cornershop"
xdotool key Return
wait_for 90 "the test's run passing" run_passed
sleep 2
shot 43-habits-report-column
# The report column and the test do not fit side by side: the wheel scrolls the strip to the
# test's far edge, where its Run is.
at 700 700
for _ in 1 2 3 4 5 6 7 8; do xdotool click 5; sleep 0.05; done
sleep 0.8
wait_for 5 "the test's Run after the strip scrolled" run_shown
shot 44-habits-strip-scrolled
at 700 700
for _ in 1 2 3 4 5 6 7 8; do xdotool click 4; sleep 0.05; done
sleep 0.8
click $(in_strip 383 220)
sleep 2
shot 45-habits-recording
click 440 130
sleep 0.8

# Ctrl+Q ends the program as closing its window does; so does the File menu's Quit.
xdotool key ctrl+q
expect_program_end "the program after Ctrl+Q"
: >"$log"
launch
sign_in
click 15 12
sleep 0.8
shot 46-habits-file-menu
click 30 68
expect_program_end "the program after the File menu's Quit"

echo "editor walk check: passed (screens in $shots)"
