#!/usr/bin/env bash
# Runs the secret-store tests against a real Secret Service: a private D-Bus session with
# GNOME Keyring's secrets component with a fresh, unlocked login keyring, torn down at the end.
# Plain ctest runs skip these cases when no Secret Service answers.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() {
  echo "secret-service check: $*" >&2
  exit 1
}

for tool in dbus-run-session gnome-keyring-daemon; do
  command -v "$tool" >/dev/null || bash scripts/setup-debian.sh >/dev/null || fail "could not install $tool"
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup-debian.sh installs it)"
done

build_dir=${QUARNEL_BUILD_DIR:-build/dev}
if [[ ! -f "$build_dir/build.ninja" ]]; then
  [[ "$build_dir" == build/dev ]] || fail "$build_dir is not a configured build folder"
  cmake --preset dev >/dev/null || fail "could not configure the dev build"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cmake --build "$build_dir" --target base_secret_store_test >"$work/build.log" 2>&1; then
  tail -n 40 "$work/build.log" >&2
  fail "could not build base_secret_store_test"
fi
test_program="$build_dir/base/base_secret_store_test"

# The keyring keeps its files under a throw-away home so the real user's keyring is never
# touched; the daemon ends with the private bus when the session's command returns.
cat >"$work/session.sh" <<'INNER'
set -euo pipefail
export HOME="$1/home" XDG_DATA_HOME="$1/home/data" XDG_RUNTIME_DIR="$1/runtime"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
mkdir -p "$XDG_DATA_HOME/keyrings"
# A non-empty password makes the daemon create the login keyring that default writes go to.
eval "$(printf 'quarnel-check' | gnome-keyring-daemon --unlock --components=secrets --daemonize)"
export GNOME_KEYRING_CONTROL
status=0
timeout 120 "$2" --gtest_brief=1 >"$1/test.log" 2>&1 || status=$?
if grep -q "SKIPPED" "$1/test.log"; then
  cat "$1/test.log" >&2
  echo "secret-service check: the Secret Service cases were skipped although a keyring runs" >&2
  exit 1
fi
cat "$1/test.log"
exit "$status"
INNER
timeout 180 dbus-run-session -- bash "$work/session.sh" "$work" "$test_program" || fail "the secret-store tests failed"
echo "secret-service check: passed"
