// The road of an agent request through the real programs, driven with the official MCP
// TypeScript SDK client: run_test through quarnel-mcp starts the real quarnel program, which
// takes the request and runs the test on the stand-in Android device; get_result shows it
// received, queued behind the run gate, running step by step and passed, with each step's
// before and after screenshots; the activity snapshot shows the request active, then not.
// Run it inside a home made by scripts/agent-home.sh (its environment is passed on as it is).
//   node agent_road.mjs <quarnel-mcp> <application data root> <project> <test> [--report <file>]
// Every status change it saw, with the milliseconds since run_test was sent, goes to the
// report file as JSON (the stage benchmark reads it).
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

const args = process.argv.slice(2);
const reportAt = args.indexOf("--report");
const reportFile = reportAt >= 0 ? args.splice(reportAt, 2)[1] : undefined;
const [serverPath, dataRoot, projectName, testName] = args;
if (!serverPath || !dataRoot || !projectName || !testName) {
  console.error("usage: node agent_road.mjs <quarnel-mcp> <data root> <project> <test> [--report <file>]");
  process.exit(2);
}

// The whole road must end well inside the check's budget; get_result's own wait stays shorter.
const deadline = Date.now() + 150_000;
const callOptions = { timeout: 60_000 };
const activityFile = path.join(dataRoot, "AgentMCP", "activity.json");
const resultFile = (requestId) => path.join(dataRoot, "AgentResults", `${requestId}.json`);

const readJson = (file) => {
  try {
    return JSON.parse(fs.readFileSync(file, "utf8"));
  } catch {
    return undefined;  // missing, or caught between the writer's rename and our read
  }
};
const envelopeOf = (result) => {
  const block = result.content[0].text;
  return JSON.parse(block.slice(block.indexOf("\n\n") + 2));
};
const stageOf = (envelope) => {
  const progress = envelope.progress;
  if (envelope.status === "running" && progress && progress.currentStep !== undefined)
    return `running ${progress.currentStep}/${progress.totalSteps}`;
  return envelope.status;
};

const client = new Client({ name: "quarnel-agent-road", version: "1.0.0" });
const transport = new StdioClientTransport({ command: serverPath, args: [], env: process.env, stderr: "inherit" });
await client.connect(transport);

const started = Date.now();
// What get_result told the agent, in order: each progress line and each snapshot's stage.
const told = [];
const tell = (what) => {
  if (told.length === 0 || told[told.length - 1].what !== what) told.push({ what, ms: Date.now() - started });
};
// The activity snapshot as the application rewrote it, and the result envelope's stages as
// they appear in its file (finer than get_result's half-second polls, for the timings),
// sampled while the request lives.
const activity = [];
const written = [];
let requestId;
let dispatchedMs;
const sample = setInterval(() => {
  if (!requestId) return;
  const snapshot = readJson(activityFile);
  if (snapshot) {
    const active = snapshot.active?.requestId === requestId;
    if (activity.length === 0 || activity[activity.length - 1] !== active) activity.push(active);
  }
  const current = readJson(resultFile(requestId));
  if (!current) return;
  const stage = stageOf(current);
  if (written.length === 0 || written[written.length - 1].stage !== stage) written.push({ stage, ms: Date.now() - started });
}, 10);

