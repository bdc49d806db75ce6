#!/usr/bin/env bash
# Runs the real Claude Code command-line tool (@anthropic-ai/claude-code, pinned by the lock file
# in testing/claude/cli_check) with every command line the local engine builds, inside a network
# namespace of its own with nothing but loopback, so nothing ever leaves the machine. Its help
# must list every flag the engine passes, and each command line must get past the tool's
# argument parsing: without an account and without a network it then stops at sign-in, which is
# what this check expects to read.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() {
  echo "claude cli check: $*" >&2
  exit 1
}

command -v npm >/dev/null || fail "npm is not installed (scripts/setup-debian.sh installs it)"
command -v node >/dev/null || fail "node is not installed (scripts/setup-debian.sh installs it)"
# Without a namespace of its own the tool could reach the network; then it is not run at all,
# and the check ends with 77, which scripts/test.sh counts as skipped.
if ! unshare --net true 2>/dev/null; then
  echo "claude cli check: skipped, this machine cannot make a network namespace (unshare --net)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build_dir=${QUARNEL_BUILD_DIR:-build/dev}
if [[ ! -f "$build_dir/build.ninja" ]]; then
  [[ "$build_dir" == build/dev ]] || fail "$build_dir is not a configured build folder"
  cmake --preset dev >/dev/null || fail "could not configure the dev build"
fi
if ! cmake --build "$build_dir" --target quarnel-claude-invocations >"$work/build.log" 2>&1; then
  tail -n 40 "$work/build.log" >&2
  fail "could not build quarnel-claude-invocations"
fi

(cd testing/claude/cli_check && npm ci --no-audit --no-fund --prefer-offline --loglevel=error </dev/null) ||
  fail "npm ci in testing/claude/cli_check failed"
claude=$(realpath testing/claude/cli_check/node_modules/.bin/claude)

# An empty home: no account, no settings, no history of the person running the check.
export HOME="$work/home"
mkdir -p "$HOME"
offline() { timeout 120 unshare --net "$@"; }

"$build_dir/testing/claude/quarnel-claude-invocations" >"$work/invocations.jsonl"
offline "$claude" --help >"$work/help.txt" 2>&1 || fail "claude --help failed: $(tail -n 5 "$work/help.txt")"

# Every flag the engine passes, as the help lists it ("--flag " or "--flag," or "-p, --print").
node -e '
  const fs = require("fs");
  const flags = new Set();
  for (const line of fs.readFileSync(process.argv[1], "utf8").split("\n").filter(Boolean))
    for (const argument of JSON.parse(line).arguments) if (/^--?[A-Za-z]/.test(argument)) flags.add(argument);
  fs.writeFileSync(process.argv[2], [...flags].join("\n") + "\n");
' "$work/invocations.jsonl" "$work/flags.txt"
while read -r flag; do
  grep -Eq "(^|[ ,])${flag}([ ,=<]|$)" "$work/help.txt" || fail "claude --help does not list $flag"
done <"$work/flags.txt"
echo "claude cli check: --help lists all $(wc -l <"$work/flags.txt") flags the engine passes"

# Each command line, with its standard input, through the real argument parser.
count=$(wc -l <"$work/invocations.jsonl")
for ((i = 0; i < count; i++)); do
  node -e '
    const fs = require("fs");
    const line = JSON.parse(fs.readFileSync(process.argv[1], "utf8").split("\n")[Number(process.argv[2])]);
    fs.writeFileSync(process.argv[3], line.name);
    fs.writeFileSync(process.argv[4], line.arguments.join("\0") + "\0");
    fs.writeFileSync(process.argv[5], line.standardInput ?? "");
  ' "$work/invocations.jsonl" "$i" "$work/name" "$work/args" "$work/stdin"
  name=$(cat "$work/name")
  mapfile -d '' arguments <"$work/args"
  set +e
  offline "$claude" "${arguments[@]}" <"$work/stdin" >"$work/out.txt" 2>&1
  status=$?
  set -e
  # The tool's own parser reports a refused command line as "error: ..." (unknown option,
  # missing or invalid argument, too many arguments) and a value it drops as "Warning: Unknown".
  if grep -Eq '^(error:|Warning: Unknown)' "$work/out.txt"; then
    fail "the $name command line was refused: $(grep -E '^(error:|Warning: Unknown)' "$work/out.txt" | head -n 3)"
  fi
  grep -q "Not logged in" "$work/out.txt" ||
    fail "the $name command line did not reach sign-in (exit $status): $(tail -c 600 "$work/out.txt")"
  echo "claude cli check: the $name command line reached sign-in"
done
echo "claude cli check: passed"
