#!/usr/bin/env bash
# Figures of the Qt layer's shape, to compare two trees with the same script: looks and texts
# written as literals in the product QML instead of bound, untyped rows, properties that all ring one
# shared `changed` signal, globals QML reaches for, and the size of the editor's adapter.
#
# `counts-qt.sh [root]` counts the tree at root (default: this checkout). Product QML is
# app/ui/qt/qml; what a literal look is, and which files are the theme primitives counted apart,
# is scripts/checks/lib/qml_literals.sh, the same definitions the literal check uses.
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
# shellcheck source=scripts/checks/lib/qml_literals.sh
source "$(cd "$(dirname "$0")" && pwd)/checks/lib/qml_literals.sh"
cd "$root"
primitives=$qml_theme_primitives
size_re=$qml_size_re
colour_re=$qml_colour_re

mapfile -t qml < <(find app/ui/qt/qml -name '*.qml' | sort)
product=()
theme=()
for file in "${qml[@]}"; do
  if [[ $(basename "$file") =~ $primitives ]]; then theme+=("$file"); else product+=("$file"); fi
done
occurrences() { # regex files...
  local re=$1
  shift
  (($# == 0)) && { echo 0; return; }
  cat "$@" | grep -oE "$re" | wc -l
}

echo "literal looks in product QML (${#product[@]} files, theme primitives apart):"
printf '  %6d literal font sizes\n' "$(occurrences "$size_re" "${product[@]}")"
printf '  %6d literal colours\n' "$(occurrences "$colour_re" "${product[@]}")"
printf '  %6d files with either\n' "$(grep -lE "$size_re|$colour_re" "${product[@]}" | wc -l)"
printf '  %6d font sizes bound to a name\n' "$(occurrences '(pixel|point)Size:[[:space:]]*[A-Za-z]' "${product[@]}")"
printf '  %6d literal font sizes and colours in the theme primitives\n' \
  "$(occurrences "$size_re|$colour_re" "${theme[@]}")"
printf '  %6d lines with a literal user-visible text (every QML file)\n' "$(qml_text_lines "${qml[@]}" | wc -l)"

# The adapters are in app/ui/qt and its feature folders; the tests, their fixtures, the shared
# internal helpers and the QML apart.
mapfile -t adapters < <(find app/ui/qt \( -path app/ui/qt/testing -o -path app/ui/qt/tests -o -path app/ui/qt/internal -o -path app/ui/qt/qml \) -prune \
  -o \( -name '*.cpp' -o -name '*.hpp' \) -print | sort)
echo "adapters (app/ui/qt and its folders, ${#adapters[@]} files, without testing/ and tests/):"
printf '  %6d QVariantMap uses\n' "$(occurrences '\bQVariantMap\b' "${adapters[@]}")"
printf '  %6d Q_PROPERTYs\n' "$(occurrences 'Q_PROPERTY\(' "${adapters[@]}")"
printf '  %6d Q_PROPERTYs notifying the shared `changed` signal\n' \
  "$(occurrences 'Q_PROPERTY\([^)]*NOTIFY changed\b' "${adapters[@]}")"

# The window's models: the names it publishes, on the root context (WindowModels::publish) and as
# the `WindowModels` singleton's properties. A file reads one as a global when it uses the bare
# name without declaring a property of that name itself; a handed-down model is not counted.
mapfile -t globals < <({
  grep -oE '^ *set\("[A-Za-z]+"' app/ui/qt/window_models.cpp | sed -E 's/.*"([A-Za-z]+)".*/\1/' || true
  if [[ -f app/ui/qt/window_models_object.hpp ]]; then
    grep -oE '^ *QUARNEL_WINDOW_MODEL\([^,]+, *[A-Za-z]+\)' app/ui/qt/window_models_object.hpp | sed -E 's/.*, *([A-Za-z]+)\)/\1/'
  fi
} | sort -u)
global_reads=0
global_files=0
for file in "${qml[@]}"; do
  in_file=0
  for name in "${globals[@]}"; do
    grep -qE "property[[:space:]]+[A-Za-z_.<>]+[[:space:]]+$name\b" "$file" && continue
    n=$(grep -oE "(^|[^.A-Za-z0-9_])$name(\.|[[:space:]]*[!=]==|\)|$)|typeof[[:space:]]+$name\b" "$file" | wc -l || true)
    in_file=$((in_file + n))
  done
  global_reads=$((global_reads + in_file))
  ((in_file > 0)) && global_files=$((global_files + 1))
done
published=$(grep -cE '^ *set\("[A-Za-z]+"' app/ui/qt/window_models.cpp || true)
echo "the window's models (${#globals[@]} names; $published still set on the root context):"
printf '  %6d reads of a model by its global name from QML files\n' "$global_reads"
printf '  %6d QML files reading one\n' "$global_files"
printf '  %6d reads of the WindowModels singleton, in %d files\n' "$(occurrences '\bWindowModels\.' "${qml[@]}")" \
  "$(grep -lE '\bWindowModels\.' "${qml[@]}" | wc -l)"

echo "the editor's adapter:"
for file in app/ui/qt/editor/editor_screen_model.hpp app/ui/qt/editor/editor_screen_model.cpp; do
  printf '  %6d lines of %s\n' "$(wc -l <"$file")" "$file"
done