let envelope;
try {
  const dispatched = (await client.callTool(
    { name: "run_test", arguments: { projectName, testNames: [testName], targetPlatform: "android", buildFirst: false } },
    undefined, callOptions)).content[0].text;
  assert.ok(!dispatched.includes("LAUNCH FAILED"), dispatched);
  dispatchedMs = Date.now() - started;
  requestId = /requestId: +([0-9a-f-]{36})/.exec(dispatched)?.[1];
  assert.ok(requestId, `no request id in: ${dispatched}`);

  while (Date.now() < deadline) {
    const result = await client.callTool({ name: "get_result", arguments: { requestId, waitSeconds: 30 } }, undefined, {
      ...callOptions,
      onprogress: (update) => tell(update.message),
    });
    const text = result.content[0].text;
    if (text.startsWith("status: pending")) continue;
    envelope = envelopeOf(result);
    tell(stageOf(envelope));
    if (text.split("\n")[0].endsWith("(terminal)")) break;
  }
  assert.ok(envelope && envelope.terminal, `no terminal result within the time: ${JSON.stringify(envelope)}`);
  // The activity snapshot is rewritten when the request ends; give it its moment.
  while (activity[activity.length - 1] !== false && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
} finally {
  clearInterval(sample);
}

const stages = told.map((entry) => entry.what);
if (reportFile) fs.writeFileSync(reportFile, JSON.stringify({ requestId, dispatchedMs, told, written, envelope }, null, 2));
try {
  assert.equal(envelope.status, "passed", JSON.stringify(envelope, null, 2));
  // received → queued (behind the run gate) → running k/n → passed, as get_result told it.
  const index = (pattern) => stages.findIndex((stage) => pattern.test(stage));
  const received = index(/^received/);
  const queued = index(/^queued — Waiting for the run gate/);
  const running = stages.filter((stage) => /^running — step \d+\/\d+: /.test(stage));
  const passed = index(/^passed/);
  // The application acknowledges at once and queues soon after. Either view may miss a stage
  // shorter than its poll (get_result's, or the file's 10 ms samples, which a warm run's
  // acknowledgement can fall between): the acknowledgement shows in one of them, before the
  // queueing wherever both show.
  const writtenStages = written.map((entry) => entry.stage);
  const writtenReceived = writtenStages.indexOf("received");
  assert.ok((received >= 0 || writtenReceived >= 0) && (received < 0 || queued < 0 || received < queued) &&
              writtenReceived <= 0,
    `received before queued: ${stages.join(" | ")} (written: ${writtenStages.join(" | ")})`);
  assert.ok(queued < index(/^running — step/), `queued before running: ${stages.join(" | ")}`);
  assert.ok(running.length > 0 && index(/^running — step/) < passed, `running before passed: ${stages.join(" | ")}`);
  const total = Number(/\/(\d+):/.exec(running[0])[1]);
  for (const stage of running) assert.equal(Number(/\/(\d+):/.exec(stage)[1]), total);

  // The terminal envelope: each test's result, the summary and where the run's trace is.
  assert.equal(envelope.source, "run_test");
  assert.equal(envelope.tests.length, 1);
  const [test] = envelope.tests;
  assert.equal(test.testName, testName);
  assert.equal(test.status, "passed");
  assert.equal(test.steps.length, total);
  assert.ok(envelope.summary, "a summary");
  assert.ok(fs.statSync(test.trace.artifactsDir).isDirectory(), "the trace folder exists");

  // Each step's before and after screenshots.
  for (let step = 0; step < total; step += 1) {
    const traced = await client.callTool(
      { name: "get_result", arguments: { requestId, includeStepTrace: true, traceStepIndex: step } }, undefined, callOptions);
    const images = traced.content.filter((block) => block.type === "image");
    assert.equal(images.length, 2, `step ${step}: ${JSON.stringify(traced.content.filter((b) => b.type === "text"))}`);
    for (const image of images) assert.ok(image.data.length > 100);
  }

  // The request showed as active while it lived, then no more.
  assert.deepEqual(activity.slice(-2), [true, false], `activity: ${activity.join(", ")}`);
} catch (error) {
  console.error(`what get_result told: ${stages.join(" | ")}`);
  throw error;
} finally {
  await client.close();
}

const [test] = envelope.tests;
console.log(`${projectName} / ${testName}: ${envelope.status} (request ${requestId})`);
console.log(`  stages: ${told.map((entry) => `${entry.what} @${entry.ms}ms`).join("\n          ")}`);
for (const [i, step] of test.steps.entries()) console.log(`  step ${i + 1}: ${step.status}  ${step.title ?? step.description ?? ""}`);
console.log(`  summary: ${typeof envelope.summary === "string" ? envelope.summary : JSON.stringify(envelope.summary)}`);
const artifacts = fs.readdirSync(test.trace.artifactsDir);
const screenshots = artifacts.filter((name) => name.endsWith(".jpg") || name.endsWith(".png"));
console.log(`  screenshots: ${screenshots.length} (before and after each step) in ${test.trace.artifactsDir}`);
for (const video of artifacts.filter((name) => name.endsWith(".mp4"))) console.log(`  video: ${path.join(test.trace.artifactsDir, video)}`);
