// Drives quarnel-mcp with the official MCP TypeScript SDK client over standard input and
// output: initialize, tools/list, and each tool's main path and error path. The desktop
// application is the stand-in of this folder, started by the server itself.
//   node sdk_client_check.mjs <quarnel-mcp> <quarnel-standin-app>
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { LATEST_PROTOCOL_VERSION, McpError } from "@modelcontextprotocol/sdk/types.js";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const [serverPath, standInPath] = process.argv.slice(2);
if (!serverPath || !standInPath) {
  console.error("usage: node sdk_client_check.mjs <quarnel-mcp> <quarnel-standin-app>");
  process.exit(2);
}

// Above get_result's longest wait (240 s), so a long poll never reads as a client timeout.
const callOptions = { timeout: 300_000 };
// A throw-away home per server, so the stand-in of one never consumes the other's requests.
const homes = [];
function environmentIn(extra) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "quarnel-sdk-"));
  homes.push(home);
  for (const dir of ["home", "data", "state", "config"]) fs.mkdirSync(path.join(home, dir));
  return {
    PATH: process.env.PATH,
    HOME: path.join(home, "home"),
    XDG_DATA_HOME: path.join(home, "data"),
    XDG_STATE_HOME: path.join(home, "state"),
    XDG_CONFIG_HOME: path.join(home, "config"),
    ...extra,
  };
}

// Every message the server sends, as the transport hands it to the client.
const received = [];
async function connect(env) {
  const client = new Client({ name: "quarnel-sdk-check", version: "1.0.0" });
  const transport = new StdioClientTransport({ command: serverPath, args: [], env, stderr: "ignore" });
  let handler;
  Object.defineProperty(transport, "onmessage", {
    get: () => handler,
    set: (next) => {
      handler = (message) => {
        received.push(message);
        next(message);
      };
    },
  });
  await client.connect(transport);
  return client;
}

const call = (client, name, args) => client.callTool({ name, arguments: args }, undefined, callOptions);
const text = (result, block = 0) => result.content[block].text;
const requestIdIn = (answer) => {
  const match = /requestId: +([0-9a-f-]{36})/.exec(answer);
  assert.ok(match, `no request id in: ${answer}`);
  return match[1];
};
async function expectProtocolError(promise, code, message) {
  await assert.rejects(promise, (error) => {
    assert.ok(error instanceof McpError, `not an McpError: ${error}`);
    assert.equal(error.code, code);
    if (message) assert.match(error.message, message);
    return true;
  });
}
async function terminal(client, requestId, status) {
  const result = await call(client, "get_result", { requestId, waitSeconds: 60 });
  assert.equal(text(result).split("\n")[0], `status: ${status} (terminal)`);
  return result;
}

let checks = 0;
async function check(name, body) {
  await body();
  checks += 1;
  console.log(`ok ${checks} - ${name}`);
}

