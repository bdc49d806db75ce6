#!/usr/bin/env bash
# Tests the root's empty-hook check: on a copy of this tree it catches each kind of empty hook
# planted in turn (a field given nothing, a value that is nothing on one branch, a nullptr
# argument, a named null object, an inputs field the root never sets on that struct, a path or
# a text left at its empty default, the same in a service root outside app/shell), naming
# the file, lets each one through once it carries its reason (or the root sets the field where
# it makes the struct), and leaves alone what is no hook (a lambda's answer, a C library call, a
# comment). What the tree itself reports is the baseline: a planted hook must add exactly its
# own finding to it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "root-hooks_test: $*" >&2; exit 1; }

# copy_tree: a fresh copy of the tree the check reads, in $tree.
copy_tree() {
  rm -rf "$tree"
  mkdir -p "$tree/scripts/checks"
  cp -R "$root/app" "$tree/"
  cp "$root/scripts/checks/root-hooks.sh" "$tree/scripts/checks/"
}
# The findings of the check on the copy, one a line, without the closing summary and without
# line numbers (a planted line moves the findings below it).
findings() {
  bash "$tree/scripts/checks/root-hooks.sh" "$tree" 2>&1 | grep -v ': FAILED: \|says why$\|: left empty, with its reason: ' |
    sed -E 's/^(root-hooks: [^:]+):[0-9]+:/\1:/' || true
}

tree=$work/tree
copy_tree
baseline=$(findings)
echo "root-hooks_test: the tree reports $(grep -c . <<<"$baseline" || true) empty hooks without a reason"

# plant <file> <after line matching, or "end"> <lines>: inserts the lines into a fresh copy of
# the case's own; also_plant inserts more into the same copy. caught and passes then judge the
# copy on their own, side by side with the cases after it (each check reads the whole tree);
# judged_all waits for them and repeats a failed one's words.
cases=0
case_slots=${QUARNEL_JOBS:-$(nproc)}
plant() {
  cases=$((cases + 1))
  tree=$work/case-$cases
  copy_tree
  also_plant "$@"
}
# A judged copy stays until the end: a second plant into the same case goes into a copy of its
# own (see also_plant), made while the first judgement may still be reading this one.
judged_tree=''
judge() {
  while (($(jobs -rp | wc -l) >= case_slots)); do wait -n || true; done
  (
    set +e
    (set -e; "$@")
    echo $? >"$tree.status"
  ) >"$tree.log" 2>&1 &
  judged_tree=$tree
}
judged_all() {
  wait
  local n failed=0
  for ((n = 1; n <= cases; n++)); do
    cat "$work/case-$n.log"
    [[ "$(cat "$work/case-$n.status" 2>/dev/null)" == 0 ]] || failed=1
  done
  ((failed == 0)) || exit 1
}
also_plant() {
  local file=$1 after=$2 lines=$3
  # The case's copy is being judged: what comes next is judged on a copy of it, as a case of its own.
  if [[ "$tree" == "$judged_tree" ]]; then
    local judged=$tree
    cases=$((cases + 1))
    tree=$work/case-$cases
    rm -rf "$tree"
    cp -R "$judged" "$tree"
  fi
  [[ -f "$tree/$file" ]] || fail "no $file to plant into"
  if [[ "$after" == end ]]; then
    printf '%s\n' "$lines" >>"$tree/$file"
  else
    grep -q -- "$after" "$tree/$file" || fail "no line \"$after\" in $file"
    LINES="$lines" awk -v after="$after" '{ print } !done && index($0, after) { print ENVIRON["LINES"]; done = 1 }' \
      "$tree/$file" >"$tree.planted" && mv "$tree.planted" "$tree/$file"
  fi
}

