#!/usr/bin/env bash
# Drives the stand-in Ollama runtime (testing/ollama, started as `ollama serve` on a free
# loopback port) with the official Ollama JavaScript client from the npm registry, pinned by
# the lock file in testing/ollama/js_client, so the stand-in keeps speaking what the real
# runtime speaks: the model list, a streamed pull, chats with a tool and as JSON, and the
# runtime's error for a model it does not hold.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() {
  echo "ollama client check: $*" >&2
  exit 1
}

command -v npm >/dev/null || fail "npm is not installed (scripts/setup-debian.sh installs it)"
command -v node >/dev/null || fail "node is not installed (scripts/setup-debian.sh installs it)"

work=$(mktemp -d)
server=""
cleanup() {
  rm -f "$work/lifeline"
  [[ -n "$server" ]] && wait "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

build_dir=${QUARNEL_BUILD_DIR:-build/dev}
if [[ ! -f "$build_dir/build.ninja" ]]; then
  [[ "$build_dir" == build/dev ]] || fail "$build_dir is not a configured build folder"
  cmake --preset dev >/dev/null || fail "could not configure the dev build"
fi
if ! cmake --build "$build_dir" --target quarnel_standin_ollama >"$work/build.log" 2>&1; then
  tail -n 40 "$work/build.log" >&2
  fail "could not build the stand-in Ollama runtime"
fi

(cd testing/ollama/js_client && npm ci --no-audit --no-fund --prefer-offline --loglevel=error </dev/null) ||
  fail "npm ci in testing/ollama/js_client failed"

port=$(node -e '
  const server = require("net").createServer().listen(0, "127.0.0.1", () => {
    console.log(server.address().port);
    server.close();
  });')
touch "$work/lifeline"
OLLAMA_HOST="127.0.0.1:$port" "$build_dir/testing/ollama/bin/ollama" serve --while-exists "$work/lifeline" \
  --model "qwen2.5vl:7b" >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 1 200); do
  node -e 'require("net").connect(Number(process.argv[1]), "127.0.0.1").on("connect", () => process.exit(0)).on("error", () => process.exit(1))' "$port" && break
  sleep 0.05
done

timeout 120 node testing/ollama/js_client/ollama_client_check.mjs "http://127.0.0.1:$port" "qwen2.5vl:7b" "llama3.2-vision:11b" </dev/null ||
  fail "the official client could not read the stand-in's answers (server log: $(tail -c 400 "$work/server.log"))"
echo "ollama client check: passed"
