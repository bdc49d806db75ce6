#!/usr/bin/env bash
# The road of an agent request through the real programs: the official MCP SDK client calls
# run_test on the built quarnel-mcp, which starts the built quarnel program (headless, Qt's
# offscreen platform) in a throw-away home; the program takes the request and runs the example
# project's test on the stand-in Android device; get_result and the activity snapshot show it
# through to "passed" (testing/mcp_client/agent_road.mjs says what is checked).
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() {
  declare -F agent_home_show_logs >/dev/null && agent_home_show_logs
  echo "agent road check: $*" >&2
  exit 1
}

command -v node >/dev/null || fail "node is not installed (scripts/setup-debian.sh installs it)"
command -v npm >/dev/null || fail "npm is not installed (scripts/setup-debian.sh installs it)"

# shellcheck source=scripts/agent-home.sh
source scripts/agent-home.sh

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
(cd testing/mcp_client && npm ci --no-audit --no-fund --prefer-offline --loglevel=error </dev/null) ||
  fail "npm ci in testing/mcp_client failed"

agent_home_prepare "$work/agent" "$build_dir/testing/android/bin" || fail "could not prepare the home"
# The launcher's build-tree lookup finds quarnel beside quarnel-mcp's folder; naming it keeps
# the check on this build whatever else is installed.
timeout 170 env "${AGENT_HOME_ENV[@]}" QUARNEL_APP_PATH="$build_dir/app/ui/qt/quarnel" \
  node testing/mcp_client/agent_road.mjs "$build_dir/mcp/quarnel-mcp" "$AGENT_HOME_DATA" \
  "$AGENT_HOME_PROJECT" "$AGENT_HOME_TEST" </dev/null || fail "the request did not go the whole road"
source scripts/checks/lib/envelopes.sh && envelopes_assert_reasons "$work" "agent road check"
echo "agent road check: passed"
