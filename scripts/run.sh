#!/usr/bin/env bash
# Builds Quarnel (release) and shows its main job at work: an AI coding agent's run_test goes
# through quarnel-mcp, which starts the quarnel application (headless where there is no
# display); the application runs the example project's test (examples/corner-shop) on the
# stand-in Android device and get_result answers with the result, each step's screenshots and
# the run's video. Everything happens in a demo home under build/ (made afresh each run); the
# user's own data is never touched.
#   bash scripts/run.sh                    the demo
#   bash scripts/run.sh mcp                the bare MCP server on standard input and output (what
#                                          a coding client registers; see the README)
#   bash scripts/run.sh validate [file]    the test validator over an agent-authored test file
#                                          (the bundled example by default)
#   bash scripts/run.sh window             the real window on your display, against the stand-in
#                                          backend (a demo account it prints) with the example
#                                          project and the stand-in Android device
#                                          (QUARNEL_INFERENCE_SCRIPT=FILE: its AI service answers
#                                          from that script, e.g. the authoring session of
#                                          testing/inference_backend/scripts/sign-in-session.json;
#                                          docs/window.md lists the other scripts)
#   bash scripts/run.sh help               this list
# QUARNEL_PRESET=dev runs the window (or the demo) from the dev tree (Debug with the sanitizers and
# the tests) instead of the release one, when that tree is already built or a release build is too
# slow to wait for.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
mode=${1:-demo}
preset=${QUARNEL_PRESET:-release}
[[ "$preset" == release || "$preset" == dev ]] || { echo "run.sh: QUARNEL_PRESET is release or dev" >&2; exit 2; }
if [[ "$mode" == help || "$mode" == -h || "$mode" == --help ]]; then
  # The modes, from the comment at the top of this file.
  sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"
  exit 0
fi

bash scripts/setup-debian.sh run >&2

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
# The stand-in device's programs come with the release build only for the demo, without the
# tests; the benchmarks the release preset also defines are built when asked for
# (`cmake --build --preset release`).
# The dev tree builds them with its tests.
if [[ "$preset" == release ]]; then
  cmake --preset release -DQUARNEL_BUILD_STANDIN_DEVICE=ON >/dev/null
else
  cmake --preset dev >/dev/null
fi
# Only what the mode runs is built: the window's tree alone is some 750 compiles.
standin_device=(quarnel_standin_adb quarnel_standin_emulator quarnel_standin_screencap quarnel_scrcpy_feeder)
case "$mode" in
  validate) targets=(quarnel-validate) ;;
  # The application the server starts for a run, where Qt 6 is installed as the set-up does.
  mcp)
    targets=(quarnel-mcp)
    if [[ -d build/"$preset"/app/ui/qt ]]; then targets+=(quarnel); fi
    ;;
  # The demo's agent starts quarnel-mcp, which starts the application.
  demo) targets=(quarnel-mcp quarnel "${standin_device[@]}") ;;
  # quarnel-mcp is the helper the window's coding-client setup wires up.
  window) targets=(quarnel quarnel-mcp quarnel-standin-backend "${standin_device[@]}") ;;
  *) targets=() ;;
esac
if [[ "$mode" == demo || "$mode" == window ]]; then
  [[ -d build/"$preset"/app/ui/qt ]] || { echo "run.sh: the $mode needs Qt 6 (scripts/setup-debian.sh installs it)" >&2; exit 1; }
fi
# CMAKE_BUILD_PARALLEL_LEVEL caps the compiles at once on a shared machine; all cores otherwise.
((${#targets[@]} == 0)) || cmake --build --preset "$preset" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target "${targets[@]}" >&2

case "$mode" in
  validate)
    exec ./build/"$preset"/core/quarnel-validate "${2:-examples/checkout.quarnel.json}"
    ;;
  mcp)
    if [[ -t 0 ]]; then
      echo "quarnel-mcp speaks MCP (JSON-RPC, one object per line) on standard input and output." >&2
      echo "Try: {\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/list\"}   (end with Ctrl-D)" >&2
    fi
    exec ./build/"$preset"/mcp/quarnel-mcp
    ;;
  demo | window) ;;
  *)
    echo "usage: bash scripts/run.sh [mcp | validate [file] | window | help]" >&2
    exit 2
    ;;
esac

