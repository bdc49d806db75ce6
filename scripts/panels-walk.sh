#!/usr/bin/env bash
# The panels a tester opens after runs, seen through the real window on a user's own files:
# the built quarnel program on a virtual display (Xvfb), signed in to the stand-in backend's
# demo account, with the example project "Corner Shop" seeded as the program stores a project
# (three tests, suites with sub-suites and a suite bar longer than the window, earlier runs,
# one of them healed, a saved template and a schedule) and "Log in" run on the stand-in
# Android device, so that its run and its recording are the program's own.
# Each panel is opened as a person opens it, the walk waits for what the screen shows of it
# (a colour only that panel puts there) and saves a PNG (QUARNEL_WALK_SHOTS=DIR keeps them
# there; otherwise they go with the throw-away home unless QUARNEL_KEEP_AGENT_HOME=1).
# The layout it clicks is the window's own at 1200 x 1000 on a 1400 x 1100 screen without a
# window manager. Ends 77 when this machine cannot run it (no Xvfb, xdotool, ffmpeg or Qt
# build). Run by hand (`bash scripts/panels-walk.sh`, over three minutes), not by the test
# command, as the outage walk beside it.
set -euo pipefail
cd "$(dirname "$0")/.."

walk_name="panels walk check"
# shellcheck source=scripts/window-walk.sh
source scripts/window-walk.sh
walk_begin
# shellcheck disable=SC2119
walk_home_and_backend

node scripts/panels-seed.js "$AGENT_HOME_DATA/Projects/$AGENT_HOME_PROJECT" "$AGENT_HOME_DATA" >/dev/null ||
  fail "could not seed the project"
user_project() { find "$AGENT_HOME_DATA/Users" -mindepth 3 -maxdepth 3 -type d -path "*/Projects/$1" 2>/dev/null | head -n 1; }

# A second project beside the example, as in the root walk, so the open-project menu reads
# "Choose...", "Back Room", "Corner Shop".
seed_back_room

# --- Signed in, "Corner Shop" open ------------------------------------------------------------
launch
sign_in
# The menu: "Choose...", "Back Room", "Corner Shop".
open_project_choose landing 2
open_project_open
# "Log in"'s Run, below the suite bar, inside the strip's padding.
log_in_run=($(in_strip 598 190))
wait_for 20 "the project's first Run button" is_green "${log_in_run[@]}"
shop=$(user_project "Corner Shop")
[[ -n "$shop" ]] || fail "the example project is not in the demo user's folder"
sleep 1
shot 00-project-open


# Colours only the panel in question puts on the screen.
is_cyan() { area_has "$1" "$2" 'r < 90 && g > 180 && b > 200'; }
# A suite's colour dot or fill in full colour: Smoke's coral.
coral='r > 220 && g > 80 && g < 130 && b > 80 && b < 130'
# Wallet's citrus.
citrus='r > 230 && g > 190 && b < 110'
bright='r > 150 && g > 150 && b > 150'
closes() { xdotool key Escape; sleep 0.6; }
# The columns back where they were: "Log in"'s Run.
columns_back() { wait_for 10 "the columns after $1" is_green "${log_in_run[@]}"; }

# === The suite bar (row 1 scrolled to its end; row 2 of a parent) ===========================
# Fourteen suites do not fit: the wheel over the bar moves it until the dashed "+ Suite" at
# its end shows at the bar's right edge, where "Payments" was cut off.
create_at_edge() { region_has 718 126 80 26 "$bright" 10; }
not create_at_edge || fail "the suite bar's end shows before it was scrolled"
at 582 139
for _ in $(seq 20); do xdotool click 5; sleep 0.05; done
wait_for 5 "the suite bar scrolled to its last tab" create_at_edge
sleep 0.3
shot suite-bar-scrolled-to-last-tab
at 582 139
for _ in $(seq 20); do xdotool click 4; sleep 0.05; done
wait_for 5 "the suite bar scrolled back" not create_at_edge
# "Smoke" has sub-suites: its tab opens row 2 ("All Smoke", "Cards", "Wallet"), which moves
# the columns down; the tab again closes it.
click 468 139
wait_for 5 "the sub-suite row" is_green $(in_strip 598 232)
sleep 0.5
shot suite-bar-sub-suites
click 468 139
columns_back "row 2 closed"

# === Suite analytics and the suite sheet, from the tab's menu ===============================
suite_menu() { at 468 139 && sleep 0.15 && xdotool click 3 && sleep 0.6; }
suite_menu
click 490 201
wait_for 5 "the suite analytics' colour dot" area_has 249 274 "$coral"
sleep 0.5
shot suite-analytics
closes
wait_for 5 "the suite analytics closed" not area_has 249 274 "$coral"
suite_menu
click 474 173
# "Save Changes" on the suite's colour.
wait_for 5 "the edit-suite sheet" region_has 560 732 80 20 "$coral" 200
sleep 0.5
shot suite-edit-sheet
closes
wait_for 5 "the suite sheet closed" not region_has 560 732 80 20 "$coral" 200

