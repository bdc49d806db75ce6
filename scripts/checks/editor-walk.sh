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

is_yellow() { area_has "$1" "$2" 'r > 200 && g > 200 && b < 90'; }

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
