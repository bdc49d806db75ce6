#!/usr/bin/env bash
# Quitting never hangs, seen through the real window: the built quarnel program on a virtual
# display (Xvfb), signed in to the stand-in backend's demo account, the example project "Corner
# Shop" open on the stand-in Android device, its test "Log in" begun with a long wait ("Wait
# Until") whose check is held where it waits:
#  - the cloud answer: the stand-in AI service holds its answer for two minutes;
#  - the local engine: the service hands the check to the on-device model, and the stand-in
#    runtime (testing/ollama/held_runtime.mjs, on loopback) takes the chat and never answers;
#  - both at once: the on-device engine, set up before, finds its model gone from a fresh
#    runtime; switched off and on again on the local support card it downloads the model, the
#    runtime holding that download a quarter in, while the run's check waits on a held cloud
#    answer.
# Once the check is waiting, Ctrl+Q goes to the window: the program must be gone within 5 s, and
# every JSON file it keeps in its home must still read as JSON (nothing half-written).
# PNGs go to QUARNEL_WALK_SHOTS=DIR when given (otherwise with the throw-away home unless
# QUARNEL_KEEP_AGENT_HOME=1). The layout it clicks is the window's own at 1200 x 1000 on a
# 1400 x 1100 screen without a window manager. Ends 77 when this machine cannot run it (no
# Xvfb, xdotool, ffmpeg, python3 or Qt build).
set -euo pipefail
cd "$(dirname "$0")/../.."

walk_name="quit walk check"
command -v python3 >/dev/null || { echo "$walk_name: skipped: python3 is not installed" >&2; exit 77; }
# shellcheck source=scripts/window-walk.sh
source scripts/window-walk.sh
walk_begin

credits='"credits": {"used": 0.5, "remaining": 99, "creditToDollar": 0.01}'
# The first check's answer is held far past the quit; the next is handed to the local model;
# the third is held again (the answer the check waits on while the model downloads).
held_ms=120000
held="{\"result\": {\"boolValue\": true}, \"delayMs\": $held_ms, $credits}"
hand_back='{"status": 200, "body": {"success": true, "localRequest": {"engine": "ollama", "system": "judge",
  "user": "is it there", "tool": {"type": "function", "function": {"name": "answer", "parameters": {"type": "object"}}},
  "model": "vision-small", "generationConfig": {"temperature": 0.1, "maxTokens": 256}, "expectsImage": false}}}'
cat >"$work/inference.json" <<EOF2
{"prompts": {"visualCheck": [$held, $hand_back, $held]}}
EOF2
cat >"$work/local-models.json" <<'EOF2'
{"pack":"1.0.0","models":[{"model":"vision-small","displayName":"Vision Small","ollamaModel":"qwen2.5vl:7b",
 "approxSizeBytes":6000000000,"minRamGB":16}],"minRamGB":16}
EOF2
ai_log=$work/ai-requests.log
walk_home_and_backend --inference-script "$work/inference.json" --ai-log "$ai_log" --local-models "$work/local-models.json"

# The example's "Log in" with a long wait put first; the user's copy is made at sign-in.
node scripts/checks/lib/seed_long_wait.js "$AGENT_HOME_DATA/Projects/$AGENT_HOME_PROJECT"