# === Membership: Checkout's folder button, "Smoke" as a submenu ============================
click $(in_strip 750 253)
wait_for 5 "the membership menu" region_has $(in_strip 840 300) 40 200 'r > 240 && g > 240 && b > 240' 2000
at $(in_strip 786 283)
sleep 0.3
at $(in_strip 790 283)
wait_for 5 "the Smoke submenu with Wallet's dot" region_has $(in_strip 935 270) 200 100 "$citrus" 10
sleep 0.3
shot membership-menu-sub-suites
closes
closes
wait_for 5 "the membership menu closed" not region_has $(in_strip 840 300) 40 200 'r > 240 && g > 240 && b > 240' 2000

# === Checkout's analytics and run history (its healed run) =================================
click $(in_strip 707 253)
click $(in_strip 748 283)
# The Total Runs card, on the accent's blue at 10 %.
wait_for 5 "the test analytics" region_has 240 330 100 40 'b > r + 20 && b > 45' 300
sleep 0.5
shot test-analytics
closes
columns_back "the test analytics"
click $(in_strip 707 253)
click $(in_strip 756 311)
# The selected runs' row and the "All" platform segment in the accent.
wait_for 5 "the run history" area_has 462 247 'r < 90 && g > 120 && b > 140'
sleep 0.5
shot run-history
# The detail scrolled to the self-healing section: the incident's row (its healed symbol) with
# its promotion.
at 752 632
for _ in 1 2 3 4 5 6; do xdotool click 5; sleep 0.05; done
wait_for 5 "the healing incident row's symbol" area_has 531 732 'r < 140 && g > 170 && b > 170'
sleep 0.3
shot run-history-healing-incident
closes
# The wheel reached the columns behind the panel too: back to the first.
at 560 700
for _ in $(seq 10); do xdotool click 4; sleep 0.05; done
columns_back "the run history"

# === The project's analytics, from the toolbar ===============================================
# The toolbar: "+", "Quarnel Create", the analytics.
click 554 942
wait_for 5 "the project analytics" region_has 200 300 100 40 'b > r + 20 && b > 45' 300
sleep 0.5
shot project-analytics
closes
columns_back "the project analytics"

# === Save as template, from Checkout's title menu ==========================================
at $(in_strip 719 190) && sleep 0.15 && xdotool click 3 && sleep 0.7
click $(in_strip 816 231)
wait_for 5 "the save-as sheet's Save" is_cyan 757 594
sleep 0.5
shot save-as-template-sheet
click 441 594
wait_for 5 "the save-as sheet closed" not is_cyan 757 594

# === The saved template "Sign in" in its editor =============================================
at 173 745
for _ in $(seq 15); do xdotool click 5; sleep 0.05; done
sleep 0.5
at 170 877 && sleep 0.2 && xdotool click 3 && sleep 0.7
click 227 891
wait_for 5 "the template editor's Save" is_cyan 544 939
sleep 0.5
shot template-editor-steps
click 401 939
wait_for 5 "the template editor closed" not is_cyan 544 939

# === The scheduler's event rows =============================================================
click 298 64
wait_for 5 "the scheduler's enabled event" is_green 917 225
sleep 0.5
shot scheduler-event-rows
# Its close button (the modal does not take the keyboard).
click 1005 135
wait_for 5 "the scheduler closed" not is_green 917 225

# === The coding-client setup, from the account panel ========================================
# The first click after a closed modal gives the window the focus back.
account_shown() { region_has 620 275 40 35 'r < 90 && g > 180 && b > 200' 20; }
for _ in 1 2 3; do
  click 1162 64
  deadline=$((SECONDS + 3))
  until account_shown || ((SECONDS >= deadline)); do sleep "$walk_poll"; done
  account_shown && break
done
wait_for 5 "the account panel" account_shown
click 938 385
# Its large title "Connect Agents" (the helper warning under the clients shows only while no
# quarnel-mcp is built beside the program).
setup_shown() { region_has 420 282 160 20 'r > 230 && g > 230 && b > 230' 100; }
wait_for 5 "the coding-client setup" setup_shown
sleep 0.5
shot coding-client-setup
click 424 736
wait_for 5 "the coding-client setup closed" not setup_shown

