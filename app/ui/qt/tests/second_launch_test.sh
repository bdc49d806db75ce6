#!/usr/bin/env bash
# Two real processes: a plain second launch of quarnel ends without a window, and the running
# instance answers by starting exactly one instance it authorises.
#   second_launch_test.sh <quarnel> <resources folder>
set -euo pipefail
quarnel=$1
home=$(mktemp -d)
pids=()
cleanup() {
  # The instances this test started, its own child and the one the primary started.
  local file pid started=("${pids[@]}")
  for file in "$claims"/*.presence; do
    [[ -e $file ]] || continue
    pid=$(sed -n 's/.*"ownerPid" *: *\([0-9]*\).*/\1/p' "$file")
    [[ -n $pid ]] && started+=("$pid")
  done
  for pid in "${started[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  # The instance the primary started is no child of this script: it may still be writing its
  # data folder while it tears down.
  local deadline=$((SECONDS + 30))
  for pid in "${started[@]}"; do
    while kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.2; done
  done
  rm -rf "$home"
}
export HOME=$home/home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_STATE_HOME=$home/state
export QUARNEL_RESOURCES_DIR=$2 QUARNEL_ADB_PATH=/nonexistent QT_QPA_PLATFORM=offscreen QUARNEL_LAUNCH_TRACE=1
mkdir -p "$HOME"
claims=$XDG_DATA_HOME/Quarnel/Claims/instance
trap cleanup EXIT

live_instances() {
  local count=0 file pid
  for file in "$claims"/*.presence; do
    [[ -e $file ]] || continue
    pid=$(sed -n 's/.*"ownerPid" *: *\([0-9]*\).*/\1/p' "$file")
    [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null && count=$((count + 1))
  done
  echo "$count"
}
wait_for() {  # condition, seconds
  local deadline=$((SECONDS + $2))
  until eval "$1"; do
    ((SECONDS < deadline)) || { echo "timed out waiting for: $1" >&2; return 1; }
    sleep 0.2
  done
}

"$quarnel" 2>"$home/primary.log" &
pids+=($!)
wait_for '[[ $(live_instances) == 1 ]]' 60
# Its presence is written before its launch ends; a second launch before its observer listens
# would go unanswered, and the instance it starts would log into the middle of its steps: its
# last step is "running", after the first frame.
wait_for 'grep -q "^\[Launch\] running" "$home/primary.log"' 60

# The plain second launch: ends at once with status 0 and never reaches its window.
"$quarnel" 2>"$home/second.log"
if grep -q "\[Launch\] window" "$home/second.log"; then
  echo "the second launch opened a window" >&2
  exit 1
fi

# The primary starts one authorised instance, and only one.
wait_for '[[ $(live_instances) == 2 ]]' 60
sleep 2
[[ $(live_instances) == 2 ]] || { echo "expected 2 instances, found $(live_instances)" >&2; exit 1; }

# The primary ran its launch in order and, asked to end, tears down before it exits.
kill -TERM "${pids[0]}"
wait "${pids[0]}" || true
pids=("${pids[@]:1}")
# (The instance it started writes to the same log, so only the primary's first and last steps
# are certain.)
# The agent services start from the loop once the sequence has returned, so they may come
# before or after the first frame: they are checked apart.
launch="second-launch guard|services|view models|second-launch observer|window|main windows|first frame|"
# Each step line ends with its time since the program started, "(N ms)".
launch_steps() { sed -n 's/^\[Launch\] //p' "$home/primary.log" | sed -E 's/ \([0-9]+ ms\)$//'; }
all=$(launch_steps | paste -sd'|')
steps=$(launch_steps | grep -vx 'agent services\|running' | paste -sd'|')
[[ $steps == "$launch"*"|teardown|stopped" ]] || { echo "launch steps: $all" >&2; exit 1; }
[[ $all == *"|main windows|"*"agent services|running|"* ]] || { echo "agent services out of order: $all" >&2; exit 1; }
echo "second launch handed over; one authorised instance started; launch and teardown in order"
