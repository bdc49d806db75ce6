#!/usr/bin/env bash
# Installs the Debian packages Quarnel needs:
#   setup-debian.sh run    what building the programs and running the demo and the window need
#   setup-debian.sh test   all of that, and what the tests, checks, benchmarks and the picture
#                          detector's training need besides (the default)
# Idempotent: when everything is already there it changes nothing and asks no registry.
set -euo pipefail

purpose=${1:-test}
[[ "$purpose" == run || "$purpose" == test ]] || { echo "usage: setup-debian.sh [run | test]" >&2; exit 2; }

packages=(
  build-essential cmake ninja-build ccache pkg-config
  clang lld
  nlohmann-json3-dev libicu-dev libboost1.81-dev libfmt-dev
  libbenchmark-dev
  nodejs npm
)
if [[ "$purpose" == test ]]; then
  # The test programs, and the sanitizers' runtime their build links.
  packages+=(googletest libgtest-dev libgmock-dev libclang-rt-14-dev)
fi
# Each area lists the packages it adds in scripts/packages/<area>.txt, one a line; "#" starts
# a comment. A list's first line says what it is for: "# For: run" (the programs) or
# "# For: test" (only the tests and checks).
for list in "$(dirname "$0")"/packages/*.txt; do
  [[ -e "$list" ]] || continue
  read -r first <"$list"
  case "$first" in
    "# For: run") ;;
    "# For: test") [[ "$purpose" == test ]] || continue ;;
    *) echo "setup-debian.sh: $list does not begin with '# For: run' or '# For: test'" >&2; exit 2 ;;
  esac
  while read -r line; do
    line=${line%%#*}
    for package in $line; do packages+=("$package"); done
  done <"$list"
done

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

# The machine's own Node.js counts when it came without the Debian package.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for package in "${missing[@]}"; do
    [[ "$package" == nodejs || "$package" == npm ]] || filtered+=("$package")
  done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
