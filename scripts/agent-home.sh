# A throw-away home in which quarnel-mcp and the real quarnel program run an agent's request on
# the stand-in Android device. Sourced by the README's demo (scripts/run.sh) and the checks that
# drive the real programs; it never touches the user's own data.
#
#   agent_home_prepare <folder> <stand-in tool folder>
#     Makes <folder> afresh and fills it:
#       home/                      HOME: ~/.config/Quarnel/defaults.json (a user who targets
#                                  Android only, so the minimum-requirements gate lets the
#                                  project screen show), the stand-in adb and emulator linked
#                                  under ~/Android/Sdk, the AVD under ~/.android/avd,
#                                  and the example project "Corner Shop" in
#                                  ~/.local/share/Quarnel/Projects (nobody is signed in)
#       standin/                   the stand-in device's state (QUARNEL_ANDROID_STANDIN_DIR)
#       resources/                 the bundle's resources (QUARNEL_RESOURCES_DIR): the
#                                  bootstrap documents with every service on a closed loopback
#                                  port, and the stand-in screen-stream server
#     and sets AGENT_HOME_ENV (the environment to run the programs with, as `env` words),
#     AGENT_HOME_AVD, AGENT_HOME_PROJECT, AGENT_HOME_TEST, AGENT_HOME_DATA (the application
#     data root) and AGENT_HOME_ROOT. Nothing is exported to the calling shell.
#   agent_home_run <command...>
#     Runs a command in that environment (the caller's PATH with the stand-in tools first).
#   agent_home_stop
#     Ends every process that runs in the home (quarnel-mcp, quarnel, the stand-in emulator and
#     its stream feeders), by process id, and waits until they are gone.
#
# A check that needs other screens writes its own scenario over
# "$AGENT_HOME_ROOT/standin/$AGENT_HOME_AVD.scenario.json" (testing/android/standin_device.hpp
# tells the format; examples/corner-shop/device.json is the default) before the device boots.
#
# The stand-in tool folder holds adb, emulator, standin-screencap and scrcpy-feeder, as
# testing/android builds them (build/<preset>/testing/android/bin).

agent_home_source_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

agent_home_fail() {
  echo "agent home: $*" >&2
  return 1
}

# agent_home_json <file> <object expression over the words a[0], a[1], ...> <words...>
agent_home_json() {
  local file=$1 expression=$2
  shift 2
  node -e "const a = process.argv.slice(2); require('fs').writeFileSync(process.argv[1], JSON.stringify($expression, null, 2));" \
    "$file" "$@" || { agent_home_fail "could not write $file"; return 1; }
}

# agent_home_backend <backend program> <data folder> <log> <home> [backend arguments...]
# Starts the stand-in backend in the background, waits for the address it listens on and
# writes its bootstrap documents into the home's resources, so that the window's first launch
# is configured. Sets backend_pid and origin; returns 1, with the backend's log, when it did
# not start or served no configuration.
agent_home_backend() {
  local program=$1 data=$2 log=$3 home=$4 environment
  shift 4
  "$program" --data "$data" "$@" >"$log" 2>&1 &
  backend_pid=$!
  origin=
  for _ in $(seq 100); do
    origin=$(sed -n 's/^listening //p' "$log")
    [[ -n "$origin" ]] && break
    kill -0 "$backend_pid" 2>/dev/null || break
    sleep 0.1
  done
  [[ -n "$origin" ]] || { agent_home_fail "the stand-in backend did not start: $(cat "$log")"; return 1; }
  for environment in prod dev qa; do
    curl -fsS "$origin/.well-known/quarnel-config-$environment.json" >"$home/resources/bootstrap-$environment.json" ||
      { agent_home_fail "the stand-in backend served no $environment configuration"; return 1; }
  done
}