# === A run of "Log in" on the stand-in device, and its recording =============================
login_ran() {
  grep -lq '"testName" *: *"Log in"' "$shop"/History/*/runs.json 2>/dev/null &&
    find "$shop/Captures" -name 'frame_*' 2>/dev/null | grep -q .
}
device_shown() { is_white 999 290; }
for _ in 1 2 3; do
  wait_for 10 "the device's Start & Connect" is_cyan 999 585
  click 999 585
  deadline=$((SECONDS + 30))
  until device_shown || ((SECONDS >= deadline)); do sleep "$walk_poll"; done
  device_shown && break
done
wait_for 30 "the stand-in device's screen in the preview" device_shown
click "${log_in_run[@]}"
# The App Identifier alert: skipped, the run goes on.
wait_for 20 "the App Identifier alert" is_cyan 757 580
click 592 580
wait_for 90 "the run of Log in on disk" login_ran
# The report column's links: Recording, History, Analytics.
wait_for 20 "the report's Recording link" area_has $(in_strip 383 309) 'b > 180 && r < 120 && g > 100'
sleep 0.5
click $(in_strip 383 309)
# The recording's video, the stand-in phone's white login screen in the player.
wait_for 20 "the recording's video" is_white 599 632
sleep 0.5
shot recording-video
click 751 175
sleep 1
shot recording-frames
closes
wait_for 5 "the playback closed" not is_white 599 632
click $(in_strip 462 309)
wait_for 5 "Log in's run history" area_has 462 247 'r < 90 && g > 120 && b > 140'
sleep 0.5
shot run-history-of-the-run
# The run chosen by hand: its recording's button under "Actions".
click 332 347
wait_for 5 "the run's View Recording button" region_has 514 495 180 24 "$bright" 20
sleep 0.3
shot run-history-view-recording
closes


# === An agent's test file: the import's progress, then its run under the agent's badge =========
# Dropped into the folder agents write to, as quarnel-mcp writes it (whole, then renamed), for
# "Corner Shop" with one test that waits three seconds and runs at once.
imports=$AGENT_HOME_DATA/AgentImports
mkdir -p "$imports"
# shellcheck disable=SC2016
node -e '
  const fs = require("fs"), path = require("path"), crypto = require("crypto");
  const file = path.join(process.argv[1], "agent-wait.quarnel.json");
  fs.writeFileSync(`${file}.1.tmp`, JSON.stringify({
    version: "1.0", requestId: crypto.randomUUID(), clientName: "Claude Code", createdAt: new Date().toISOString().replace(/\.\d+Z$/, "Z"),
    projectName: "Corner Shop", targetPlatform: "android", applicationId: "com.example.cornershop",
    autoRun: true, buildFirst: false, suiteName: "Agent",
    tests: [{ name: "Agent wait", description: "Waits on the orders screen.", index: 0,
      interactions: [{ type: "delay", description: "three seconds", parameters: { seconds: 3 } }] }],
  }));
  fs.renameSync(`${file}.1.tmp`, file);
' "$imports"
# The backdrop, black at 70 %, darkens the toolbox to nearly black.
import_shown() { region_has 60 300 100 100 'r < 16 && g < 16 && b < 18' 9000; }
wait_for 30 "the import's progress" import_shown
sleep 0.4
shot import-progress
# The agent's badge, teal, at the toolbar's right end while its run drives the window.
teal='r >= 45 && r <= 80 && g >= 188 && g <= 212 && b >= 212 && b <= 236'
badge_shown() { region_has 985 37 210 50 "$teal" 20; }
wait_for 60 "the agent's badge" badge_shown
shot agent-control-badge
wait_for 60 "the agent's badge gone after its run" not badge_shown

# === A scheduled run come due in another project: the due-run dialog =========================
# "Back Room" gets a schedule that came due a minute ago, as one left while the program was
# closed would be; the schedule monitor looks at the other projects' schedules each minute and
# asks before it switches.
# shellcheck disable=SC2016
node -e '
  const fs = require("fs"), path = require("path");
  const folder = path.join(process.argv[1], "Schedules"), file = path.join(folder, "schedules.json");
  const iso = (ms) => new Date(ms).toISOString().replace(/\.\d+Z$/, "Z");
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(`${file}.tmp`, JSON.stringify({ events: [{ id: "7D4E2A10-3B5C-4F6D-8E9A-0B1C2D3E4F50",
    name: "Back Room nightly", isEnabled: true, target: { type: "allSuites" },
    trigger: { recurring: { _0: { intervalType: "daily", hour: 2, minute: 30 } } }, targetPlatform: "android",
    createdAt: iso(Date.now() - 86400000), nextRunAt: iso(Date.now() - 60000) }] }, null, 2));
  fs.renameSync(`${file}.tmp`, file);
' "$(user_project "Back Room")"
# Its "Switch & Run" in the accent.
wait_for 75 "the due-run dialog" is_cyan 718 622
sleep 0.5
shot due-run-dialog
# Snooze opens the row of delays above the buttons, which move down.
click 564 622
wait_for 5 "the snooze delays" is_cyan 718 644
sleep 0.5
shot due-run-snooze-row
click 469 644
wait_for 5 "the due-run dialog closed" not is_cyan 718 644
echo "$walk_name: passed (screens in $shots)"