const app = await connect(environmentIn({ QUARNEL_APP_PATH: standInPath }));
const quiet = await connect(environmentIn({ QUARNEL_MCP_SUPPRESS_LAUNCH: "1" }));
try {
  await check("initialize names the server", async () => {
    assert.deepEqual(app.getServerVersion(), { name: "quarnel-mcp", version: "0.2.0" });
    assert.deepEqual(app.getServerCapabilities(), { tools: { listChanged: false } });
    const answer = received.find((message) => message.result && message.result.protocolVersion);
    assert.equal(answer.result.protocolVersion, LATEST_PROTOCOL_VERSION);
  });

  await check("tools/list holds the twelve tools by name", async () => {
    const { tools } = await app.listTools();
    assert.deepEqual(tools.map((tool) => tool.name), [
      "cancel_run", "create_test", "delete_udi", "describe_project", "explore_flow", "extract_udi",
      "get_result", "get_status", "health", "list_interaction_types", "reset_world_map", "run_test",
    ]);
    for (const tool of tools) assert.equal(tool.inputSchema.type, "object");
  });

  await check("an unknown tool is a protocol error", async () => {
    await expectProtocolError(call(app, "Health", {}), -32602, /Unknown tool: Health/);
  });

  await check("health", async () => {
    const answer = text(await call(app, "health", { ignored: true }));
    assert.match(answer, /^quarnel-mcp is healthy\.\n  Quarnel\.app:      /);
    assert.ok(answer.includes(standInPath));
  });

  await check("list_interaction_types", async () => {
    assert.match(text(await call(app, "list_interaction_types", { type: "SCROLL" })), /^## scroll\n\n/);
    const full = text(await call(app, "list_interaction_types", { type: "swipe" }));
    assert.ok(full.includes("# Per-interaction guidance"));
  });

  await check("run_test and get_result with progress and step traces", async () => {
    const dispatched = text(await call(app, "run_test", { projectName: "Shop", runAll: true }));
    assert.ok(!dispatched.includes("LAUNCH FAILED"), dispatched);
    const requestId = requestIdIn(dispatched);
    const progress = [];
    const result = await app.callTool(
      { name: "get_result", arguments: { requestId, waitSeconds: 60, includeStepTrace: true } }, undefined,
      { ...callOptions, onprogress: (update) => progress.push(update) });
    assert.equal(text(result).split("\n")[0], "status: passed (terminal)");
    assert.equal(result.content.length, 4);
    assert.equal(result.content[2].type, "image");
    assert.equal(result.content[2].mimeType, "image/jpeg");
    for (const update of progress) assert.equal(typeof update.message, "string");
    const invalid = await call(app, "run_test", { projectName: "Shop", testNames: ["a"], runAll: true });
    assert.equal(invalid.isError, true);
    assert.equal(text(invalid), "error:invalid_arguments\n\nSpecify exactly one of testNames, suiteName, runAll:true. You sent: testNames, runAll.");
    await expectProtocolError(call(app, "run_test", undefined), -32602, /run_test requires arguments/);
  });

  await check("get_result refuses an id that is no UUID", async () => {
    const answer = await call(app, "get_result", { requestId: "../../etc/passwd" });
    assert.equal(answer.isError, true);
    assert.match(text(answer), /^error:invalid_request_id\n/);
    const unknown = await call(app, "get_result", { requestId: "00000000-0000-4000-8000-000000000000" });
    assert.match(text(unknown), /^error:unknown_request_id\n/);
  });

  await check("create_test", async () => {
    const interactions = [
      { type: "builtIn", parameters: { command: "terminateApplication" } },
      { type: "builtIn", parameters: { command: "openApplication" } },
      { type: "visualAssert", description: "Is the \"Home\" tab shown?" },
      { type: "builtIn", parameters: { command: "terminateApplication" } },
    ];
    const dispatched = text(await call(app, "create_test", {
      projectName: "Shop", testName: "Home", interactions, targetPlatform: "android",
      applicationId: "com.example.shop", buildFirst: false, autoRun: false,
    }));
    await terminal(app, requestIdIn(dispatched), "imported");
    const refused = await call(app, "create_test", { projectName: "Shop", testName: "Home", interactions: [] });
    assert.equal(refused.isError, true);
    assert.match(text(refused), /^VALIDATION FAILED\./);
  });

  await check("explore_flow", async () => {
    const dispatched = text(await call(app, "explore_flow", { projectName: "Shop", goal: "Open the profile tab", maxCreditSpend: 75 }));
    assert.ok(dispatched.includes("  Budget:      75 credits\n"));
    await terminal(app, requestIdIn(dispatched), "authored");
    const refused = await call(app, "explore_flow", { projectName: "Shop", goal: "short" });
    assert.match(text(refused), /^error:invalid_arguments\n\n'goal' is required/);
  });

  await check("extract_udi, delete_udi and reset_world_map", async () => {
    const extracted = text(await call(app, "extract_udi", { projectName: "Shop", testName: "Log in", fromStep: 0, toStep: 1, udiName: " Log in " }));
    await terminal(app, requestIdIn(extracted), "extracted");
    const range = await call(app, "extract_udi", { projectName: "Shop", testName: "Log in", fromStep: 2, toStep: 1, udiName: "x" });
    assert.match(text(range), /^error:invalid_arguments\n\nStep range must satisfy/);
    await terminal(app, requestIdIn(text(await call(app, "delete_udi", { udiName: "Log in" }))), "deleted");
    assert.equal(text(await call(app, "delete_udi", {})), "error:invalid_arguments\n\ndelete_udi requires udiName.");
    await terminal(app, requestIdIn(text(await call(app, "reset_world_map", { projectName: "Shop" }))), "deleted");
    assert.equal(text(await call(app, "reset_world_map", { projectName: " " })), "error:invalid_arguments\n\nreset_world_map requires projectName.");
  });

  await check("describe_project and get_status", async () => {
    const described = await call(app, "describe_project", { projectName: "shop" });
    assert.equal(described.isError, false);
    assert.match(text(described), /^Quarnel workspace context \(updated /);
    const unknown = await call(app, "describe_project", { projectName: "Nope" });
    assert.match(text(unknown), /^error:unknown_project\n/);
    const status = text(await call(app, "get_status", {}));
    assert.match(status, /^Quarnel status \(appRunning: true\)\.\n\n/);
  });

  await check("cancel_run settles a request the application has not picked up", async () => {
    const dispatched = text(await call(quiet, "run_test", { projectName: "Shop", suiteName: "Smoke" }));
    assert.ok(dispatched.includes("(LAUNCH FAILED — open Quarnel manually)"));
    const requestId = requestIdIn(dispatched);
    assert.match(text(await call(quiet, "cancel_run", { requestId: requestId.toUpperCase() })), /cancelled \(Quarnel had not picked it up yet\)/);
    await terminal(quiet, requestId, "cancelled");
    assert.match(text(await call(quiet, "cancel_run", { requestId: "nope" })), /^error:invalid_request_id\n/);
    await expectProtocolError(call(quiet, "cancel_run", undefined), -32602, /cancel_run requires arguments/);
  });

  await check("ping", async () => {
    assert.deepEqual(await app.ping(), {});
  });
} finally {
  await app.close();
  await quiet.close();
  for (const home of homes) {
    // The stand-in ends by itself when idle; stopping it by its id keeps the check's end prompt.
    const pidFile = path.join(home, "state", "quarnel-standin.pid");
    // The stop file ends any instance the server started that is still on its way up.
    fs.writeFileSync(path.join(home, "state", "quarnel-standin.stop"), "");
    if (fs.existsSync(pidFile)) {
      try {
        process.kill(Number(fs.readFileSync(pidFile, "utf8")), "SIGTERM");
      } catch {}
    }
    fs.rmSync(home, { recursive: true, force: true });
  }
}
console.log(`sdk client check: ${checks} checks passed`);
