#!/usr/bin/env bash
# Figures of the code's shape that a cleanup is measured by, to compare two trees with the
# same script: the composition root's size, the process-wide accessors, the engine header's
# reach and the idioms that guard callbacks arriving after their owner is gone.
#
# `counts.sh [root]` counts the tree at root (default: this checkout); product files only
# (no *_test.cpp, nothing under a testing/ folder).
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
cd "$root"

mapfile -t product < <(find app base core mcp \( -name '*.cpp' -o -name '*.hpp' \) -not -name '*_test.cpp' \
  -not -path '*/testing/*' | sort)
# Occurrences of an extended regular expression in the product files.
count() { cat "${product[@]}" | grep -cE "$1" || true; }

root_files=(app/ui/qt/quarnel_main.cpp app/ui/qt/application.cpp app/shell/desktop_root.hpp app/shell/desktop_root.cpp
  app/shell/application_services.hpp app/shell/application_services.cpp app/shell/engine_services.hpp
  app/shell/engine_services.cpp app/shell/internal/explore_root.hpp app/shell/internal/explore_root.cpp
  app/shell/scheduling_services.hpp app/shell/scheduling_services.cpp
  app/shell/instance_services.hpp app/shell/instance_services.cpp app/shell/platform_services.hpp
  app/shell/platform_services.cpp app/shell/account_services.hpp app/shell/account_services.cpp
  app/shell/project_services.hpp app/shell/project_services.cpp app/shell/preview_services.hpp
  app/shell/preview_services.cpp app/shell/agent_group.hpp app/shell/agent_group.cpp)
echo "composition root, lines per file:"
for file in "${root_files[@]}"; do [[ -f $file ]] && printf '  %6d %s\n' "$(wc -l <"$file")" "$file"; done
printf '  %6d total\n' "$(cat "${root_files[@]}" 2>/dev/null | wc -l)"

echo "process-wide accessors:"
printf '  %6d shared() declarations\n' "$(count 'static [^;(]*\bshared\(\);')"
printf '  %6d base::Installed slots\n' "$(count 'base::Installed<\w+> (slot|installed)\(')"
printf '  %6d installAccessor calls\n' "$(count 'installAccessor<[^>]+>\(')"
printf '  %6d process-wide setters (setStore, setServiceEndpoints, setShared)\n' \
  "$(count 'static [^;(]*\b(setStore|setServiceEndpoints|setShared)\(')"

header=app/automation/automation_command_center.hpp
echo "the engine's header:"
printf '  %6d lines of %s\n' "$(wc -l <"$header")" "$header"
printf '  %6d product files including it\n' \
  "$(grep -lF "#include \"$header\"" "${product[@]}" | wc -l)"
printf '  %6d libraries under app/automation/\n' \
  "$(cat $(find app/automation -name CMakeLists.txt -not -path '*/testing/*') | grep -cE '^\s*add_library\(\w+ (STATIC|SHARED|OBJECT)')"

echo "late-callback guards:"
printf '  %6d shared_ptr<bool> alive flags\n' "$(count 'shared_ptr<bool> \w+_ = std::make_shared<bool>\(true\)')"
printf '  %6d shared_ptr<int> lifetime tokens\n' "$(count 'shared_ptr<int> alive_ = std::make_shared<int>\(0\)')"
printf '  %6d shared_ptr<Owner*> self pointers\n' "$(count 'std::shared_ptr<[A-Z]\w*\*> \w+_;')"
printf '  %6d callback links\n' "$(count 'struct CallbackLink')"
printf '  %6d base::Lifetime owners\n' "$(count 'base::Lifetime \w+_;')"
