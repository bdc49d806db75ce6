#!/usr/bin/env bash
# Checks that every diagnostic is built by the log itself: a product file's base::log call names
# its component as the argument after the tag, and its text neither opens with a level marker
# nor with a bracketed name of its own ("[Component] ..."), which the log would then write twice.
# The compiler already refuses a call without a component, or with an empty or bracketed one.
# Prints one line per offending call (file:line and the call's start) and exits 1 if any.
#
# `log-calls.sh [root]` checks the tree at root (default: this checkout).
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/../.." && pwd)"}
cd "$root"

mapfile -t files < <(find base core app mcp -type f \( -name '*.cpp' -o -name '*.hpp' \) \
  ! -name '*_test.cpp' ! -path '*/testing/*' 2>/dev/null | sort)
((${#files[@]})) || exit 0
perl -0777 -ne '
  my $text = $_;
  while ($text =~ /(?<![\w:])(?:base::)?log\(\s*(?:base::)?LogLevel::\w+\s*,\s*(?:base::)?LogTag::\w+\s*,\s*("[^"]*"|[^,]+?)\s*,\s*(std::string\(\s*)?"((?:\\u2139|\\u26A0|\\u274C|\\u2705|\\U0001F|\xe2\x84\xb9|\xe2\x9a\xa0|\xe2\x9d\x8c|\xe2\x9c\x85|\xf0\x9f)|\[[^\]"]*\] )/g) {
    my $line = 1 + (substr($text, 0, $-[0]) =~ tr/\n//);
    print "$ARGV:$line: the text names its own marker or component; the log adds them\n";
    $::bad = 1;
  }
  while ($text =~ /(?<![\w:])(?:base::)?log\(\s*(?:base::)?LogLevel::\w+\s*,\s*(?:base::)?LogTag::\w+\s*,\s*"((?:\\u2139|\\u26A0|\\u274C|\\u2705|\\U0001F|\xe2\x84\xb9|\xe2\x9a\xa0|\xe2\x9d\x8c|\xe2\x9c\x85|\xf0\x9f)|\[)/g) {
    my $line = 1 + (substr($text, 0, $-[0]) =~ tr/\n//);
    print "$ARGV:$line: a component name has no brackets and no marker\n";
    $::bad = 1;
  }
  END { exit($::bad ? 1 : 0) }
' "${files[@]}"
