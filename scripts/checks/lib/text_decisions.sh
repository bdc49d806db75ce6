#!/usr/bin/env bash
# Sourced by the agent checks: a tap decided by the recognised text alone must have matched the
# target's whole label. Every "tap '<target>' resolved by fresh analysis: [OCRFilter] ... match:
# tile <n> ('<label>')" line of the program logs below a folder is compared: the label must be
# the target's quoted part (or the whole target) but for letter case and spacing.
#   text_decisions_assert <folder> <check name>
# Prints each offending line and returns 1 when there is one, 0 otherwise (also without logs).

text_decisions_assert() {
  local root=$1 check=$2
  command -v node >/dev/null || {
    echo "$check: node is needed to read the logs" >&2
    return 1
  }
  [[ -d "$root" ]] || return 0
  node - "$root" "$check" "$(dirname "${BASH_SOURCE[0]}")" <<'SCAN'
const fs = require("fs");
const path = require("path");
const [root, check, lib] = process.argv.slice(2);
const logs = require(path.resolve(lib, "files_below.js"))(root, (dir, name) => /^quarnel(\.\d+)?\.log$/.test(name));
// The quoted part of a target as the tap road takes it: typographic quotes made plain, the
// first single-quoted part not touching a letter or digit outside, else a double-quoted part.
const matchText = (target) => {
  const text = target.replace(/[\u2018\u2019]/g, "'").replace(/[\u201C\u201D]/g, '"');
  const single = /(?<![A-Za-z0-9])'(.+?)'(?![A-Za-z0-9])/.exec(text);
  if (single) return single[1];
  const double = /"([^"]+)"/.exec(text);
  return double ? double[1] : text;
};
const folded = (text) => text.toLowerCase().replace(/^[ \t\r\n]+|[ \t\r\n]+$/g, "").replace(/[ \t]+/g, " ");
const line = /tap '(.*)' resolved by fresh analysis: \[OCRFilter\] (?:Sub-tile )?[Ee]xact match: tile -?\d+ \('(.*)'\)/;
let checked = 0;
const offending = [];
for (const file of logs) {
  for (const entry of fs.readFileSync(file, "utf8").split("\n")) {
    const found = line.exec(entry);
    if (!found) continue;
    const [, target, label] = found;
    if ([...target].length >= 80) continue;  // the log cuts long targets
    ++checked;
    if (folded(label) !== folded(matchText(target))) offending.push(`${file}: ${entry.trim()}`);
  }
}
for (const entry of offending) console.error(`${check}: a tap passed on text alone with another label: ${entry}`);
if (offending.length === 0) console.log(`${check}: ${checked} text-only tap decision(s), each on the target's whole label`);
process.exit(offending.length ? 1 : 0);
SCAN
}
