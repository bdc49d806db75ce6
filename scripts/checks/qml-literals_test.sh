#!/usr/bin/env bash
# Tests the QML literal check: it passes on a copy of this tree's QML, fails on each kind of
# literal look (an animation's length among them), literal text and a stand-in for the secondary colour planted in a product file (naming the file and line), lets bound
# looks and texts, comparisons, markup, comments and the theme primitives' looks through, passes
# a text on its allowed list, and fails when its temporary list names a file that needs it no
# longer.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=scripts/checks/lib/qml_literals.sh
source "$root/scripts/checks/lib/qml_literals.sh"

fail() { echo "qml-literals_test: $*" >&2; exit 1; }

# copy_tree [folder]: a fresh copy of the QML and the check (default $work/tree).
copy_tree() {
  local tree=${1:-$work/tree}
  rm -rf "$tree"
  mkdir -p "$tree/scripts/checks/lib" "$tree/app/ui/qt"
  cp -R "$root/app/ui/qt/qml" "$tree/app/ui/qt/"
  cp "$root/scripts/checks/qml-literals.sh" "$tree/scripts/checks/"
  cp "$root/scripts/checks/lib/qml_literals.sh" "$root/scripts/checks/lib/qml_texts.awk" "$tree/scripts/checks/lib/"
}
check() { bash "${1:-$work/tree}/scripts/checks/qml-literals.sh" "${1:-$work/tree}" 2>&1; }

copy_tree
output=$(check) || fail "fails on this tree's QML:"$'\n'"$output"

# expect <status> <file> <lines> [kind]: plants the lines at the end of the file and checks the
# outcome; a failure must name the last planted line as a literal of that kind (default look).
# Each case runs on a copy of its own, as many at once as the machine has cores (each check
# reads the whole tree, about 2 s); expect_all waits for them and repeats a failed one's words.
cases=0
case_slots=${QUARNEL_JOBS:-$(nproc)}
expect() {
  while (($(jobs -rp | wc -l) >= case_slots)); do wait -n || true; done
  cases=$((cases + 1))
  (
    set +e
    (set -e; expect_one "$work/case-$cases" "$@")
    echo $? >"$work/case-$cases.status"
  ) >"$work/case-$cases.log" 2>&1 &
}
expect_one() {
  local tree=$1 want=$2 file=$3 line=$4 kind=${5:-look} output status lines
  copy_tree "$tree"
  printf '%s\n' "$line" >>"$tree/app/ui/qt/qml/$file"
  lines=$(wc -l <"$tree/app/ui/qt/qml/$file")
  output=$(check "$tree") && status=0 || status=$?
  ((status == want)) || fail "$file + '$line': exit $status, want $want"$'\n'"$output"
  if ((want == 1)); then
    grep -qF "qml-literals: app/ui/qt/qml/$file:$lines: literal $kind" <<<"$output" ||
      fail "$file + '$line': not reported at line $lines"$'\n'"$output"
  fi
  rm -rf "$tree"
}
expect_all() {
  wait
  local n failed=0
  for ((n = 1; n <= cases; n++)); do
    if [[ "$(cat "$work/case-$n.status" 2>/dev/null)" != 0 ]]; then
      cat "$work/case-$n.log" >&2
      failed=1
    fi
  done
  ((failed == 0)) || exit 1
}

for literal in 'font.pixelSize: 13' 'font.pointSize: 12.5' 'font.pixelSize: wide ? 15 : Theme.bodySize' \
  'font.pixelSize: wide ? Theme.bodySize : 11' 'color: "#98989f"' 'border.color: "#fff"' \
  'color: Qt.rgba(1, 1, 1, 0.6)' 'color: Qt.rgba(1, 0, 0, look.opacity)' 'color: "white"' \
  'tint: on ? "orange" : Theme.label' 'ctx.fillStyle = "black"' 'ctx.strokeStyle = "rgba(255,255,255,0.1)"' \
  'ctx.font = "11px sans-serif"' 'NumberAnimation { duration: 250 }' 'PauseAnimation { duration: 0 }' \
  'Behavior on x { NumberAnimation { duration: 0.5; easing.type: Easing.OutQuad } }' \
  'duration: dragging ? 180 : Theme.quickMs' 'duration: dragging ? Theme.quickMs : 550' \
  'Behavior on y { SpringAnimation { spring: 4; damping: Theme.tileSpring.damping } }' \
  'SpringAnimation { spring: Theme.tileSpring.spring; damping: 0.3 }' 'epsilon: 0.25'; do
  expect 1 history/RunHistoryView.qml "$literal"
done
for bound in 'font.pixelSize: Theme.bodySize' 'font.pixelSize: looks.titleSize + 2' 'color: Theme.at(Theme.label, 0.6)' \
  'color: Qt.rgba(look.accent.r, look.accent.g, look.accent.b, 0.2)' 'color: "transparent"' \
  'visible: row.tint === "green"' '// font.pixelSize: 13, color: "white"' 'duration: Theme.quickMs' \
  'NumberAnimation { duration: 2 * wiggle.leg }' 'duration: looks.promptMs / 2' '// duration: 250' \
  'SpringAnimation { spring: Theme.tileSpring.spring; damping: Theme.tileSpring.damping; epsilon: Theme.springPixelEpsilon }'; do
  expect 0 history/RunHistoryView.qml "$bound"
