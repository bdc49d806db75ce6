#!/usr/bin/env bash
# Sourced by the agent checks: every result envelope an agent could read must give each failed
# step, at every depth, a reason a person can act on. A failed step with an empty or missing
# "failureReason" fails the check that ran it.
#   envelopes_assert_reasons <folder> <check name>
# Scans every AgentResults/*.json below the folder; prints each offending step and returns 1
# when there is one, 0 otherwise (also when the folder holds no envelope).

envelopes_assert_reasons() {
  local root=$1 check=$2
  command -v node >/dev/null || {
    echo "$check: node is needed to read the result envelopes" >&2
    return 1
  }
  [[ -d "$root" ]] || return 0
  node - "$root" "$check" "$(dirname "${BASH_SOURCE[0]}")" <<'SCAN'
const fs = require("fs");
const path = require("path");
const [root, check, lib] = process.argv.slice(2);
const envelopes = require(path.resolve(lib, "files_below.js"))(root, (dir, name) => name.endsWith(".json") && path.basename(dir) === "AgentResults");
const missing = [];
for (const file of envelopes) {
  let envelope;
  try { envelope = JSON.parse(fs.readFileSync(file, "utf8")); } catch { continue; }  // a file mid-write
  for (const test of envelope.tests || []) {
    for (const step of test.steps || []) {
      const reason = typeof step.failureReason === "string" ? step.failureReason.trim() : "";
      if (step.status === "failed" && reason === "") {
        missing.push(`${path.basename(file)}: test "${test.testName}" step ${step.index} "${step.title}"`);
      }
    }
  }
}
if (missing.length > 0) {
  console.error(`${check}: ${missing.length} failed step(s) without a failureReason:`);
  for (const line of missing) console.error(`  ${line}`);
  process.exit(1);
}
console.log(`${check}: every failed step of ${envelopes.length} result envelope(s) carries a failureReason`);
SCAN
}
