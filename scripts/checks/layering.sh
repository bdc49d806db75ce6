#!/usr/bin/env bash
# Checks that the code keeps to the layers its build declares. Every library's
# CMakeLists.txt (under base/, core/, app/ and mcp/) lists its sources and the libraries it
# links; a product file (not a *_test.cpp, not under a testing/ folder) may include
#   - its own library's headers and those of a library its library links directly,
#   - another module's headers, but never what lies under that module's internal/ (nor, inside
#     one library whose folder has sub-folders of its own, under another sub-folder's internal/),
#   - nothing under testing/ and no GoogleTest: test rigs and stand-ins stay out of the product.
# A header belongs to the library that compiles its .cpp, else to its folder's library.
# Every library links only libraries of its own folder group or of a group before it in the
# build order of ARCHITECTURE.md (`build_order` below); `mcp/` links only `base/` and `core/`.
# Linking an INTERFACE library that gathers others (quarnel_automation) counts as linking each
# library it gathers. The automation engine's libraries link in a line (`automation_line`
# below): each links only libraries before it, the roads of one rank never one another, and
# every compiled library under app/automation/ has its place in the line.
# A product header that more than ten files include includes none of OpenCV,
# nlohmann/json.hpp, Boost or Qt (each includer would compile them); a forward declaration,
# nlohmann/json_fwd.hpp or a header of its own for the few that need the library serve instead.
# Prints one line per violation (file, include, why) and exits 1 if there is any.
#
# `layering.sh [root]` checks the tree at root (default: this checkout).
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/../.." && pwd)"}
cd "$root"

areas=(base core app mcp)
# Folder groups in build order; a sub-folder belongs to the group of the folder above it.
build_order="base core app/model app/environment app/instances app/projects app/platform app/agent_device \
app/injection app/vision app/inference app/automation app/healing app/exploration app/capture app/history \
app/suites app/templates app/scheduler app/agent_bridge app/costs app/sync app/shell app/ui"
# Headers whose whole purpose is the library they include, so that every includer needs it:
# the decoded image is OpenCV's matrix; the JSON field readers and the MCP tools' argument
# readers are included from .cpp files only, each of which reads or writes JSON itself; the Qt
# bridge's text conversions are included only by the bridge's own .cpp files, all of them Qt;
# the looks' property line is included only by the Qt layer's looks gadgets, each a QObject
# that hands QML its colours as QColor.
heavy_by_purpose="app/vision/image.hpp core/json_fields.hpp mcp/internal/tool_support.hpp app/ui/qt/internal/qt_text.hpp
app/ui/qt/internal/look_property.hpp"
includer_limit=10
# The automation engine's libraries in their line, lowest first; the libraries of one rank are
# joined by commas.
automation_line="quarnel_automation_screen quarnel_automation_context \
quarnel_automation_tap,quarnel_automation_scroll,quarnel_automation_drag quarnel_automation_engine quarnel_automation_run"
# Links against the build order that are known and have yet to go, as "lower>higher" pairs.
order_exceptions=""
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
          if (name == "add_library") print "K\t" target
          if (name == "add_library" && words[i] == "INTERFACE") print "F\t" target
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

# Libraries linked against the build order: one line per link that reaches up or sideways.
order_report() {
  declarations | awk -F'\t' -v order="$build_order" -v known="$order_exceptions" '
    BEGIN {
      n = split(order, groups, /[ \t\\]+/); for (i = 1; i <= n; i++) if (groups[i] != "") rank[groups[i]] = i
      n = split(known, pairs, /[ \t]+/); for (i = 1; i <= n; i++) if (pairs[i] != "") exception[pairs[i]] = 1
    }
    function groupOf(dir,   d) {
      d = dir
      while (d != "") { if (d in rank) return d; if (!sub(/\/[^\/]*$/, "", d)) break }
      if (dir ~ /^mcp(\/|$)/) return "mcp"
      return ""
    }
    $1 == "T" { folder[$2] = $3; next }
    $1 == "K" { library[$2] = 1; next }
    $1 == "L" { from[++links] = $2; to[links] = $3; next }
    END {
      for (i = 1; i <= links; i++) {
        a = from[i]; b = to[i]
        if (!(a in library) || !(b in folder) || ((a ">" b) in exception)) continue
        ga = groupOf(folder[a]); gb = groupOf(folder[b])
        if (ga == "") { printf "%s: %s is in no folder of the build order\n", folder[a], a; bad = 1; continue }
        if (gb == "") { printf "%s: %s links %s, which is in no folder of the build order\n", folder[a], a, b; bad = 1; continue }
        if (ga == gb) continue
        if (ga == "mcp") { if (gb != "base" && gb != "core") { printf "%s: %s links %s: mcp/ links only base/ and core/\n", folder[a], a, b; bad = 1 } continue }
        if (gb == "mcp" || rank[gb] > rank[ga]) { printf "%s: %s links %s, which comes after it in the build order\n", folder[a], a, b; bad = 1 }
      }
      exit bad
    }'
}

