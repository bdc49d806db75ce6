#!/usr/bin/env bash
# An agent's run_test on a screen the example project was never drawn for, through the real
# programs (the official MCP SDK client, the built quarnel-mcp and the headless `quarnel`, on
# the stand-in Android device, with nobody signed in): a settings list whose section header
# repeats a row's word. "Tap Settings" must take the text road, without the AI service, and
# pass; a test whose first step only the AI service could resolve must fail there, saying the
# service could not be asked and why; a tap on a word only the header holds is no exact match
# and must fail naming the header; every failed step of every result envelope the runs left
# must carry a failureReason, and no tap the runs logged may have passed on text alone with a
# label other than its target's.
#   bash scripts/checks/agent-unseen.sh
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() {
  declare -F agent_home_show_logs >/dev/null && agent_home_show_logs
  echo "agent unseen-screens check: $*" >&2
  exit 1
}

command -v node >/dev/null || fail "node is not installed (scripts/setup-debian.sh installs it)"
command -v npm >/dev/null || fail "npm is not installed (scripts/setup-debian.sh installs it)"

# shellcheck source=scripts/agent-home.sh
source scripts/agent-home.sh
# shellcheck source=scripts/checks/lib/envelopes.sh
source scripts/checks/lib/envelopes.sh
# shellcheck source=scripts/checks/lib/text_decisions.sh
source scripts/checks/lib/text_decisions.sh

work=$(mktemp -d)
# QUARNEL_KEEP_AGENT_HOME=1 leaves the home (logs, results, screenshots) for a look afterwards.
trap 'agent_home_stop; [[ -n "${QUARNEL_KEEP_AGENT_HOME:-}" ]] && echo "agent home kept: $work" >&2 || rm -rf "$work"' EXIT

# The dev build unless told otherwise (QUARNEL_BUILD_DIR, a configured build folder).
build_dir=${QUARNEL_BUILD_DIR:-build/dev}
if [[ ! -f "$build_dir/build.ninja" ]]; then
  [[ "$build_dir" == build/dev ]] || fail "$build_dir is not a configured build folder"
  cmake --preset dev >/dev/null || fail "could not configure the dev build"
fi
targets=(quarnel-mcp quarnel quarnel_standin_adb quarnel_standin_emulator quarnel_standin_screencap quarnel_scrcpy_feeder)
if ! cmake --build "$build_dir" --target "${targets[@]}" >"$work/build.log" 2>&1; then
  tail -n 40 "$work/build.log" >&2
  fail "could not build quarnel-mcp, quarnel and the stand-in Android tools"
fi
build_dir=$(realpath "$build_dir")

# The client comes from the committed lock file, never from whatever is newest.
(cd testing/mcp_client && flock package.json npm ci --no-audit --no-fund --prefer-offline --loglevel=error </dev/null) ||
  fail "npm ci in testing/mcp_client failed"

agent_home_prepare "$work/agent" "$build_dir/testing/android/bin" || fail "could not prepare the home"

# The device shows another app's settings list (before it boots), and the project gets a test
# of one step that names the row.
node - "$AGENT_HOME_ROOT/standin/$AGENT_HOME_AVD.scenario.json" "$AGENT_HOME_DATA/Projects/$AGENT_HOME_PROJECT" <<'SETUP' ||
const fs = require("fs");
const path = require("path");
const { randomUUID } = require("crypto");
const [scenarioFile, projectFolder] = process.argv.slice(2);
const row = (id, text, y, tap) => ({
  id, text, rect: [30, y, 480, 80], shape: "outlinedRectangle", fill: [170, 170, 170], textColor: [0, 0, 0],
  fontSize: 30, alignment: "leading", padding: 24, ...(tap ? { tap } : {}),
});
const labels = ["Profile", "Settings", "Notifications", "Display", "Storage", "Help"];
const scenario = {
  width: 540, height: 1200, start: "list",
  packages: { "com.example.cornershop": { launch: "list" } },
  screens: {
    list: {
      background: [255, 255, 255],
      elements: [
        { id: "h0", text: "SETTINGS AND PRIVACY", rect: [30, 80, 480, 60], fontSize: 28, bold: true,
          alignment: "leading", textColor: [0, 0, 0] },
        ...labels.map((text, i) => row(`r${i}`, text, 170 + i * 110, text === "Settings" ? { goTo: "detail" } : null)),
      ],
    },
    detail: {
      background: [255, 255, 255],
      elements: [{ id: "d0", text: "Dark mode", rect: [30, 120, 480, 70], fontSize: 32, textColor: [0, 0, 0] }],
    },
  },
};
fs.writeFileSync(scenarioFile, JSON.stringify(scenario, null, 2));