# A machine that holds the model, and the runtime that holds it and never answers a chat.
mkdir -p "$work/machine/drm"
printf 'MemTotal:       %d kB\nMemFree:         4096 kB\n' $((32 * 1024 * 1024)) >"$work/machine/meminfo"
free_port() { node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); })'; }
# A stand-in runtime holding the models named (none: a fresh one), its calls in runtime_log.
runtime_pid='' runtime_log=''
start_runtime() {
  local port
  port=$(free_port)
  runtime_log=$work/runtime-$port.log
  node testing/ollama/held_runtime.mjs "$port" "$runtime_log" "$@" >"$work/runtime-$port.out" 2>&1 &
  runtime_pid=$!
  wait_for 20 "the stand-in runtime answering" curl -sf "http://127.0.0.1:$port/api/tags" -o /dev/null
  AGENT_HOME_ENV+=(QUARNEL_OLLAMA_BASE_URL="http://127.0.0.1:$port/")
}
stop_runtime() {
  if [[ -n "$runtime_pid" ]]; then
    kill -TERM "$runtime_pid" 2>/dev/null || true
    wait "$runtime_pid" 2>/dev/null || true
  fi
  runtime_pid=
  return 0
}
# The stand-in backend still sleeps out the held answer when told to stop: it is given a moment,
# then ended, so that the walk's own end does not wait for it.
stop_backend() {
  [[ -n "$backend_pid" ]] || return 0
  kill -TERM "$backend_pid" 2>/dev/null || true
  local deadline=$((SECONDS + 3))
  while kill -0 "$backend_pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.1; done
  kill -KILL "$backend_pid" 2>/dev/null || true
  wait "$backend_pid" 2>/dev/null || true
  backend_pid=
}
stop_app() {
  if [[ -n "$app_pid" ]]; then
    kill -TERM "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  app_pid=
}
trap 'stop_runtime; stop_app; stop_backend; walk_stop_all' EXIT
AGENT_HOME_ENV+=(QUARNEL_MEMINFO_PATH="$work/machine/meminfo" QUARNEL_DRM_DIR="$work/machine/drm"
  QUARNEL_CLAUDE_LOGIN_SHELL=/bin/false)
start_runtime qwen2.5vl:7b

state_log=$work/home/home/.local/state/Quarnel/logs/quarnel.log
lines() { [[ -f "$1" ]] && wc -l <"$1" || echo 0; }
grep_after() { tail -n +$(($2 + 1)) "$1" 2>/dev/null | grep -Eq -- "$3"; }
checks_asked() {
  local n
  n=$(grep -c ' visualCheck' "$ai_log" 2>/dev/null || true)
  echo "${n:-0}"
}
# How many of the runtime's held calls of a kind ("chat", "pull qwen2.5vl:7b") arrived, and
# whether one of them arrived and is still waiting (its caller has not hung up).
runtime_calls() {
  local n
  n=$(grep -c -- "^$1\( [0-9]* bytes\)\?\$" "$runtime_log" 2>/dev/null || true)
  echo "${n:-0}"
}
runtime_waiting() {
  local hung
  hung=$(grep -c -- "^$1 hung up\$" "$runtime_log" 2>/dev/null || true)
  (($(runtime_calls "$1") > ${hung:-0}))
}
# Whether the AI service's latest check arrived less than `held_ms` ago, less a margin: the
# answer it holds has not gone out.
check_waiting() {
  local arrived
  arrived=$(grep ' visualCheck' "$ai_log" 2>/dev/null | tail -n 1 | awk '{ print $1 }')
  [[ -n "$arrived" ]] && (($(date +%s%3N) - arrived < held_ms - 10000))
}

# Whether the program has ended: gone, or a child not yet reaped.
app_ended() { [[ ! -e /proc/$app_pid ]] || [[ "$(awk '{ print $3 }' "/proc/$app_pid/stat" 2>/dev/null)" == Z ]]; }

# Every JSON file of the home reads whole. The bundled resources are the build's own files.
home_json_whole() {
  python3 - "$work/home" <<'PY'
import json, os, sys
bad = []
count = 0
for folder, _, names in os.walk(sys.argv[1]):
    if "/resources" in folder.lower():
        continue
    for name in names:
        if name.endswith(".json"):
            count += 1
            path = os.path.join(folder, name)
            try:
                with open(path, encoding="utf-8") as f:
                    json.load(f)
            except Exception as error:
                bad.append(f"{path}: {error}")
for line in bad:
    print(f"a JSON file that does not read: {line}", file=sys.stderr)
print(f"{count} JSON file(s) read")
sys.exit(1 if bad else 0)
PY
}