agent_home_prepare() {
  local root=$1 tools=$2
  [[ -n "$root" && -n "$tools" ]] || { agent_home_fail "usage: agent_home_prepare <folder> <stand-in tool folder>"; return 1; }
  for tool in adb emulator standin-screencap scrcpy-feeder; do
    [[ -x "$tools/$tool" ]] || { agent_home_fail "$tools/$tool is missing (build the stand-in Android tools)"; return 1; }
  done
  command -v ffmpeg >/dev/null || { agent_home_fail "ffmpeg is not installed (scripts/setup-debian.sh installs it)"; return 1; }
  command -v node >/dev/null || { agent_home_fail "node is not installed (scripts/setup-debian.sh installs it)"; return 1; }
  local example="$agent_home_source_root/examples/corner-shop"
  [[ "$root" != / && "$root" != "$HOME" ]] || { agent_home_fail "refusing to remake $root"; return 1; }
  rm -rf "$root"
  mkdir -p "$root" && root=$(cd "$root" && pwd)
  local home="$root/home" standin="$root/standin" resources="$root/resources"
  mkdir -p "$home/.config/Quarnel" "$standin/devices" "$standin/avds" "$resources" \
    "$home/Android/Sdk/platform-tools" "$home/Android/Sdk/emulator" "$home/.android/avd"

  # Android only: iOS needs Xcode, which this machine never has.
  echo '{"Quarnel.MinimumRequirementsManager.IOSEnabled": false}' >"$home/.config/Quarnel/defaults.json"

  # Where the application's tool locator looks for the SDK.
  ln -s "$tools/adb" "$home/Android/Sdk/platform-tools/adb"
  ln -s "$tools/emulator" "$home/Android/Sdk/emulator/emulator"

  # The bundle's resources: the bootstrap documents with every service address on loopback
  # port 9 (nothing listens; traffic never leaves the machine), and the screen-stream server
  # the application pushes to the device.
  local bootstrap
  for bootstrap in "$agent_home_source_root"/app/environment/resources/bootstrap-*.json; do
    node -e '
      const [from, to] = process.argv.slice(1);
      const document = JSON.parse(require("fs").readFileSync(from, "utf8"));
      for (const key of Object.keys(document.endpoints)) document.endpoints[key] = `http://127.0.0.1:9/${key}`;
      require("fs").writeFileSync(to, JSON.stringify(document, null, 2));
    ' "$bootstrap" "$resources/$(basename "$bootstrap")" || { agent_home_fail "could not write $bootstrap"; return 1; }
  done
  echo "stand-in server" >"$resources/scrcpy-server-v4.0"

  # The device: an AVD whose emulator shows the example's rendered screens and streams a short
  # test pattern when the application binds it. pgrep and pkill see every process on the
  # machine, so the AVD's name is this run's own.
  local avd="Corner_Shop_Pixel_$$"
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10 -frames:v 6 \
    -c:v libx264 -pix_fmt yuv420p -bsf:v h264_mp4toannexb -f h264 "$standin/pattern.h264" ||
    { agent_home_fail "ffmpeg could not encode the device's stream"; return 1; }
  cp "$example/device.json" "$standin/$avd.scenario.json"
  printf 'avd.ini.encoding=UTF-8\npath=%s\n' "$home/.android/avd/$avd.avd" >"$home/.android/avd/$avd.ini"
  mkdir -p "$home/.android/avd/$avd.avd"
  printf 'hw.lcd.width=1080\nhw.lcd.height=2400\nskin.name=pixel_7\nskin.path=/sdk/skins/pixel_7\nshowDeviceFrame=yes\n' \
    >"$home/.android/avd/$avd.avd/config.ini"
  agent_home_json "$standin/avds/$avd.json" \
    '{scenario: a[0], bootPolls: 3, scrcpy: {stream: a[1], afterStream: "hold"}}' \
    "$standin/$avd.scenario.json" "$standin/pattern.h264" || return 1

  # The example project, its settings choosing Android and this AVD.
  local data="$home/.local/share/Quarnel" project="Corner Shop"
  mkdir -p "$data/Projects"
  cp -r "$example/project" "$data/Projects/$project"
  agent_home_json "$data/Projects/$project/settings.json" \
    '{activePlatform: "android", avdName: a[0], applicationId: "com.example.cornershop",
      buildBeforeScheduledRuns: false, androidBuildBeforeScheduledRuns: false}' "$avd" || return 1

  AGENT_HOME_ROOT=$root
  AGENT_HOME_AVD=$avd
  AGENT_HOME_PROJECT=$project
  AGENT_HOME_TEST="Log in"
  AGENT_HOME_DATA=$data
  # Only what the programs need: the machine's own XDG folders, session bus (and its keyring)
  # and Android settings stay out of reach. The services' addresses are a closed loopback port
  # unless the caller names a stand-in backend after these: a home never reaches the published
  # service, whatever the machine's network lets through.
  local closed=http://127.0.0.1:9
  AGENT_HOME_ENV=(-u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_STATE_HOME -u XDG_CACHE_HOME
    -u DBUS_SESSION_BUS_ADDRESS -u QUARNEL_DEFAULTS_FILE -u ANDROID_AVD_HOME -u ANDROID_HOME
    -u ANDROID_SDK_ROOT -u DISPLAY -u WAYLAND_DISPLAY
    "HOME=$home" "QUARNEL_ANDROID_STANDIN_DIR=$standin" "QUARNEL_RESOURCES_DIR=$resources"
    "QUARNEL_BOOTSTRAP_ORIGIN=$closed" "QUARNEL_USER_POOL_ENDPOINT=$closed/"
    "QUARNEL_IDENTITY_POOL_ENDPOINT=$closed/" "QUARNEL_ANALYTICS_ENDPOINT=$closed/track"
    "QT_QPA_PLATFORM=offscreen" "PATH=$tools:$PATH")
}

agent_home_run() {
  env "${AGENT_HOME_ENV[@]}" "$@"
}

# The processes whose environment names this home's stand-in state folder.
agent_home_processes() {
  [[ -n "${AGENT_HOME_ROOT:-}" ]] || return 0
  local marker="QUARNEL_ANDROID_STANDIN_DIR=$AGENT_HOME_ROOT/standin" entry pid
  for entry in /proc/[0-9]*; do
    pid=${entry#/proc/}
    [[ "$pid" == "$$" || "$pid" == "$BASHPID" ]] && continue
    { tr '\0' '\n' <"$entry/environ"; } 2>/dev/null | grep -qxF "$marker" && echo "$pid"
  done
  return 0
}

agent_home_stop() {
  local pids attempt
  pids=$(agent_home_processes)
  [[ -z "$pids" ]] && return 0
  # shellcheck disable=SC2086
  kill -TERM $pids 2>/dev/null
  for attempt in $(seq 50); do
    pids=$(agent_home_processes)
    [[ -z "$pids" ]] && return 0
    sleep 0.1
  done
  # shellcheck disable=SC2086
  kill -KILL $pids 2>/dev/null
  return 0
}

# After a failure: the closing lines of the programs' own logs in this home (the application's,
# the MCP server's and the stand-in device's), on standard error, so that a run whose output
# is all that is kept still says what the programs did.
agent_home_show_logs() {
  [[ -n "${AGENT_HOME_ROOT:-}" && -d "$AGENT_HOME_ROOT" ]] || return 0
  local log
  while IFS= read -r log; do
    echo "--- the last lines of ${log#"$AGENT_HOME_ROOT"/}:" >&2
    tail -n 12 "$log" | cut -c1-300 >&2
  done < <(find "$AGENT_HOME_ROOT" -name '*.log' \( -name 'quarnel*.log' -o -name 'mcp.log' -o -path '*/standin/*' \) | sort)
  return 0
}
