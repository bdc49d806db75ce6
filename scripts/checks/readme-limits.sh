#!/usr/bin/env bash
# The README's "What it does not do" section is a list a newcomer trusts: every program, script,
# file and setting it names in backticks must exist in this tree, so that a line outlives neither
# the thing it speaks of nor a rename. What it checks, by the shape of the name:
#   QUARNEL_…            a setting: the product, its scripts or its stand-ins must read it;
#   a path (has a "/", or ends in .sh .json .md .cpp .hpp .qml): the file or folder exists; a path
#                        under build/ is a build output, and its last part must be a program below;
#   quarnel, quarnel-…   a program: some CMakeLists.txt or .cmake file makes it (add_executable).
# Other names (a tool of the system, a key a person types) are not this tree's to check.
# Usage: readme-limits.sh [TREE]   (default: this checkout). Exits 1 naming each missing name.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
readme=$root/README.md
[[ -f "$readme" ]] || { echo "readme-limits: no README.md in $root" >&2; exit 1; }

section=$(awk '/^## What it does not do/ { on = 1; next } /^## / { on = 0 } on' "$readme")
if [[ -z "$section" ]]; then
  echo "readme-limits: README.md has no section \"What it does not do\"" >&2
  exit 1
fi

product_dirs=()
for dir in app base core mcp scripts testing tools bench; do
  [[ -d "$root/$dir" ]] && product_dirs+=("$root/$dir")
done

is_program() {
  grep -rqsE --include=CMakeLists.txt --include='*.cmake' "add_executable\\(\\s*$1(\\s|\\))" "$root"
}

missing=0
report() {
  echo "readme-limits: README.md's \"What it does not do\" names $1" >&2
  missing=1
}

while IFS= read -r name; do
  [[ -n "$name" ]] || continue
  case "$name" in
    QUARNEL_*)
      name=${name%%=*}
      grep -rqsF --exclude=README.md "$name" "${product_dirs[@]}" ||
        report "the setting \`$name\`, which nothing in the tree reads"
      ;;
    build/*)
      program=${name##*/}
      is_program "$program" || report "\`$name\`, a build output no CMake file makes"
      ;;
    */* | *.sh | *.json | *.md | *.cpp | *.hpp | *.qml)
      [[ -e "$root/$name" ]] || report "\`$name\`, which is not in the tree"
      ;;
    quarnel | quarnel-*)
      is_program "$name" || report "the program \`$name\`, which no CMake file makes"
      ;;
  esac
done < <(grep -o '`[^`]*`' <<<"$section" | tr -d '`' | sort -u)

exit "$missing"