# Ctrl+Q to the window; the program must be gone within 5 s.
quit_by_key() {
  local what=$1 sent_at
  xdotool windowfocus "$walk_window" 2>/dev/null || true
  sent_at=$(date +%s%3N)
  xdotool key --window "$walk_window" ctrl+q 2>/dev/null || xdotool key ctrl+q
  local deadline=$((sent_at + 5000))
  until app_ended; do
    if (($(date +%s%3N) >= deadline)); then
      shot "failed-quit-$what"
      fail "the program was still there 5 s after Ctrl+Q with $what waiting"
    fi
    sleep "$walk_poll"
  done
  local gone_at
  gone_at=$(date +%s%3N)
  local status=0
  wait "$app_pid" 2>/dev/null || status=$?
  app_pid=
  # Gone by a crash is no quit.
  ((status == 0)) || fail "the program ended with status $status after Ctrl+Q with $what waiting"
  echo "$walk_name: with $what waiting the program was gone $((gone_at - sent_at)) ms after Ctrl+Q"
  home_json_whole || fail "a JSON file was left half-written after the quit with $what waiting"
}

# Opens "Corner Shop", connects the stand-in device and starts "Log in".
start_the_run() {
  open_project_choose landing 1
  open_project_open
  wait_for 20 "the example project's Run button" is_green "${first_column_run[@]}"
  click 999 585
  wait_for 60 "the stand-in device's screen in the preview" is_white 999 290
  from=$(lines "$state_log")
  click "${first_column_run[@]}"
  # Each launch's first run asks for the app under test (the quit ended the one before it
  # mid-run); answered with Return.
  wait_for 20 "the App Identifier alert" area_has 708 578 'r < 90 && g > 180 && b > 200'
  type_text "com.example.cornershop"
  xdotool key Return
  wait_for 60 "the wait step's start" grep_after "$state_log" "$from" "step [0-9]+ 'Wait Until' .* started"
}

# === The cloud answer held ==================================================================
launch
sign_in
asked=$(checks_asked)
start_the_run
checked() { (($(checks_asked) > asked)); }
wait_for 30 "the wait's check at the AI service" checked
shot 01-cloud-answer-held
quit_by_key "a cloud answer"

# === The local engine's answer held =========================================================
launch
sign_in
click "${landing_settings[@]}"
sleep 1.5
click 974 770
wait_for 30 "the local engine set up (its green Ready badge)" region_has 915 632 90 20 'g > 150 && r < 120 && b < 140' 20
shot 02-local-engine-ready
# Outside the panel its backdrop dismisses it.
click 8 992
sleep 1
start_the_run
wait_for 30 "the check handed to the local engine" runtime_waiting chat
shot 03-local-answer-held
quit_by_key "a local engine's answer"

# === Both at once: a cloud answer and a local engine's download held =========================
# A fresh runtime without the model. The engine is still on from before, its model now "Not
# downloaded"; its switch turned off and on again sets it up anew, which downloads the model.
stop_runtime
start_runtime
launch
sign_in
click "${landing_settings[@]}"
on_device_switch=(975 796)
switch_on='b > 200 && g > 180 && r < 100'
wait_for 10 "the card's on-device switch on" area_has "${on_device_switch[@]}" "$switch_on"
shot 04-model-missing
click "${on_device_switch[@]}"
wait_for 10 "the on-device switch off" not area_has "${on_device_switch[@]}" "$switch_on"
click "${on_device_switch[@]}"
wait_for 30 "the model's download at the runtime" runtime_waiting "pull qwen2.5vl:7b"
# The card shows it: the bar under "Downloading Vision Small..." a quarter along its track.
quarter_in() { region_has 620 844 66 8 "$switch_on" 100 && not region_has 700 844 140 8 "$switch_on"; }
wait_for 10 "the download's progress on the card" quarter_in
shot 05-download-held
click 8 992
sleep 1
asked=$(checks_asked)
start_the_run
wait_for 30 "the wait's check at the AI service" checked
# Both are waiting this moment: the check's answer is not out, nor the download's end.
check_waiting || fail "the check's answer was no longer held when the quit was to come"
runtime_waiting "pull qwen2.5vl:7b" || fail "the model's download was no longer held when the quit was to come"
shot 06-both-held
quit_by_key "a cloud answer and a local engine's download"
# The quit hung up on the download rather than leaving it to the runtime.
wait_for 5 "the download hung up" not runtime_waiting "pull qwen2.5vl:7b"

stop_runtime
echo "$walk_name: passed (screens in $shots)"
