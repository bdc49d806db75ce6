#!/usr/bin/env bash
# The account panel's local-inference card on a machine that can hold the model list's models,
# seen through the real window: the built quarnel program on a virtual display (Xvfb), signed
# in to the stand-in backend's demo account, the machine described to it by a /proc/meminfo of
# 32 GB and an empty graphics-card folder (QUARNEL_MEMINFO_PATH, QUARNEL_DRM_DIR), the
# backend's model list naming one on-device model, and the stand-in runtime (testing/ollama)
# answering on loopback and holding that model. The toolbar's settings button opens the account
# panel, the card shows; its master switch turned on sets the on-device engine up, and the card
# shows the model "Ready" (its green badge). A machine of 8 GB shows no card. Each stage waits
# for what the screen shows and saves a PNG (QUARNEL_WALK_SHOTS=DIR keeps them there; otherwise
# they go with the throw-away home unless QUARNEL_KEEP_AGENT_HOME=1).
# The layout it clicks is the window's own at 1200 x 1000 on a 1400 x 1100 screen without a
# window manager. Ends 77 when this machine cannot run it (no Xvfb, xdotool, ffmpeg or Qt build).
set -euo pipefail
cd "$(dirname "$0")/../.."

walk_name="local inference walk check"
walk_extra_targets=(quarnel_standin_ollama)
# shellcheck source=scripts/window-walk.sh
source scripts/window-walk.sh
walk_begin

cat >"$work/local-models.json" <<'EOF2'
{"pack":"1.0.0","models":[{"model":"vision-small","displayName":"Vision Small","ollamaModel":"qwen2.5vl:7b",
 "approxSizeBytes":6000000000,"minRamGB":16}],"minRamGB":16}
EOF2
walk_home_and_backend --local-models "$work/local-models.json"

# The machine: its memory as /proc/meminfo says it, and no graphics card.
machine() {
  mkdir -p "$work/machine/drm"
  printf 'MemTotal:       %d kB\nMemFree:         4096 kB\n' $(($1 * 1024 * 1024)) >"$work/machine/meminfo"
}
# The stand-in runtime, serving while its lifeline file exists.
port=$(node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); })')
touch "$work/runtime-lifeline"
OLLAMA_HOST=127.0.0.1:$port "$build_dir/testing/ollama/bin/ollama" serve --while-exists "$work/runtime-lifeline" \
  --model qwen2.5vl:7b >"$work/runtime.log" 2>&1 &
runtime_pid=$!
stop_runtime() { rm -f "$work/runtime-lifeline"; wait "$runtime_pid" 2>/dev/null || true; }
wait_for 20 "the stand-in runtime answering" curl -sf "http://127.0.0.1:$port/api/tags" -o /dev/null
AGENT_HOME_ENV+=(QUARNEL_MEMINFO_PATH="$work/machine/meminfo" QUARNEL_DRM_DIR="$work/machine/drm"
  QUARNEL_OLLAMA_BASE_URL="http://127.0.0.1:$port/" QUARNEL_CLAUDE_LOGIN_SHELL=/bin/false)

# The card's places in the panel.
settings_button=(755 558)
card_title=(668 632 100 20)
master_switch=(974 770)
ready_badge=(915 632 90 20)
model_ready=(660 843 40 16)
cloud_icon=(628 630 24 24)
green='g > 150 && r < 120 && b < 140'
light='r > 200 && g > 200 && b > 200'
teal='b > 180 && g > 150 && r < 120'

open_account_panel() {
  click "${settings_button[@]}"
  sleep 1.5
}

# --- A machine of 32 GB: the card shows, its switch sets the engine up ----------------------
machine 32
launch
sign_in
open_account_panel
shot 01-account-panel-capable
# The card's title, drawn light on the card, tells it is there.
wait_for 20 "the local-inference card" region_has "${card_title[@]}" "$light" 30
click "${master_switch[@]}"
# The setup finds the stand-in runtime answering and holding the model: the header's badge is
# a green "Ready", and so is the model's line below the switches.
wait_for 30 "the card's green Ready badge" region_has "${ready_badge[@]}" "$green" 20
wait_for 10 "the model's Ready line" region_has "${model_ready[@]}" "$green" 10
shot 02-card-set-up-ready
quit

# --- A machine of 8 GB: no card; the cloud backups take its place ---------------------------
machine 8
launch
sign_in
open_account_panel
wait_for 20 "the cloud backups card where the local-inference card was" region_has "${cloud_icon[@]}" "$teal" 20
shot 03-account-panel-short-of-memory
quit
stop_runtime
echo "$walk_name: passed (screens in $shots)"
