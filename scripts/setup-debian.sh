#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking Quarnel needs.
# Idempotent: when everything is already there it changes nothing and asks no registry.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  clang libclang-rt-14-dev lld
  nlohmann-json3-dev libicu-dev libboost1.81-dev libfmt-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  nodejs npm
)
# Each area lists the packages it adds in scripts/packages/<area>.txt, one a line; "#" starts
# a comment.
for list in "$(dirname "$0")"/packages/*.txt; do
  [[ -e "$list" ]] || continue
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