# caught <file> <what>: the check reports one finding more than the baseline, naming the file
# and the kind of hook.
caught() { judge caught_now "$@"; }
caught_now() {
  local file=$1 what=$2 output new
  output=$(findings)
  new=$(comm -13 <(sort <<<"$baseline") <(sort <<<"$output"))
  (($(grep -c . <<<"$new" || true) == 1)) || fail "planted $what in $file: want one new finding, got:"$'\n'"$new"
  grep -qF "root-hooks: $file:" <<<"$new" && grep -qF "$what" <<<"$new" ||
    fail "planted $what in $file: the finding does not name it:"$'\n'"$new"
  if ! bash "$tree/scripts/checks/root-hooks.sh" "$tree" >/dev/null 2>&1; then :; else
    fail "planted $what in $file: the check passed"
  fi
  echo "root-hooks_test: caught $what in $file"
}

# passes <what>: the check reports nothing beyond the baseline.
passes() { judge passes_now "$@"; }
passes_now() {
  local what=$1 output
  output=$(findings)
  [[ "$output" == "$baseline" ]] || fail "$what: reported beyond the baseline:"$'\n'"$(comm -13 <(sort <<<"$baseline") <(sort <<<"$output"))"
  echo "root-hooks_test: let through $what"
}

services=app/shell/application_services.cpp
plant "$services" end '  later.onDone = {};'
caught "$services" "onDone is given nothing ({})"
plant "$services" end '      .sleepWatch = nullptr,'
caught "$services" "sleepWatch is given nothing (nullptr)"
plant "$services" end '  engine->progress = std::nullopt;'
caught "$services" "progress is given nothing (std::nullopt)"
plant "$services" end '      .monitor = window_ ? &window_->monitor() : nullptr,'
caught "$services" "monitor is nothing on one branch"
plant app/ui/qt/application.cpp end '  watcher.start(nullptr);'
caught app/ui/qt/application.cpp "nullptr handed as an argument"
plant app/shell/engine_services.cpp end '      .sleepSignal = NoSleepSignal{},'
caught app/shell/engine_services.cpp "named null object NoSleepSignal"
plant app/shell/desktop_root.cpp end '  auto probe = std::make_unique<NullPrivacyProbe>();'
caught app/shell/desktop_root.cpp "named null object NullPrivacyProbe"
plant app/shell/scheduling_services.hpp "struct SchedulingInputs {" '  std::function<void()> neverHandedIn;'
caught app/shell/scheduling_services.hpp "SchedulingInputs::neverHandedIn defaults to nothing and the root never sets it"
plant app/shell/scheduling_services.hpp "struct SchedulingInputs {" '  instances::ClaimsRegistry* neverHandedIn = nullptr;'
caught app/shell/scheduling_services.hpp "SchedulingInputs::neverHandedIn defaults to nothing and the root never sets it"
# A value the root hands in (a path, a text) left at its empty default, and a hook given
# nothing by its braces.
plant app/shell/scheduling_services.hpp "struct SchedulingInputs {" '  std::optional<std::filesystem::path> neverHandedIn;'
caught app/shell/scheduling_services.hpp "SchedulingInputs::neverHandedIn defaults to nothing and the root never sets it"
plant app/shell/scheduling_services.hpp "struct SchedulingInputs {" '  std::string neverHandedIn = std::nullopt;'
caught app/shell/scheduling_services.hpp "SchedulingInputs::neverHandedIn defaults to nothing and the root never sets it"
plant app/shell/scheduling_services.hpp "struct SchedulingInputs {" '  std::function<void()> neverHandedIn{};'
caught app/shell/scheduling_services.hpp "SchedulingInputs::neverHandedIn defaults to nothing and the root never sets it"
# A service root outside app/shell: its own inputs, and a struct it fills.
plant app/agent_bridge/agent_services.hpp "struct AgentServicesInputs {" '  std::function<void()> neverHandedIn;'
caught app/agent_bridge/agent_services.hpp "AgentServicesInputs::neverHandedIn defaults to nothing and the root never sets it"
plant app/agent_bridge/platform_import_builds.hpp "  struct Services {" '    std::optional<std::string> neverHandedIn;'
caught app/agent_bridge/platform_import_builds.hpp "PlatformImportBuilds::Services::neverHandedIn defaults to nothing and the root never sets it"
plant app/scheduler/scheduler_service.hpp "struct SchedulerServiceCollaborators {" '  std::function<void()> neverHandedIn;'
caught app/scheduler/scheduler_service.hpp "SchedulerServiceCollaborators::neverHandedIn defaults to nothing and the root never sets it"
# A collaborator field of another module's inputs struct that the root fills.
plant app/suites/suite_service.hpp "  struct Services {" '    std::function<void()> neverHandedIn;'
caught app/suites/suite_service.hpp "SuiteService::Services::neverHandedIn defaults to nothing and the root never sets it"

