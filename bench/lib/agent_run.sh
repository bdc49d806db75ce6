# shellcheck shell=bash
# Sourced by the benches that drive the example's run through quarnel-mcp (agent_run_stages.sh,
# run_peak_memory.sh), from the repository's root: what such a run needs, where its build is, and
# how each round starts the stand-in device's app afresh. The caller defines `fail`.

# The programs a run starts: the agent's server, the window's program and the stand-in device.
bench_programs=(quarnel-mcp quarnel quarnel_standin_adb quarnel_standin_emulator quarnel_standin_screencap quarnel_scrcpy_feeder)

# Builds the programs in the release tree here, unless QUARNEL_BUILD_DIR names a build already
# made; either way QUARNEL_BUILD_DIR then names it.
bench_build_programs() {
  command -v node >/dev/null || fail "node is not installed (scripts/setup-debian.sh installs it)"
  [[ -z "${QUARNEL_BUILD_DIR:-}" ]] || return 0
  export CCACHE_BASEDIR="$PWD"
  export CCACHE_NOHASHDIR=1
  cmake --preset release -DQUARNEL_BUILD_STANDIN_DEVICE=ON >/dev/null
  [[ -d build/release/app/ui/qt ]] || fail "the application needs Qt 6 (scripts/setup-debian.sh installs it)"
  cmake --build --preset release -j "${QUARNEL_BUILD_JOBS:-$(nproc)}" --target "${bench_programs[@]}" >&2
  QUARNEL_BUILD_DIR=build/release
}

# bench_check_build BUILD PROGRAM...: fails naming the first of the programs (paths inside the
# build) that is not there.
bench_check_build() {
  local build=$1 program
  shift
  for program in "$@"; do
    [[ -x "$build/$program" ]] || fail "$build/$program is missing (build ${bench_programs[*]})"
  done
}

# bench_reset_screen STANDIN: puts every stand-in device under STANDIN (the agent home's
# standin folder, scripts/agent-home.sh) back on its scenario's first screen, so each round runs
# the example from the same start.
bench_reset_screen() {
  local standin=$1 device
  for device in "$standin"/devices/*.json; do
    flock "$standin/lock" node -e '
      const fs = require("fs");
      const file = process.argv[1];
      const device = JSON.parse(fs.readFileSync(file, "utf8"));
      const scenario = JSON.parse(fs.readFileSync(device.scenario, "utf8"));
      Object.assign(device, { screen: scenario.start, screencapsOfScreen: 0, focused: null, fields: {}, scroll: {},
                              selectAll: false });
      delete device.pendingFocus;
      fs.writeFileSync(file, JSON.stringify(device));
    ' "$device" || return 1
  done
}
