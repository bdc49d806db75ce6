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

walk_name="outage walk"
walk_poll=0.5 walk_click_pause=0.4
# shellcheck source=scripts/window-walk.sh
source scripts/window-walk.sh
walk_begin
[[ -n "${QUARNEL_WALK_SHOTS:-}" ]] || QUARNEL_KEEP_AGENT_HOME=1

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

walk_home_and_backend --runtime-config "$runtime_config"
launch

# The notice's red octagon, above its title in the middle of the window.
notice_shown() { area_has 600 450 'r > 200 && g < 90 && b < 90'; }
notice_gone() { ! notice_shown; }

# --- Signed in, the example project open, a schedule event due in 100 s ----------------------
sign_in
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
# The menu: "Choose...", "Corner Shop".
open_project_choose landing 1
# The dialog's first click after the menu closes can go to the menu's closing; Open is clicked
# until the project shows (its spot in the project's own layout is empty ground).
open_clicked() { open_project_open && sleep 1.5 && is_green "${first_column_run[@]}"; }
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
