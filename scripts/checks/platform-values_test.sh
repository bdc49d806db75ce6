#!/usr/bin/env bash
# Tests the platform-values check: it passes on a copy of this tree's QML and looks headers, and
# fails on each kind of platform value written as a number planted in a product file (naming the
# file and line): a system colour in its light value (hexadecimal in QML, three numbers in a QML
# call and in a C++ looks header, 0xrrggbb in a header), a dark system colour written out, the
# default spacing and padding as literals; it lets the Theme's names, other numbers, comments and
# the Theme's own headers through.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "platform-values_test: $*" >&2; exit 1; }

copy_tree() {
  local tree=$1
  rm -rf "$tree"
  mkdir -p "$tree/scripts/checks/lib" "$tree/app/ui/qt" "$tree/app/shell"
  cp -R "$root/app/ui/qt/qml" "$tree/app/ui/qt/"
  (cd "$root" && find app -name '*looks*.hpp' -print0 | xargs -0 -I{} cp --parents {} "$tree/")
  (cd "$root" && find app -name '*view_model.hpp' -print0 | xargs -0 -I{} cp --parents {} "$tree/")
  (cd "$root" && cp --parents app/ui/qt/history/history_panels.cpp app/ui/qt/shell/shell_model.cpp "$tree/")
  cp "$root/app/shell/components.hpp" "$root/app/shell/theme.hpp" "$tree/app/shell/"
  cp "$root/app/ui/qt/theme.hpp" "$tree/app/ui/qt/"
  cp "$root/scripts/checks/platform-values.sh" "$tree/scripts/checks/"
  cp "$root/scripts/checks/lib/platform_values.awk" "$tree/scripts/checks/lib/"
}
check() { bash "$1/scripts/checks/platform-values.sh" "$1" 2>&1; }

copy_tree "$work/tree"
output=$(check "$work/tree") || fail "fails on this tree:"$'\n'"$output"

# want <status> <file> <line>: the line planted at the end of the file; a failure must name the
# file and the planted line's number.
cases=0
want() {
  local status=$1 file=$2 line=$3 tree got lines
  cases=$((cases + 1))
  tree=$work/case-$cases
  copy_tree "$tree"
  printf '%s\n' "$line" >>"$tree/$file"
  lines=$(wc -l <"$tree/$file")
  output=$(check "$tree") && got=0 || got=$?
  ((got == status)) || fail "$file + '$line': exit $got, want $status"$'\n'"$output"
  if ((status == 1)); then
    grep -qF "platform-values: $file:$lines:" <<<"$output" || fail "$file + '$line': not reported at line $lines"$'\n'"$output"
  fi
  rm -rf "$tree"
}

qml=app/ui/qt/qml/components/SheetButton.qml
header=app/shell/components.hpp
want 1 "$qml" '    property color planted: "#ff453a"'
want 1 "$qml" '    property color planted: "#FF3B30"'
want 1 "$qml" '    property color planted: "#ff34c759"'
want 1 "$qml" '    property color planted: Qt.rgba(1, 0.231, 0.188, 0.5)'
want 1 "$qml" '    property color planted: Qt.rgba(0.04, 0.52, 1, 1)'
want 1 "$header" '  static constexpr shell::Rgba planted{1, 0.231, 0.188};'
want 1 "$header" '  static constexpr shell::Rgba planted = shell::hexColour(0x007aff);'
want 1 app/ui/editor/editor_looks.hpp '  Rgba planted{1, 0.584, 0, 1};'
# The view models' looks structs and the Qt files that turn colour names into colours.
want 1 app/scheduler/scheduler_view_model.hpp '  static constexpr Colour planted{0x30 / 255.0, 0xd1 / 255.0, 0x58 / 255.0, 1};'
want 1 app/scheduler/scheduler_view_model.hpp '  static constexpr Colour planted{1, 0.271, 0.227, 1};'
want 1 app/ui/qt/history/history_panels.cpp '    {"gray", "#8e8e93"},'
want 1 app/ui/qt/history/history_panels.cpp '    {"cyan", "#64d2ff"},'
want 1 app/ui/qt/shell/shell_model.cpp '  if (name == "indigo") return QStringLiteral("#5e5ce6");'
want 1 app/ui/qt/shell/shell_model.cpp '  if (name == "indigo") return QStringLiteral("#5856d6");'
want 0 app/ui/qt/shell/shell_model.cpp '  if (name == "indigo") return colourName(Looks::indigo);'
want 0 app/scheduler/scheduler_view_model.hpp '  static constexpr double planted{0x30 / 255.0, 0x31 / 255.0, 0x58 / 255.0};'
want 1 "$qml" '    Row { spacing: 8 }'
want 1 "$qml" '    Column { anchors.margins: 16; spacing: 4 }'
want 1 "$qml" '    Item { Layout.margins: 16 }'
want 1 "$qml" '    readonly property real padding: 16'
want 0 "$qml" '    Row { spacing: Theme.defaultSpacing; anchors.margins: Theme.defaultPadding }'
want 0 "$qml" '    Row { spacing: 80; padding: 160 }'
want 0 "$qml" '    Row { spacing: 6 } // spacing: 8'
want 0 "$qml" '    // color: "#ff453a"'
want 0 "$qml" '    property color planted: Qt.rgba(1, 0.5, 0.188, 1)'
want 0 "$qml" '    property color planted: Theme.red'
# The Theme writes the values once.
want 0 app/shell/theme.hpp '  static constexpr Rgba planted = hexColour(0xff453a);'
want 0 app/ui/qt/theme.hpp '  // planted {1, 0.231, 0.188}'
echo "platform-values_test: $cases cases pass"