done
expect 0 components/GlassMaterial.qml 'color: Qt.rgba(1, 1, 1, 0.06)'  # a theme primitive

# A component's name for the secondary colour: only the Theme's grey passes, not white or the
# label at some opacity, nor another palette label.
for standIn in 'readonly property color secondary: Theme.at(Theme.label, 0.55)' \
  'property color secondary: Theme.tertiaryLabel' 'readonly property color secondary:Theme.at(Theme.label, 0.6)'; do
  expect 1 history/RunHistoryView.qml "$standIn" secondary
done
for bound in 'readonly property color secondary: Theme.secondaryLabel' \
  'property color secondary: Theme.secondaryLabel  // the system grey' \
  'property color secondaryColor: Theme.lightAccent' '// readonly property color secondary: Theme.tertiaryLabel'; do
  expect 0 history/RunHistoryView.qml "$bound"
done

# Texts: each kind of binding a person reads, a ternary going on in the next line, qsTr.
for literal in 'Text { text: "Cancel"; color: Theme.label }' 'placeholderText: "Enter suite name"' \
  'ToolTip.text: "Close"' 'title: busy ? "Saving..." : looks.save' 'label: qsTr("Name")' \
  'choices: [{ value: "video", label: "Video" }]' 'readonly property string help: "Delete this backup"' \
  $'description: host.isMac\n    ? looks.onMac\n    : "Runs only on macOS."' 'text: count + " incidents"' \
  'tip: "Run Now"'; do
  expect 1 history/RunHistoryView.qml "$literal" text
done
expect 1 components/GlassMaterial.qml 'text: "Glass"' text  # the primitives draw no words of their own
for bound in 'text: row.kind === "tap" ? looks.tap : looks.other' 'visible: "cancel" !== status.buttons' \
  'text: looks.prefix + "\u2022" + name' 'text: "<b>" + looks.name + "</b>"' 'objectName: "cancelButton"' \
  'textRole: "label"' 'text: String(index + 1)' $'source: wide\n    ? "Wide.qml" : "Narrow.qml"' \
  '// text: "Cancel"' 'text: (on ? "&#9745;" : "&#9744;") + looks.deleteTests'; do
  expect 0 history/RunHistoryView.qml "$bound"
done
expect_all

# A text on the allowed list passes.
copy_tree
sed -i 's/^qml_allowed_texts=()$/qml_allowed_texts=("iOS")/' "$work/tree/scripts/checks/lib/qml_literals.sh"
grep -qF 'qml_allowed_texts=("iOS")' "$work/tree/scripts/checks/lib/qml_literals.sh" ||
  fail "could not plant a text on the allowed list (is it still empty?)"
printf '%s\n' 'text: "iOS"' >>"$work/tree/app/ui/qt/qml/history/RunHistoryView.qml"
output=$(check) || fail "an allowed text fails:"$'\n'"$output"
# The singleton is read only through the Quarnel module's import; the theme primitives are not
# checked for looks at all, so the file planted in is a product one.
unimported=$(find "$root/app/ui/qt/qml" -name '*.qml' -print0 | sort -z |
  xargs -0 grep -LE '^import Quarnel[[:space:]]*$' | grep -vE "/${qml_theme_primitives#^}" | head -n 1 || true)
if [[ -n $unimported ]]; then
  copy_tree
  unimported=${unimported#"$root/app/ui/qt/qml/"}
  printf '%s\n' 'color: Theme.label' >>"$work/tree/app/ui/qt/qml/$unimported"
  output=$(check) && fail "a file binding to Theme without importing it passes"
  grep -qF "$unimported binds to Theme without 'import Quarnel'" <<<"$output" ||
    fail "the missing import is not named:"$'\n'"$output"
fi

# A file on the temporary list without a literal must come off it, and so must a name that is
# no longer a QML file. The list is empty once every file binds its looks, so the entries are
# planted in the copy.
copy_tree
sed -i 's/^still_literal=()$/still_literal=(StepRow.qml Gone.qml)/' "$work/tree/scripts/checks/qml-literals.sh"
grep -qF 'still_literal=(StepRow.qml Gone.qml)' "$work/tree/scripts/checks/qml-literals.sh" ||
  fail "could not plant entries on the list (is it still empty?)"
output=$(check) && fail "a listed file without literals passes"
grep -qF "StepRow.qml binds all its looks now" <<<"$output" || fail "stale list entry not named:"$'\n'"$output"
grep -qF "still_literal names Gone.qml, which is no longer a QML file" <<<"$output" ||
  fail "a listed name without a file not named:"$'\n'"$output"
