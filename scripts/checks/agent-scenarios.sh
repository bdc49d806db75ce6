#!/usr/bin/env bash
# Agent requests end to end with the real programs: the official MCP SDK client drives the
# built quarnel-mcp, which starts the real headless `quarnel`; the requests run on the
# stand-in Android device, build with the stand-in Gradle wrapper and ask the stand-in
# simulator tools (testing/mcp_client/agent_scenarios.mjs holds the scenarios); those with the
# AI service signed in ask the stand-in backend, its answers scripted.
#   bash scripts/checks/agent-scenarios.sh [scenario name filter]
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() {
  echo "agent scenarios: $*" >&2
  exit 1
}

command -v node >/dev/null || fail "node is not installed (scripts/setup-debian.sh installs it)"
command -v npm >/dev/null || fail "npm is not installed (scripts/setup-debian.sh installs it)"

work=$(mktemp -d)
# Every process the scenarios start runs with a home below $work (the servers, the `quarnel`
# instances, the stand-in emulators and their feeders); whatever a failed or interrupted run
# left behind ends here, by process id.
cleanup() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [[ "$pid" != "$$" ]] || continue
    if { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -q "^HOME=$work/"; then
      kill -KILL "$pid" 2>/dev/null || true
    fi
  done
  # QUARNEL_SCENARIOS_KEEP=1 keeps the worlds of failed scenarios (their folders are printed).
  [[ "${QUARNEL_SCENARIOS_KEEP:-}" == 1 && "$status" != 0 ]] || rm -rf "$work"
}
status=1
trap cleanup EXIT
trap 'exit 130' INT TERM

# The dev build unless told otherwise (QUARNEL_BUILD_DIR, a configured build folder).
build_dir=${QUARNEL_BUILD_DIR:-build/dev}
if [[ ! -f "$build_dir/build.ninja" ]]; then
  [[ "$build_dir" == build/dev ]] || fail "$build_dir is not a configured build folder"
  cmake --preset dev >/dev/null || fail "could not configure the dev build"
fi
targets=(quarnel quarnel-mcp quarnel_standin_adb quarnel_standin_emulator quarnel_standin_screencap
  quarnel_scrcpy_feeder quarnel_standin_xcrun quarnel_standin_gradlew quarnel_standin_java quarnel-standin-backend
  quarnel-standin-signin)
if ! cmake --build "$build_dir" --target "${targets[@]}" >"$work/build.log" 2>&1; then
  tail -n 40 "$work/build.log" >&2
  fail "could not build the programs the scenarios use"
fi

# The client comes from the committed lock file, never from whatever is newest; one install
# at a time, as checks may run side by side.
(cd testing/mcp_client && flock package.json npm ci --no-audit --no-fund --prefer-offline --loglevel=error </dev/null) ||
  fail "npm ci in testing/mcp_client failed"

# A private session bus with GNOME Keyring's secrets component and a fresh, unlocked login
# keyring below $work: the scenarios whose program starts signed in keep the sign-in there (the
# others see no bus); the daemon ends with the bus. QUARNEL_SCENARIO_KEYRING tells them it runs.
for tool in dbus-run-session gnome-keyring-daemon; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup-debian.sh installs it)"
done
mkdir -p "$work/keyring/home/data/keyrings" "$work/keyring/runtime"
chmod 700 "$work/keyring/runtime"
# shellcheck disable=SC2016
TMPDIR="$work" timeout 600 dbus-run-session -- bash -c '
  set -e
  keyring=$1
  shift
  eval "$(printf quarnel-scenarios | HOME="$keyring/home" XDG_DATA_HOME="$keyring/home/data" \
    XDG_RUNTIME_DIR="$keyring/runtime" gnome-keyring-daemon --unlock --components=secrets --daemonize)"
  QUARNEL_SCENARIO_KEYRING=1 exec node "$@"
' _ "$work/keyring" testing/mcp_client/agent_scenarios.mjs "$(realpath "$build_dir")" "$@" </dev/null
status=0