if [[ "$mode" == window ]]; then
  if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "run.sh: no display to open the window on. Without one, run it under a virtual display:" >&2
    echo "  xvfb-run -a -s '-screen 0 1400x1100x24' bash scripts/run.sh window" >&2
    exit 1
  fi
  # shellcheck source=scripts/agent-home.sh
  source scripts/agent-home.sh
  build=$root/build/$preset
  window_home=$root/build/window-home
  backend_log=$window_home/backend.log
  backend_pid=
  stop_window() {
    [[ -n "$backend_pid" ]] && kill -TERM "$backend_pid" 2>/dev/null && wait "$backend_pid" 2>/dev/null
    agent_home_stop
  }
  trap stop_window EXIT
  # The backend's accounts live beside the home and survive a fresh home.
  backend_data=$root/build/window-backend
  agent_home_prepare "$window_home" "$build/testing/android/bin"
  # The stand-in's stream is a short test pattern, not its screen: with the server file gone
  # the preview polls the device's screencaps, as it does for every emulator on Linux, so a
  # person sees, and a run taps, the screens the device really shows.
  rm -f "$window_home/resources/scrcpy-server-v4.0"
  demo_email=demo@quarnel.test demo_password=demo-pass-2026
  inference=()
  [[ -z "${QUARNEL_INFERENCE_SCRIPT:-}" ]] || inference=(--inference-script "$(realpath "$QUARNEL_INFERENCE_SCRIPT")")
  agent_home_backend "$build/testing/backend/quarnel-standin-backend" "$backend_data" "$backend_log" "$window_home" \
    --account "$demo_email" "$demo_password" "${inference[@]}" || exit 1
  echo "Window home: $window_home (made afresh each run); the backend's accounts: $backend_data" >&2
  echo "Stand-in backend: $origin (codes it would e-mail are printed in $backend_log)" >&2
  echo "Demo account: $demo_email / $demo_password" >&2
  echo "Analytics events the window reports (sent once a minute): $backend_data/analytics/events.jsonl" >&2
  echo "Example project: $AGENT_HOME_PROJECT, on the stand-in Android device (AVD $AGENT_HOME_AVD)" >&2
  # The window goes on the caller's display and uses the caller's keyring when one runs, so a
  # relaunch stays signed in. Without a Wayland display Qt is told to use X11 at once, rather
  # than trying Wayland first.
  platform=
  [[ -n "${WAYLAND_DISPLAY:-}" ]] || platform=xcb
  env "${AGENT_HOME_ENV[@]}" DISPLAY="${DISPLAY:-}" WAYLAND_DISPLAY="${WAYLAND_DISPLAY:-}" \
    DBUS_SESSION_BUS_ADDRESS="${DBUS_SESSION_BUS_ADDRESS:-}" QT_QPA_PLATFORM="$platform" \
    QUARNEL_USER_POOL_ENDPOINT="$origin/" QUARNEL_IDENTITY_POOL_ENDPOINT="$origin/" \
    QUARNEL_BOOTSTRAP_ORIGIN="$origin" QUARNEL_ANALYTICS_ENDPOINT="$origin/track" \
    QUARNEL_MIXPANEL_TOKEN="${QUARNEL_MIXPANEL_TOKEN:-standin-analytics}" "$build/app/ui/qt/quarnel"
  exit $?
fi

# The agent's side: the official MCP SDK client, from the committed lock file.
(cd testing/mcp_client && npm ci --no-audit --no-fund --prefer-offline --loglevel=error </dev/null) >&2

# shellcheck source=scripts/agent-home.sh
source scripts/agent-home.sh
build=$root/build/$preset
demo_home=$root/build/demo-home
trap agent_home_stop EXIT
agent_home_prepare "$demo_home" "$build/testing/android/bin"
echo "Demo home: $demo_home (made afresh each run)" >&2
echo "Stand-in Android device: AVD $AGENT_HOME_AVD, booted by Quarnel for the run" >&2
echo "Agent: run_test {\"projectName\": \"$AGENT_HOME_PROJECT\", \"testNames\": [\"$AGENT_HOME_TEST\"]} through quarnel-mcp" >&2
# quarnel-mcp's own log goes beside the home; the client prints what the agent was told.
if ! env "${AGENT_HOME_ENV[@]}" QUARNEL_APP_PATH="$build/app/ui/qt/quarnel" \
  node testing/mcp_client/agent_road.mjs "$build/mcp/quarnel-mcp" "$AGENT_HOME_DATA" \
  "$AGENT_HOME_PROJECT" "$AGENT_HOME_TEST" </dev/null 2>"$demo_home/agent.log"; then
  tail -n 40 "$demo_home/agent.log" >&2
  echo "run.sh: the demo run did not pass (the whole log: $demo_home/agent.log)" >&2
  exit 1
fi
echo "quarnel-mcp's log: $demo_home/agent.log" >&2
