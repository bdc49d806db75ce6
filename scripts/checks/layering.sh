#!/usr/bin/env bash
# Checks that the code keeps to the layers its build declares. Every library's
# CMakeLists.txt (under base/, core/, app/ and mcp/) lists its sources and the libraries it
# links; a product file (not a *_test.cpp, not under a testing/ folder) may include
#   - its own library's headers and those of a library its library links directly,
#   - another module's headers, but never what lies under that module's internal/,
#   - nothing under testing/ and no GoogleTest: test rigs and stand-ins stay out of the product.
# A header belongs to the library that compiles its .cpp, else to its folder's library.
# Prints one line per violation (file, include, why) and exits 1 if there is any.
#
# `layering.sh [root]` checks the tree at root (default: this checkout).
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/../.." && pwd)"}
cd "$root"

areas=(base core app mcp)
mapfile -t cmake_files < <(find "${areas[@]}" -name CMakeLists.txt -not -path '*/testing/*' 2>/dev/null | sort)
mapfile -t product_files < <(find "${areas[@]}" \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) \
  -not -name '*_test.cpp' -not -path '*/testing/*' 2>/dev/null | sort)

# The build's declarations, one a line: T target folder | S target source | L target library.
declarations() {
  local file
  for file in "${cmake_files[@]}"; do
    awk -v dir="$(dirname "$file")" '
      { sub(/#.*/, "") }
      # Gathers one command from its name to its closing parenthesis.
      function flush(   n, words, i, target, kind) {
        gsub(/[()]/, " ", command)
        n = split(command, words, /[ \t\n]+/)
        i = 1; while (i <= n && words[i] == "") i++
        name = words[i++]; target = words[i++]
        if (name == "add_library" || name == "add_executable") {
          print "T\t" target "\t" dir
          for (; i <= n; i++)
            if (words[i] ~ /\.(cpp|hpp|h)$/) print "S\t" target "\t" dir "/" words[i]
        } else if (name == "target_sources") {
          for (; i <= n; i++)
            if (words[i] ~ /\.(cpp|hpp|h)$/) print "S\t" target "\t" dir "/" words[i]
        } else if (name == "target_link_libraries") {
          for (; i <= n; i++)
            if (words[i] != "" && words[i] !~ /^(PUBLIC|PRIVATE|INTERFACE)$/) print "L\t" target "\t" words[i]
        }
        command = ""; depth = 0; open = 0
      }
      {
        line = $0
        if (!open && line ~ /^[ \t]*(add_library|add_executable|target_sources|target_link_libraries)[ \t]*\(/) open = 1
        if (!open) next
        command = command " " line
        depth += gsub(/\(/, "(", line) - gsub(/\)/, ")", line)
        if (depth <= 0) flush()
      }
    ' "$file"
  done
}

# Every quoted include of every product file, and its includes of GoogleTest: file TAB path.
includes() {
  ((${#product_files[@]})) || return 0
  grep -H -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*("|<(gtest|gmock)/)' "${product_files[@]}" |
    sed -E 's/^([^:]+):[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]+)[">].*/\1\t\2/'
}

report=$(
  {
    declarations
    printf 'P\t%s\n' "${product_files[@]}"
    includes | sed 's/^/I\t/'
  } | awk -F'\t' '
    $1 == "T" { folder[$2] = $3; if (!($3 in first)) first[$3] = $2; next }
    $1 == "S" { if (!($3 in owner) || owner[$3] ~ /^quarnel-/) owner[$3] = $2; next }
    $1 == "L" { links[$2 SUBSEP $3] = 1; next }
    $1 == "P" { product[$2] = 1; next }
    function libraryOf(path,   source, dir) {
      if (path in owner) return owner[path]
      source = path; sub(/\.(hpp|h)$/, ".cpp", source)
      if (source in owner) return owner[source]
      dir = path
      while (sub(/\/[^\/]*$/, "", dir)) if (dir in first) return first[dir]
      return ""
    }
    function violation(file, path, why) { printf "%s: includes \"%s\": %s\n", file, path, why; bad = 1 }
    $1 == "I" {
      file = $2; path = $3
      if (path !~ /^(base|core|app|mcp|testing|gtest|gmock)\//) next
      if (path ~ /^(testing|gtest|gmock)\// || path ~ /\/testing\//) { violation(file, path, "test-only code in a product file"); next }
      mine = libraryOf(file)
      if (mine == "") { violation(file, path, "the file belongs to no library"); next }
      if (path ~ /\/internal\//) {
        module = path; sub(/\/internal\/.*/, "", module)
        if (folder[mine] != module) { violation(file, path, "another module'"'"'s internal/ (" mine " is in " folder[mine] ")"); next }
      }
      theirs = libraryOf(path)
      if (theirs == "") { violation(file, path, "no library holds this header"); next }
      if (theirs != mine && !((mine SUBSEP theirs) in links))
        violation(file, path, mine " does not link " theirs)
    }
    END { exit bad }
  '
) && status=0 || status=$?

if ((status != 0)); then
  printf '%s\n' "$report" | sed 's/^/layering: /'
  echo "layering: FAILED: a product file includes what its library may not see"
  exit 1
fi
echo "layering: ${#product_files[@]} product files keep to their libraries' declared links"