# Each with its reason, on the line or just above it, passes.
plant "$services" end '  later.onDone = {};  // none because nothing waits for the window here'
passes "a field given nothing with its reason on the line"
plant "$services" end $'  // none because a process without a window has no monitor\n      .monitor = window_ ? &window_->monitor() : nullptr,'
passes "a value nothing on one branch with its reason above it"
plant app/shell/engine_services.cpp end '      .sleepSignal = NoSleepSignal{},  // Linux: no system bus; the target stays bound over a sleep'
passes "a named null object with its Linux reason"
plant app/shell/scheduling_services.hpp "struct SchedulingInputs {" \
  '  std::function<void()> neverHandedIn;  // none because the default is the program'"'"'s own'
passes "an inputs field whose empty value is the program's, with its reason where it is declared"
plant app/shell/scheduling_services.hpp "struct SchedulingInputs {" '  std::function<void()> plantedHook;'
also_plant app/shell/application_services.cpp "  scheduling_ = std::make_unique<SchedulingServices>(SchedulingInputs{" \
  '      .plantedHook = [] {},'
passes "an inputs field the root sets where it makes the struct"
plant app/agent_bridge/platform_import_builds.hpp "  struct Services {" '    std::function<void()> plantedHook;'
also_plant app/agent_bridge/agent_services.cpp "        .currentBoundDevice = inputs_.currentBoundDevice," \
  '        .plantedHook = [] {},'
passes "a field the service root sets where it makes the struct"
plant app/shell/scheduling_services.hpp "struct SchedulingInputs {" '  std::string plantedText = "text";'
passes "a text with a value of its own"
# A field of that name set on another struct does not count for this one.
plant app/shell/scheduling_services.hpp "struct SchedulingInputs {" '  std::function<void()> loadSettings;'
caught app/shell/scheduling_services.hpp "SchedulingInputs::loadSettings defaults to nothing and the root never sets it"
# A struct the root fills through a variable.
plant app/projects/project_manager_view_model.hpp "struct ProjectManagerServices {" '  std::function<void()> plantedHook;'
caught app/projects/project_manager_view_model.hpp "ProjectManagerServices::plantedHook defaults to nothing and the root never sets it"
also_plant app/shell/application_services.cpp "  model.mainExecutor = inputs_.mainExecutor.get();" '  model.plantedHook = [] {};'
passes "an inputs field the root sets through the variable it fills"
# A marker without a reason after it is no reason.
plant "$services" end '  later.onDone = {};  // none because'
caught "$services" "onDone is given nothing ({})"

# What is no empty hook.
plant "$services" end $'  auto target = [this] { return engine_ ? &engine_->activeTarget() : nullptr; };\n  ::sigaction(SIGINT, &action, nullptr);\n  // later.onDone = {};\n  if (inputs.clock == nullptr) return;'
passes "a lambda's answer, a C library call, a comment and a comparison"
plant app/shell/scheduling_services.hpp "struct SchedulingInputs {" '  base::Executor& neverNull;'
passes "a reference field"

judged_all
