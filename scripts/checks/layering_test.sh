#!/usr/bin/env bash
# Tests the layering check: it passes on a copy of this tree, and catches each kind of
# violation planted in turn — a product file that includes test-only code, one that includes
# another module's internal/ header, and one that includes a library its library does not link.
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
plant app/model/color.cpp app/vision/image.hpp "quarnel_model does not link quarnel_vision"
plant mcp/server.cpp app/model/test.hpp "quarnel_mcp does not link quarnel_model"
plant base/secret_store.cpp app/environment/keychain.hpp \
  "quarnel_secret_store does not link quarnel_environment"

# Test files and rigs may include anything: planting there changes nothing.
copy_tree
printf '#include "testing/temporary_home.hpp"\n#include "app/platform/internal/old_style_plist.hpp"\n' \
  >>"$work/tree/app/model/interaction_test.cpp"
bash "$work/tree/scripts/checks/layering.sh" "$work/tree" >/dev/null ||
  fail "a test file's includes were counted as product includes"
echo "layering_test: test files are left alone"
