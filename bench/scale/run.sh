#!/usr/bin/env bash
# Cost as the work grows: each series' workspace written at N = 10, 100, 1,000 and 10,000
# through the product's own writers, each operation measured in a fresh process, then a table
# (N, time median/min/max, peak memory added, data on disk) and a log-log plot per series with
# the slope of each line between the two largest N (bench/README).
#
#   bash bench/scale/run.sh [--build DIR] [--sizes "10 100 1000 10000"] [--repeat N]
#                           [--repeat-large N] [--series "project history ..."] [--out DIR]
#                           [--data DIR] [--no-build]
#
# Each operation runs --repeat times (5), at N of 10,000 and above --repeat-large times (3).
#
# The release build (build/release, configured with `cmake --preset release`) unless --build
# names another configured build folder. Results go to <build>/bench/scale-results unless
# --out names a folder: results.jsonl, tables.txt and one <series>.png per series.
# --data keeps the written workspaces in DIR and uses those already there, so that a run
# after a change measures the same data (a workspace is written again when the generator's
# source, bench/scale/scale_data.cpp, changed since). Ends 1 when an operation failed; timings are reported, never judged.
set -euo pipefail
cd "$(dirname "$0")/../.."

build_dir=build/release
sizes="10 100 1000 10000"
repeat=5
repeat_large=3
series_list="project history captures agent imports schedules"
out=
data=
build=1
while (($#)); do
  case $1 in
    --build) build_dir=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    --repeat-large) repeat_large=$2; shift 2 ;;
    --series) series_list=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --data) data=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    *) echo "scale bench: unknown argument $1" >&2; exit 2 ;;
  esac
done

fail() {
  echo "scale bench: $*" >&2
  exit 1
}

if ((build)); then
  if [[ ! -f "$build_dir/build.ninja" ]]; then
    [[ "$build_dir" == build/release ]] || fail "$build_dir is not a configured build folder"
    cmake --preset release >/dev/null || fail "could not configure the release build"
  fi
  cmake --build "$build_dir" -j 4 --target quarnel_scale_driver quarnel_scale_window >"$build_dir/scale-bench-build.log" 2>&1 ||
    { tail -n 40 "$build_dir/scale-bench-build.log" >&2; fail "could not build the scale benchmark's programs"; }
fi
driver=$build_dir/bench/scale/quarnel_scale_driver
window=$build_dir/bench/scale/quarnel_scale_window
[[ -x "$driver" && -x "$window" ]] || fail "$build_dir has no scale benchmark programs"

out=${out:-$build_dir/bench/scale-results}
mkdir -p "$out"
out=$(realpath "$out")
work=$(mktemp -d "${TMPDIR:-/tmp}/quarnel-scale-XXXXXX")
trap 'rm -rf "$work"' EXIT
if [[ -n "$data" ]]; then
  mkdir -p "$data"
  data=$(realpath "$data")
fi
results=$out/results.jsonl
: >"$results"
log=$out/run.log
: >"$log"

# The operations of each series, and which program measures each.
operations() {
  case $1 in
    project) echo "window:load window:first_frame window:save_one driver:publish_context driver:describe_project" ;;
    history) echo "window:panel_first_frame window:project_analytics window:suite_analytics" ;;
    captures) echo "driver:retention driver:capture_list driver:open_newest" ;;
    agent) echo "driver:drain" ;;
    imports) echo "driver:scan" ;;
    schedules) echo "driver:load driver:due_check driver:record_run" ;;
    *) fail "unknown series $1" ;;
  esac
}
# Operations that use their data up (requests carried out, files imported) start each
# repetition from a copy of the written workspace.
consumes() { [[ $1 == agent || $1 == imports ]]; }

for series in $series_list; do
  ops=$(operations "$series")
  for n in $sizes; do
    folder=$work/$series-$n
    # A kept workspace is measured where it was written: the project's record names its
    # folder, and a project found elsewhere is written again on its first load.
    kept=${data:+$data/$series-$n}
    [[ -n "$kept" ]] && ! consumes "$series" && folder=$kept
    seed=$folder
    consumes "$series" && seed=$work/$series-$n.written
    # A kept workspace serves while the generator's source is older than it.
    if [[ -n "$kept" && -f "$kept/.written" && ! bench/scale/scale_data.cpp -nt "$kept/.written" ]]; then
      echo "scale bench: $series at N = $n from $kept" >&2
      if [[ "$seed" != "$kept" ]]; then
        rm -rf "$seed"
        cp -a "$kept" "$seed"
      fi
    else
      echo "scale bench: writing $series at N = $n" >&2
      rm -rf "$seed"
      mkdir -p "$seed"
      "$driver" "$seed" generate "$series" "$n" >>"$log" 2>&1 || { tail -n 20 "$log" >&2; fail "could not write $series at N = $n"; }
      if [[ -n "$kept" && "$seed" != "$kept" ]]; then
        rm -rf "$kept"
        cp -a "$seed" "$kept"
      fi
      [[ -n "$kept" ]] && touch "$kept/.written"
    fi
    times=$repeat
    ((n >= 10000)) && times=$((repeat_large < repeat ? repeat_large : repeat))
    for op in $ops; do
      program=$driver
      [[ ${op%%:*} == window ]] && program=$window
      name=${op#*:}
      for ((r = 1; r <= times; r++)); do
        if consumes "$series"; then
          rm -rf "$folder"
          cp -a "$seed" "$folder"
        fi
        if [[ $program == "$window" ]]; then
          line=$("$program" "$folder" "$series" "$name" "$n" 2>>"$log") || { tail -n 20 "$log" >&2; fail "$series/$name failed at N = $n"; }
        else
          line=$("$program" "$folder" measure "$series" "$name" "$n" 2>>"$log") || { tail -n 20 "$log" >&2; fail "$series/$name failed at N = $n"; }
        fi
        echo "$line" >>"$results"
      done
    done
    [[ "$folder" == "$kept" ]] || rm -rf "$folder" "$seed"
  done
done

# Debian's own Python, whose matplotlib scripts/setup-debian.sh installs.
/usr/bin/python3 bench/scale/plot.py "$results" "$out" | tee "$out/tables.txt"