const upper = () => randomUUID().toUpperCase();
const tap = (prompt) => ({
  children: [], color: { blue: 0, green: 0, opacity: 1, red: 0 }, id: upper(),
  interaction: { aiSegmentationMode: "none", id: upper(), interactionType: "Tap", memoryEnabled: true,
                 prompt, regionOfInterest: "all", tapCount: 1, title: "Tap", until: "" },
  interactionType: "Tap", isLocallyOverridden: false, isPartOfTest: false, previousStepCondition: "previousSucceeded",
  runningStatus: "notRunning", schemaVersion: 3, selfHealingEnabled: false, title: "TAP",
});
const writeTest = (index, name, description, steps) => {
  const testId = upper();
  const folder = path.join(projectFolder, `test_${testId}`);
  fs.mkdirSync(folder);
  steps.forEach((step, i) => fs.writeFileSync(path.join(folder, `toolboxItem_${i}.json`), JSON.stringify(step)));
  fs.writeFileSync(path.join(folder, "metadata.json"), JSON.stringify({
    autoScaffold: false, id: testId, index, name, parameterValues: {}, runCount: 1,
    schemaVersion: 3, selfHealingMode: "off", testDescription: description, toolboxItems: steps,
  }));
};
writeTest(1, "Open settings", "Opens the settings from a list whose header repeats the word.", [tap("Settings")]);
// No text on the screen names its target: only the AI service could find it; the text tap
// after it never runs.
writeTest(2, "Find the gear", "Needs the AI service for its first step.",
          [tap("the round gear icon in the top right corner"), tap("Dark mode")]);
// Only the header holds the word: text alone must not tap it.
writeTest(3, "Open privacy", "Names a word only the section header holds.", [tap("Tap 'Privacy'"), tap("Dark mode")]);
SETUP
  fail "could not write the unseen screens and their test"

# The launcher's build-tree lookup finds quarnel beside quarnel-mcp's folder; naming it keeps
# the check on this build whatever else is installed.
# First, while the list shows (the tap on the row opens another screen).
timeout 170 env "${AGENT_HOME_ENV[@]}" QUARNEL_APP_PATH="$build_dir/app/ui/qt/quarnel" \
  node testing/mcp_client/agent_unseen.mjs "$build_dir/mcp/quarnel-mcp" "$AGENT_HOME_DATA" \
  "$AGENT_HOME_PROJECT" "Open privacy" 'no element is labelled "Privacy"; "SETTINGS AND PRIVACY" contains it' </dev/null ||
  fail "the tap on a word only the header holds did not fail naming the header"
timeout 170 env "${AGENT_HOME_ENV[@]}" QUARNEL_APP_PATH="$build_dir/app/ui/qt/quarnel" \
  node testing/mcp_client/agent_road.mjs "$build_dir/mcp/quarnel-mcp" "$AGENT_HOME_DATA" \
  "$AGENT_HOME_PROJECT" "Open settings" </dev/null || fail "the exact-label tap did not pass without the AI service"
timeout 170 env "${AGENT_HOME_ENV[@]}" QUARNEL_APP_PATH="$build_dir/app/ui/qt/quarnel" \
  node testing/mcp_client/agent_unseen.mjs "$build_dir/mcp/quarnel-mcp" "$AGENT_HOME_DATA" \
  "$AGENT_HOME_PROJECT" "Find the gear" </dev/null ||
  fail "the step that needs the AI service did not fail saying the service could not be asked and why"
envelopes_assert_reasons "$work" "agent unseen-screens check"
text_decisions_assert "$work" "agent unseen-screens check" || fail "a tap passed on text alone with another label"
echo "agent unseen-screens check: passed"
