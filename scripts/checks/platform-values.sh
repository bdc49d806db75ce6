#!/usr/bin/env bash
# Fails where the product QML (app/ui/qt/qml) or a C++ looks file (every *looks*.hpp under app/,
# app/shell/components.hpp, the view models' headers whose looks structs give the screens'
# colours, and the Qt bridge's files that turn the looks' colour names into colours) writes one of the Theme's platform values as a number
# instead of its name: a system colour in the light appearance's value (the window is always
# dark), a system colour's dark value written out, or in QML the default spacing (8) or the
# default padding (16) as a literal. What counts is in lib/platform_values.awk. The Theme
# itself (app/shell/theme.hpp, app/ui/qt/theme.hpp) is where the values are written, and is not
# looked at.
#
# `platform-values.sh [root]` checks the tree at root (default: this checkout).
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/../.." && pwd)"}
here=$(cd "$(dirname "$0")" && pwd)
cd "$root"

files=()
while IFS= read -r file; do files+=("$file"); done < <(
  {
    find app/ui/qt/qml -name '*.qml'
    find app -name '*looks*.hpp'
    find app -name '*view_model.hpp'
    for file in app/shell/components.hpp app/ui/qt/history/history_panels.cpp app/ui/qt/shell/shell_model.cpp; do
      [[ -f $file ]] && echo "$file"
    done
  } | grep -vxE 'app/shell/theme\.hpp|app/ui/qt/theme\.hpp' | sort -u)

found=$(awk -f "$here/lib/platform_values.awk" "${files[@]}")
if [[ -n $found ]]; then
  sed -E 's/^/platform-values: /' <<<"$found" >&2
  echo "platform-values: name the platform's value by the Theme (app/shell/theme.hpp; QML Theme, app/ui/qt/theme.hpp)" >&2
  exit 1
fi
