// An agent's run_test on screens nobody drew for the example, with nobody signed in, driven
// with the official MCP TypeScript SDK client through the real quarnel-mcp and quarnel: a test
// that needs the AI service must fail at its first such step with a reason that says the
// service could not be asked and why. Run it inside a home made by scripts/agent-home.sh.
//   node agent_unseen.mjs <quarnel-mcp> <application data root> <project> <test needing AI> [reason pattern]
// The optional pattern is what the failure reason must also say (a regular expression).
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import assert from "node:assert/strict";

const [serverPath, dataRoot, projectName, testName, reasonPattern] = process.argv.slice(2);
if (!serverPath || !dataRoot || !projectName || !testName) {
  console.error("usage: node agent_unseen.mjs <quarnel-mcp> <data root> <project> <test needing AI>");
  process.exit(2);
}
const deadline = Date.now() + 150_000;
const callOptions = { timeout: 60_000 };
const envelopeOf = (result) => {
  const block = result.content[0].text;
  return JSON.parse(block.slice(block.indexOf("\n\n") + 2));
};

const client = new Client({ name: "quarnel-agent-unseen", version: "1.0.0" });
await client.connect(new StdioClientTransport({ command: serverPath, args: [], env: process.env, stderr: "inherit" }));
try {
  const dispatched = (await client.callTool(
    { name: "run_test", arguments: { projectName, testNames: [testName], targetPlatform: "android", buildFirst: false } },
    undefined, callOptions)).content[0].text;
  const requestId = /requestId: +([0-9a-f-]{36})/.exec(dispatched)?.[1];
  assert.ok(requestId, `no request id in: ${dispatched}`);
  let envelope;
  while (Date.now() < deadline) {
    const result = await client.callTool({ name: "get_result", arguments: { requestId, waitSeconds: 30 } }, undefined, callOptions);
    const text = result.content[0].text;
    if (text.startsWith("status: pending")) continue;
    envelope = envelopeOf(result);
    if (text.split("\n")[0].endsWith("(terminal)")) break;
  }
  assert.ok(envelope?.terminal, `no terminal result within the time: ${JSON.stringify(envelope)}`);
  const shown = JSON.stringify(envelope, null, 2);
  assert.equal(envelope.status, "failed", shown);
  const [test] = envelope.tests;
  const failed = test.steps.filter((step) => step.status === "failed");
  assert.equal(failed.length, 1, shown);
  assert.equal(failed[0], test.steps[0], `the first step that needs the AI service fails: ${shown}`);
  assert.match(failed[0].failureReason ?? "", /AI service could not be asked: nobody is signed in/, shown);
  if (reasonPattern) assert.match(failed[0].failureReason ?? "", new RegExp(reasonPattern), shown);
  // The test stops there: a later step is reported as not run, never as passed.
  for (const step of test.steps.slice(1)) assert.notEqual(step.status, "passed", shown);
  console.log(`${projectName} / ${testName}: ${envelope.status} (request ${requestId})`);
  console.log(`  step 1: ${failed[0].failureReason}`);
} finally {
  await client.close();
}