# Widely included product headers that include a heavy library.
heavy_report() {
  {
    printf 'H\t%s\n' $heavy_by_purpose
    printf 'P\t%s\n' "${product_files[@]}"
    # Every file of the tree counts as an includer, tests and benchmarks too: each compiles it.
    # A tree without tests or benchmarks (a copy of the product folders) is searched as it is.
    local roots=() root
    for root in base core app mcp testing bench; do [[ -d "$root" ]] && roots+=("$root"); done
    find "${roots[@]}" \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) |
      xargs grep -H -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' |
      sed -E 's/^([^:]+):[[:space:]]*#[[:space:]]*include[[:space:]]*(["<])([^">]+)[">].*/\2\t\1\t\3/' |
      sed -E 's/^"/Q/; s/^</A/'
  } | awk -F'\t' -v limit="$includer_limit" '
    $1 == "H" { exempt[$2] = 1; next }
    $1 == "P" { if ($2 ~ /\.(hpp|h)$/) header[$2] = 1; next }
    $1 == "Q" { if (!(($2 SUBSEP $3) in seen)) { seen[$2 SUBSEP $3] = 1; includers[$3]++ } next }
    $1 == "A" { if ($3 ~ /^(opencv2\/|nlohmann\/json\.hpp$|boost\/|Qt[A-Za-z]*\/|Q[A-Z][A-Za-z]*$)/) heavy[$2] = heavy[$2] " " $3; next }
    END {
      for (h in header)
        if ((h in heavy) && includers[h] > limit && !(h in exempt)) {
          printf "%s: included by %d files, includes%s\n", h, includers[h], heavy[h]; bad = 1
        }
      exit bad
    }'
}

# The automation engine's libraries against their line: one line per link that reaches up or
# sideways, per library of the line that is not declared, and per compiled library under
# app/automation/ that has no place in it.
line_report() {
  declarations | awk -F'\t' -v line="$automation_line" '
    BEGIN {
      n = split(line, ranks, /[ \t\\]+/)
      for (i = 1; i <= n; i++) {
        if (ranks[i] == "") continue
        m = split(ranks[i], names, /,/)
        for (j = 1; j <= m; j++) rank[names[j]] = i
      }
    }
    $1 == "T" { folder[$2] = $3; next }
    $1 == "K" { library[$2] = 1; next }
    $1 == "F" { gathering[$2] = 1; next }
    $1 == "L" { from[++links] = $2; to[links] = $3; next }
    END {
      for (name in rank) if (!(name in library)) { printf "%s is in the automation line but no library\n", name; bad = 1 }
      for (name in library)
        if (folder[name] ~ /^app\/automation(\/|$)/ && !(name in gathering) && !(name in rank)) {
          printf "%s: %s is compiled under app/automation/ but has no place in the automation line\n", folder[name], name; bad = 1
        }
      for (i = 1; i <= links; i++) {
        a = from[i]; b = to[i]
        if (!(a in rank) || !(b in rank)) continue
        if (rank[b] >= rank[a]) {
          printf "%s: %s links %s, which is %s it in the automation line\n", folder[a], a, b, rank[b] == rank[a] ? "beside" : "after"
          bad = 1
        }
      }
      exit bad
    }'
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
    $1 == "F" { gathering[$2] = 1; next }
    $1 == "P" { product[$2] = 1; next }
    # What a library links through the INTERFACE libraries it links, to any depth.
    function expandGathered(   changed, key, pair, other, next2) {
      do {
        changed = 0
        for (key in links) {
          split(key, pair, SUBSEP)
          if (!(pair[2] in gathering)) continue
          for (other in links) {
            split(other, next2, SUBSEP)
            if (next2[1] == pair[2] && !((pair[1] SUBSEP next2[2]) in links)) { links[pair[1] SUBSEP next2[2]] = 1; changed = 1 }
          }
        }
      } while (changed)
    }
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
      if (!expanded) { expandGathered(); expanded = 1 }
      file = $2; path = $3
      if (path !~ /^(base|core|app|mcp|testing|gtest|gmock)\//) next
      if (path ~ /^(testing|gtest|gmock)\// || path ~ /\/testing\//) { violation(file, path, "test-only code in a product file"); next }
      mine = libraryOf(file)
      if (mine == "") { violation(file, path, "the file belongs to no library"); next }
      if (path ~ /\/internal\//) {
        # A folder'"'"'s internal/ serves its own library, and the files under that folder: a road of
        # a module (app/automation/tap/) keeps its internal/ from the module'"'"'s other roads.
        module = path; sub(/\/internal\/.*/, "", module)
        if (folder[mine] != module && index(file, module "/") != 1) {
          violation(file, path, "another module'"'"'s internal/ (" mine " is in " folder[mine] ")"); next
        }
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
order=$(order_report) && status=0 || status=$?
if ((status != 0)); then
  printf '%s\n' "$order" | sed 's/^/layering: /'
  echo "layering: FAILED: a library links one that comes after it in the build order"
  exit 1
fi
line=$(line_report) && status=0 || status=$?
if ((status != 0)); then
  printf '%s\n' "$line" | sed 's/^/layering: /'
  echo "layering: FAILED: an automation library links one beside or after it in the engine's line"
  exit 1
fi
heavy=$(heavy_report) && status=0 || status=$?
if ((status != 0)); then
  printf '%s\n' "$heavy" | sed 's/^/layering: /'
  echo "layering: FAILED: a widely included header makes every includer compile a heavy library"
  exit 1
fi
echo "layering: ${#product_files[@]} product files keep to their libraries' declared links; libraries link in build order; the engine's libraries link in their line; no widely included header pulls a heavy library"
