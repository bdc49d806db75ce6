#!/usr/bin/env bash
# Tests the layering check: it passes on a copy of this tree, and catches each kind of
# violation planted in turn — a product file that includes test-only code, one that includes
# another module's internal/ header (or another road's, inside one library), one that includes a library its library does not link,
# a library that links one after it in the build order, an automation library that links one
# beside or after it in the engine's line (or has no place in it), and a widely included header
# that includes a heavy library.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "layering_test: $*" >&2; exit 1; }

copy_tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/scripts/checks"
  cp -R "$root/base" "$root/core" "$root/app" "$root/mcp" "$work/tree/"
  cp "$root/scripts/checks/layering.sh" "$work/tree/scripts/checks/"
}

# plant <file> <include> <expected reason>: adds the include to a copy and expects the check to
# fail on exactly that file and include, for that reason.
plant() {
  local file=$1 include=$2 reason=$3 output status
  copy_tree
  [[ -f "$work/tree/$file" ]] || fail "no $file to plant into"
  printf '#include "%s"\n' "$include" >>"$work/tree/$file"
  output=$(bash "$work/tree/scripts/checks/layering.sh" "$work/tree" 2>&1) && status=0 || status=$?
  ((status == 1)) || fail "planted $include in $file: exit $status, want 1"$'\n'"$output"
  grep -qF "layering: $file: includes \"$include\": $reason" <<<"$output" ||
    fail "planted $include in $file: no line naming it for \"$reason\""$'\n'"$output"
  (($(grep -c '^layering: .*: includes ' <<<"$output") == 1)) ||
    fail "planted $include in $file: more than the one violation reported"$'\n'"$output"
  echo "layering_test: caught $include in $file"
}

copy_tree
bash "$work/tree/scripts/checks/layering.sh" "$work/tree" >/dev/null ||
  fail "the clean tree does not pass"
echo "layering_test: the clean tree passes"

plant app/model/color.cpp testing/temporary_home.hpp "test-only code in a product file"
plant core/test_validator.hpp gtest/gtest.h "test-only code in a product file"
plant app/platform/direct_stream/pipe_tail_buffer.hpp app/platform/testing/platform_rig.hpp \
  "test-only code in a product file"
plant app/injection/event_injector.cpp app/platform/internal/old_style_plist.hpp \
  "another module's internal/"
plant app/automation/tap/tap_pipeline.cpp app/automation/scroll/internal/grid_images.hpp \
  "another module's internal/"
plant app/model/color.cpp app/vision/image.hpp "quarnel_model does not link quarnel_vision"
plant mcp/server.cpp app/model/test.hpp "quarnel_mcp does not link quarnel_model"
# The engine's roads see the context below them, never one another nor what is above them.
plant app/automation/tap/tap_pipeline.cpp app/automation/scroll/scroll_road.hpp \
  "quarnel_automation_tap does not link quarnel_automation_scroll"
plant app/automation/screen/screen_road.cpp app/automation/engine_context.hpp \
  "quarnel_automation_screen does not link quarnel_automation_context"
plant base/secret_store.cpp app/environment/keychain.hpp \
  "quarnel_secret_store does not link quarnel_environment"

# expect_reported <what was planted> <line>: the check on the planted copy fails with that line.
expect_reported() {
  local planted=$1 line=$2 output status
  output=$(bash "$work/tree/scripts/checks/layering.sh" "$work/tree" 2>&1) && status=0 || status=$?
  ((status == 1)) || fail "planted $planted: exit $status, want 1"$'\n'"$output"
  grep -qxF "layering: $line" <<<"$output" || fail "planted $planted: no line \"$line\""$'\n'"$output"
  echo "layering_test: caught $planted"
}

# A link against the build order, from an app/ library and from mcp/.
copy_tree
printf 'target_link_libraries(quarnel_model PUBLIC quarnel_vision)\n' >>"$work/tree/app/model/CMakeLists.txt"
expect_reported "quarnel_model linking quarnel_vision" \
  "app/model: quarnel_model links quarnel_vision, which comes after it in the build order"
copy_tree
printf 'target_link_libraries(quarnel_mcp PRIVATE quarnel_model)\n' >>"$work/tree/mcp/CMakeLists.txt"
expect_reported "quarnel_mcp linking quarnel_model" \
  "mcp: quarnel_mcp links quarnel_model: mcp/ links only base/ and core/"

# The engine's line: a road linking its sibling, the context linking the run road above it, and
# a library under app/automation/ that has no place in the line.
copy_tree
printf 'target_link_libraries(quarnel_automation_tap PUBLIC quarnel_automation_scroll)\n' \
  >>"$work/tree/app/automation/tap/CMakeLists.txt"
expect_reported "quarnel_automation_tap linking quarnel_automation_scroll" \
  "app/automation/tap: quarnel_automation_tap links quarnel_automation_scroll, which is beside it in the automation line"
copy_tree
printf 'target_link_libraries(quarnel_automation_context PUBLIC quarnel_automation_run)\n' \
  >>"$work/tree/app/automation/CMakeLists.txt"
expect_reported "quarnel_automation_context linking quarnel_automation_run" \
  "app/automation: quarnel_automation_context links quarnel_automation_run, which is after it in the automation line"
copy_tree
printf 'add_library(quarnel_automation_extra STATIC capture_causes.cpp)\n' \
  >>"$work/tree/app/automation/screen/CMakeLists.txt"
expect_reported "quarnel_automation_extra outside the line" \
  "app/automation/screen: quarnel_automation_extra is compiled under app/automation/ but has no place in the automation line"

# A heavy library in a header that more than ten files include is caught, each kind of heavy
# library by its own spelling; in a header that one file includes it is left alone.
heavy=(opencv2/core.hpp nlohmann/json.hpp boost/asio/io_context.hpp QtCore/QObject QString)
for include in "${heavy[@]}"; do
  copy_tree
  printf '#include <%s>\n' "$include" >>"$work/tree/base/error.hpp"
  count=$(grep -rlF '"base/error.hpp"' "$work/tree" | wc -l)
  expect_reported "<$include> in base/error.hpp" "base/error.hpp: included by $count files, includes $include"
done
copy_tree
printf '#include <opencv2/core.hpp>\n' >>"$work/tree/app/platform/internal/text.hpp"
bash "$work/tree/scripts/checks/layering.sh" "$work/tree" >/dev/null ||
  fail "a heavy include in a header of few includers was reported"
echo "layering_test: a heavy include in a header of few includers is left alone"

# Test files and rigs may include anything: planting there changes nothing.
copy_tree
printf '#include "testing/temporary_home.hpp"\n#include "app/platform/internal/old_style_plist.hpp"\n' \
  >>"$work/tree/app/model/interaction_test.cpp"
bash "$work/tree/scripts/checks/layering.sh" "$work/tree" >/dev/null ||
  fail "a test file's includes were counted as product includes"
echo "layering_test: test files are left alone"
