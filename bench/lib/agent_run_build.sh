# shellcheck shell=bash
# Sourced by the benches that drive the example's run through quarnel-mcp (agent_run_stages.sh,
# run_peak_memory.sh), from the repository's root: what such a run needs and where its build is.
# The caller defines `fail`.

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
