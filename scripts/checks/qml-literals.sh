#!/usr/bin/env bash
# Fails on a font size, colour or animation length written as a literal in the product QML (app/ui/qt/qml)
# instead of bound to its look: the Theme singleton's type scale, palette and motion, or the
# component's own looks from its view model. What counts as a literal is in
# lib/qml_literals.sh; the theme primitives listed there are the one allowed place.
# Fails likewise on a text the user reads written as a literal (`text: "Cancel"`, a title,
# placeholder or tooltip, qsTr("...")) instead of bound to its screen's texts; what counts is in
# lib/qml_texts.awk, and the few literals that pass are qml_allowed_texts in lib/qml_literals.sh.
#
# `still_literal` below held the files whose looks were not bound yet while they were being
# bound; every product file binds its looks now and the list is empty. It must never grow: a new
# file binds its looks from its first line, and a listed file that no longer has a literal fails
# the check until it is taken off.
#
# `qml-literals.sh [root]` checks the tree at root (default: this checkout).
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/../.." && pwd)"}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/checks/lib/qml_literals.sh
source "$here/lib/qml_literals.sh"
cd "$root"

still_literal=()

status=0
declare -A listed=()
for name in "${still_literal[@]}"; do listed[$name]=1; done
while IFS= read -r file; do
  name=$(basename "$file")
  [[ $name =~ $qml_theme_primitives ]] && continue
  found=$(qml_literal_lines "$file")
  if [[ -n ${listed[$name]:-} ]]; then
    if [[ -z $found ]]; then
      echo "qml-literals: $file binds all its looks now: take it off still_literal in $0" >&2
      status=1
    fi
    unset "listed[$name]"
    continue
  fi
  # The singleton is the Quarnel module's: without its import every binding to it reads
  # undefined and the look silently falls back to Qt's default.
  if grep -q '\bTheme\.' "$file" && ! grep -Eq '^import Quarnel[[:space:]]*$' "$file"; then
    echo "qml-literals: $file binds to Theme without 'import Quarnel'" >&2
    status=1
  fi
  if [[ -n $found ]]; then
    sed -E 's/^([^:]+:[0-9]+):[[:space:]]*/qml-literals: \1: literal look: /' <<<"$found" >&2
    status=1
  fi
  found=$(qml_secondary_lines "$file")
  if [[ -n $found ]]; then
    sed -E 's/^([^:]+:[0-9]+):[[:space:]]*/qml-literals: \1: literal secondary: /' <<<"$found" >&2
    status=1
    secondary=1
  fi
done < <(find app/ui/qt/qml -name '*.qml' | sort)
# Texts are looked for in every file, the theme primitives too: they draw no words of their own.
while IFS= read -r file; do
  found=$(qml_text_lines "$file")
  if [[ -n $found ]]; then
    sed -E 's/^([^:]+:[0-9]+):[[:space:]]*/qml-literals: \1: literal text: /' <<<"$found" >&2
    status=1
    texts=1
  fi
done < <(find app/ui/qt/qml -name '*.qml' | sort)
for name in "${!listed[@]}"; do
  echo "qml-literals: still_literal names $name, which is no longer a QML file: take it off the list" >&2
  status=1
done
if ((status != 0)); then
  echo "qml-literals: bind font sizes to Theme (app/ui/qt/theme.hpp) or the component's looks, colours and durations likewise" >&2
fi
if [[ -n ${secondary:-} ]]; then
  echo "qml-literals: a component's secondary colour is Theme.secondaryLabel (at an opacity: Theme.at(Theme.secondaryLabel, a))" >&2
fi
if [[ -n ${texts:-} ]]; then
  echo "qml-literals: a text belongs in its screen's Qt-free texts, read through the typed gadget of its view model" >&2
fi
exit "$status"
