// Agent requests carried out by the real programs: the official MCP SDK client drives the
// built quarnel-mcp, whose launcher starts the real headless `quarnel`, which runs the request
// on the stand-in Android device (or answers from the stand-in simulator tools). Each scenario
// gets its own throw-away home, so the instances of one never see another's exchange folders.
//   node agent_scenarios.mjs <build folder> [scenario name filter]
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { randomUUID } from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

const [buildArgument, filter] = process.argv.slice(2);
if (!buildArgument) {
  console.error("usage: node agent_scenarios.mjs <build folder> [scenario name filter]");
  process.exit(2);
}
const build = path.resolve(buildArgument);
const programs = {
  server: path.join(build, "mcp/quarnel-mcp"),
  quarnel: path.join(build, "app/ui/qt/quarnel"),
  android: path.join(build, "testing/android/bin"),
  xcrun: path.join(build, "testing/xcrun/bin/xcrun"),
  gradlew: path.join(build, "testing/gradle/bin/gradlew"),
  java: path.join(build, "testing/gradle/bin/java"),
  backend: path.join(build, "testing/backend/quarnel-standin-backend"),
  signIn: path.join(build, "testing/backend/quarnel-standin-signin"),
};
const sourceRoot = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
for (const [name, program] of Object.entries(programs))
  assert.ok(fs.existsSync(program), `${name} is not built: ${program}`);

// Above get_result's longest wait, so a long poll never reads as a client timeout.
const callOptions = { timeout: 300_000 };
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `probe` until it answers something other than undefined; a generous limit only
// guards against a hang, it is not part of what is checked.
async function until(what, probe, seconds = 90) {
  const giveUp = Date.now() + seconds * 1000;
  let last;
  while (Date.now() < giveUp) {
    try {
      const value = await probe();
      if (value !== undefined) return value;
    } catch (error) {
      last = error;
    }
    await sleep(50);
  }
  throw new Error(`gave up waiting for ${what}${last ? `: ${last.message}` : ""}`);
}

const readJson = (file) => JSON.parse(fs.readFileSync(file, "utf8"));
const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

// One throw-away machine: a home with the stand-in Android SDK and simulator tools, the
// exchange folders, a projects root and a private name for the `quarnel` program, so that
// the launcher's process lookup of one world never finds another world's instance.
class World {
  constructor(name) {
    this.name = name;
    // Short: the instances' notification sockets live below it, and socket paths are short.
    this.root = fs.mkdtempSync(path.join(os.tmpdir(), "w"));
    // The home the agent road uses too (scripts/agent-home.sh): an Android-only user with the
    // stand-in SDK, the AVD of the example's rendered screens and the example project.
    const prepared = spawnSync("bash", ["-c", `source "$1" && agent_home_prepare "$2" "$3" && printf '%s\\0' \
        "$AGENT_HOME_AVD" "$AGENT_HOME_PROJECT" "$AGENT_HOME_TEST" "$AGENT_HOME_DATA" "\${AGENT_HOME_ENV[@]}"`,
    "_", path.join(sourceRoot, "scripts/agent-home.sh"), this.root, programs.android], { encoding: "utf8" });
    assert.equal(prepared.status, 0, `agent_home_prepare failed: ${prepared.stderr}`);
    const [avd, project, test, data, ...environment] = prepared.stdout.split("\0").slice(0, -1);
    Object.assign(this, { avd, exampleProject: project, exampleTest: test, support: data });
    this.env = { ...process.env };
    for (let i = 0; i < environment.length; i += 1) {
      if (environment[i] === "-u") delete this.env[environment[++i]];
      else this.env[environment[i].slice(0, environment[i].indexOf("="))] =
        environment[i].slice(environment[i].indexOf("=") + 1);
    }
    this.home = this.env.HOME;
    this.androidState = this.env.QUARNEL_ANDROID_STANDIN_DIR;
    // The stand-in simulator tools, for iOS requests.
    this.xcrunState = path.join(this.root, "xcrun");
    fs.mkdirSync(this.xcrunState);
    fs.writeFileSync(path.join(this.xcrunState, "simulators.json"), JSON.stringify({ devices: {} }));
    this.env.QUARNEL_XCRUN_PATH = programs.xcrun;
    this.env.QUARNEL_XCRUN_STANDIN_DIR = this.xcrunState;
    this.quarnel = path.join(this.root, "bin/quarnel");
    fs.mkdirSync(path.dirname(this.quarnel));
    fs.symlinkSync(programs.quarnel, this.quarnel);
    this.env.QUARNEL_APP_PATH = this.quarnel;
    this.clients = [];
    this.children = [];
  }

  // A project folder as the window stores it, with settings and no tests yet.
  project(name, settings) {
    const folder = path.join(this.projectsRoot, name);
    fs.mkdirSync(folder, { recursive: true });
    fs.writeFileSync(path.join(folder, "metadata.json"), JSON.stringify({
      id: randomUUID().toUpperCase(), name, path: pathToFileURL(`${folder}/`).href, tests: [],
    }));
    fs.writeFileSync(path.join(folder, "settings.json"), JSON.stringify(settings));
    return folder;
  }

  simulators(devices) { fs.writeFileSync(path.join(this.xcrunState, "simulators.json"), JSON.stringify({ devices })); }

  get projectsRoot() { return path.join(this.support, "Projects"); }
  get shop() { return path.join(this.projectsRoot, this.exampleProject); }
  envelopeFile(requestId) { return path.join(this.support, "AgentResults", `${requestId}.json`); }
  envelope(requestId) {
    const file = this.envelopeFile(requestId);
    return fs.existsSync(file) ? readJson(file) : undefined;
  }

  // Every failed step, at every depth, of every result envelope this world's requests left
  // must carry a reason a person can act on (the folder goes with the world, so it is read here).
  assertFailedStepsHaveReasons() {
    const folder = path.join(this.support, "AgentResults");
    const missing = [];
    const files = fs.existsSync(folder) ? fs.readdirSync(folder).filter((name) => name.endsWith(".json")) : [];
    for (const name of files) {
      let envelope;
      try {
        envelope = readJson(path.join(folder, name));
      } catch {
        continue;  // caught between the writer's rename and our read
      }
      for (const test of envelope.tests || []) {
        for (const step of test.steps || []) {
          const reason = typeof step.failureReason === "string" ? step.failureReason.trim() : "";
          if (step.status === "failed" && reason === "") missing.push(`${name}: test "${test.testName}" step ${step.index} "${step.title}"`);
        }
      }
    }
    assert.deepEqual(missing, [], `failed steps without a failureReason in ${files.length} result envelope(s)`);
    return files.length;
  }

  async connect() {
    const client = new Client({ name: "quarnel-agent-scenarios", version: "1.0.0" });
    const transport = new StdioClientTransport({ command: programs.server, args: [], env: this.env, stderr: "ignore" });
    await client.connect(transport);
    this.clients.push(client);
    return client;
  }

  // Starts `quarnel` as the user would, outside the server's launcher.
  // Its launch trace is collected in `child.trace`.
  startQuarnel(extra = {}) {
    const child = spawn(this.quarnel, [], {
      env: { ...this.env, QUARNEL_LAUNCH_TRACE: "1", ...extra }, stdio: ["ignore", "ignore", "pipe"],
    });
    child.trace = "";
    child.stderr.setEncoding("utf8");
    child.stderr.on("data", (chunk) => { child.trace += chunk; });
    this.children.push(child);
    return child;
  }

  // Every process that runs with this world's home: the servers, the `quarnel` instances
  // (whichever started them), the stand-in emulators and their stream feeders.
  processes() {
    const found = [];
    for (const entry of fs.readdirSync("/proc")) {
      if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
      let environment;
      try {
        environment = fs.readFileSync(`/proc/${entry}/environ`, "utf8");
      } catch {
        continue;
      }
      if (environment.split("\0").includes(`HOME=${this.home}`)) found.push(Number(entry));
    }
    return found;
  }

  // `quarnel` instances of this world.
  instancePids() {
    return this.processes().filter((pid) => {
      try {
        return fs.readlinkSync(`/proc/${pid}/exe`) === programs.quarnel;
      } catch {
        return false;
      }
    });
  }

  // Ends everything the world started, by process id: clients (and with them the servers),
  // `quarnel` instances, and the stand-in emulators and stream feeders the devices record.
  async end() {
    for (const client of this.clients) await client.close().catch(() => {});
    const ended = [];
    for (const pid of this.processes()) {
      try {
        process.kill(pid, "SIGKILL");
        ended.push(pid);
      } catch {}
    }
    // The folder goes once nothing writes into it any more.
    await until("the world's processes to end", () => (ended.some(alive) ? undefined : true), 10).catch(() => {});
    if (!this.keep) fs.rmSync(this.root, { recursive: true, force: true, maxRetries: 20, retryDelay: 50 });
  }
}

const call = (client, name, args) => client.callTool({ name, arguments: args }, undefined, callOptions);
const text = (result, block = 0) => result.content[block].text;
const requestIdIn = (answer) => {
  const match = /requestId: +([0-9a-f-]{36})/.exec(answer);
  assert.ok(match, `no request id in: ${answer}`);
  return match[1];
};

// Long-polls get_result until the request ends; the envelope file holds the exact fields.
async function terminal(world, client, requestId) {
  for (;;) {
    const result = await call(client, "get_result", { requestId, waitSeconds: 60 });
    if (/^status: \w+ \(terminal\)/.test(text(result))) return world.envelope(requestId);
  }
}

// Waits until the request's envelope satisfies `test`, returning it.
const envelopeWhere = (world, requestId, what, test, seconds) =>
  until(`${what} for ${requestId}`, () => {
    const envelope = world.envelope(requestId);
    return envelope && test(envelope) ? envelope : undefined;
  }, seconds);

// What reached the device as input, oldest first: taps as "tap", typed text as "text ...".
function inputLog(world) {
  const devices = path.join(world.androidState, "devices");
  const log = [];
  for (const entry of fs.readdirSync(devices).filter((name) => name.endsWith(".log")).sort()) {
    for (const line of fs.readFileSync(path.join(devices, entry), "utf8").split("\n").filter(Boolean)) {
      const argv = JSON.parse(line).argv;
      if (argv?.length === 4 && argv[0] === "input" && argv[1] === "tap") log.push("tap");
      if (argv?.length === 3 && argv[0] === "input" && argv[1] === "text") log.push(`text ${argv[2]}`);
    }
  }
  return log;
}

// The run reached the device: the first step (the launch scaffold's terminate) passed there.
const ranOnDevice = (envelope) => envelope.tests[0].steps[0].status === "passed";

// The tests stored in a project folder, by name, each with its steps' interaction types.
function storedTests(folder) {
  const tests = {};
  for (const entry of fs.existsSync(folder) ? fs.readdirSync(folder) : []) {
    if (!entry.startsWith("test_")) continue;
    // A folder still being written counts once its record is whole.
    let metadata;
    try {
      metadata = readJson(path.join(folder, entry, "metadata.json"));
    } catch {
      continue;
    }
    tests[metadata.name] = metadata;
  }
  return tests;
}

const tap = (description) => ({ type: "tap", description });
const typing = (description) => ({ type: "input", description });
const runTest = (name) => ({ type: "runTest", description: `Run '${name}'`, referencedTestName: name });
// create_test wants the launch scaffold around the steps (the import folds it into the
// test's own auto-launch).
const composed = (...steps) => [
  { type: "builtIn", description: "", parameters: { command: "terminateApplication" } },
  { type: "builtIn", description: "{{APP_NAME}}", parameters: { command: "openApplication" } },
  ...steps,
  { type: "builtIn", description: "", parameters: { command: "terminateApplication" } },
];
// The example project of the agent home and how an agent names its app.
const shop = { projectName: "Corner Shop", targetPlatform: "android", applicationId: "com.example.cornershop" };
const loginSteps = [tap("Email"), typing("ada"), tap("Log in")];
const fileIn = (answer) => /\n  File: +(.*)\n/.exec(answer)[1];

// The example project holds "Log in"; "Slow" holds the device for `seconds` first, so a
// request can be caught while it runs. create_test only composes tests that exist, and a
// dropped file meets the same rules, so "Slow" is stored in the project folder as the window
// stores an explored test (a copy of "Log in" behind a delay) before the application starts.
// Neither carries a launch scaffold, so they run without the AI's look at the launched app.
const newId = () => randomUUID().toUpperCase();
// Stores a test in the example project as the window stores one, its steps made by `steps`
// from a step of "Log in" (for the fields every stored step has), before the application starts.
function storeTest(world, name, index, steps) {
  const projectFile = path.join(world.shop, "metadata.json");
  const project = readJson(projectFile);
  const logIn = project.tests.find((test) => test.name === "Log in");
  const made = steps(logIn);
  const test = { ...logIn, id: newId(), index, name, runCount: 0, testDescription: "", toolboxItems: made };
  const folder = path.join(world.shop, `test_${test.id}`);
  fs.mkdirSync(folder);
  made.forEach((step, i) => fs.writeFileSync(path.join(folder, `toolboxItem_${i}.json`), JSON.stringify(step)));
  fs.writeFileSync(path.join(folder, "metadata.json"), JSON.stringify(test));
  project.tests.push(test);
  fs.writeFileSync(projectFile, JSON.stringify(project));
  return test;
}

async function seedTests(world, seconds = 10) {
  storeTest(world, "Slow", 1, (logIn) => [{
    ...logIn.toolboxItems[1], id: newId(), interactionType: "Delay", title: "DELAY",
    interaction: { aiSegmentationMode: "none", id: newId(), interactionType: "Delay", prompt: `${seconds} seconds`,
      seconds, title: "Delay" },
  }, ...logIn.toolboxItems.map((step) => ({ ...step, id: newId(), interaction: { ...step.interaction, id: newId() } }))]);
  const instance = world.startQuarnel();
  await until("the seeded tests to be stored", () => (storedTests(world.shop).Slow ? true : undefined));
  return instance;
}

// Imports a test without running it, through create_test.
async function importTest(world, client, testName, interactions) {
  const answer = text(await call(client, "create_test", {
    ...shop, testName, interactions, autoRun: false, buildFirst: false,
  }));
  const envelope = await terminal(world, client, requestIdIn(answer));
  assert.equal(envelope.status, "imported", JSON.stringify(envelope));
  return envelope;
}

const stepsOf = (test) => test.toolboxItems.map((step) => [step.interaction.interactionType, step.interaction.prompt]);

const scenarios = [];
const scenario = (name, body) => scenarios.push({ name, body });

scenario("blocked results name what the agent must fix", async (world) => {
  // This machine has no AVD at all.
  fs.rmSync(path.join(world.home, ".android/avd"), { recursive: true, force: true });
  const client = await world.connect();
  world.project("Shop", { activePlatform: "android", applicationId: "com.example.shop" });
  world.project("Phone", { activePlatform: "iOS", bundleIdentifier: "com.example.phone" });
  world.simulators({
    "com.apple.CoreSimulator.SimRuntime.iOS-17-2": [{
      udid: "6F1D2B0C-3A4E-4C5D-9E8F-0A1B2C3D4E5F", name: "iPhone 15", state: "Shutdown", isAvailable: true,
      apps: ["com.apple.mobilesafari"],
    }],
  });
  const cases = [
    {
      args: { projectName: "Nope", runAll: true },
      message: "No Quarnel project named 'Nope' was found. Check the exact name or create it first (create_test creates projects).",
      blocked: { code: "unknownProject", message: "Unknown project 'Nope'." },
    },
    {
      args: { projectName: "Shop", runAll: true, targetPlatform: "android" },
      message: "Quarnel could not provision a emulator for the run.",
      blocked: {
        code: "noDeviceConnected",
        message: "Quarnel tried to boot + connect a emulator itself and failed — either none exists on this machine " +
          "(create one in Xcode/Android Studio) or it failed to boot. Do NOT boot devices out-of-band; fix the " +
          "device list and call run_test again.",
      },
    },
    {
      args: { projectName: "Phone", runAll: true, targetPlatform: "iOS", buildFirst: false },
      message: "'com.example.phone' is not installed on any simulator on this machine.",
      blocked: { code: "appNotInstalled" },
    },
  ];
  for (const expected of cases) {
    const requestId = requestIdIn(text(await call(client, "run_test", expected.args)));
    const envelope = await terminal(world, client, requestId);
    assert.equal(envelope.status, "blocked", JSON.stringify(envelope));
    assert.equal(envelope.message, expected.message);
    assert.equal(envelope.blocked.code, expected.blocked.code);
    if (expected.blocked.message) assert.equal(envelope.blocked.message, expected.blocked.message);
    else assert.ok(envelope.blocked.message.length > 0);
  }
});

scenario("create_test stores the project, expands reuse steps and refuses an unknown run-test name", async (world) => {
  await seedTests(world);
  const client = await world.connect();
  // A reuse step becomes copies of the steps it names; the consumed file is archived.
  const answer = text(await call(client, "create_test", {
    ...shop, testName: "Log in again", interactions: composed(
      { type: "reuseSteps", description: "Email and name", referencedTestName: "Log in", fromStep: 0, toStep: 1 },
    ), autoRun: false, buildFirst: false,
  }));
  const imported = await terminal(world, client, requestIdIn(answer));
  assert.equal(imported.status, "imported", JSON.stringify(imported));
  assert.equal(imported.message,
    "Test imported into Quarnel (autoRun=false). The user runs it manually — or call run_test to run it now.");
  const file = fileIn(answer);
  assert.ok(!fs.existsSync(file));
  assert.ok(fs.existsSync(path.join(path.dirname(file), "processed", path.basename(file))));
  const again = storedTests(world.shop)["Log in again"];
  assert.ok(again, Object.keys(storedTests(world.shop)).join(", "));
  assert.deepEqual(stepsOf(again), [["Tap", "Email"], ["Input", "ada"]]);
  assert.equal(again.autoScaffold, true);

  // A run-test step naming no test of the project refuses the whole import.
  const broken = text(await call(client, "create_test", {
    ...shop, testName: "Sign up", interactions: composed(runTest("Register")), autoRun: false, buildFirst: false,
  }));
  const refused = await terminal(world, client, requestIdIn(broken));
  assert.equal(refused.status, "importFailed");
  assert.equal(refused.message, "runTest references test 'Register', which doesn't exist in this project. Author the " +
    "prerequisite test first (its own create_test), or copy the exact name from describe_project. Tests earlier in " +
    "the same import batch can be referenced too.");
  assert.ok(!("Sign up" in storedTests(world.shop)));
});

// create_test keeps its authoring rules; a file an older client (or a person) drops into the
// import folder, or the legacy one, is imported as written: concrete steps, with or without
// the launch bookends.
scenario("the import folders import concrete steps that create_test refuses", async (world) => {
  const client = await world.connect();
  const concrete = [tap("Tap 'Email'"), typing("ada"), { type: "scroll", description: "Scroll to 'Log in'" },
    { type: "drag", description: "Drag the handle", parameters: { mode: "auto", what: "handle" } }];
  const refused = await call(client, "create_test", {
    ...shop, testName: "Concrete", interactions: composed(...concrete), autoRun: false, buildFirst: false,
  });
  assert.equal(refused.isError, true);
  assert.match(text(refused), /^VALIDATION FAILED\./);
  assert.match(text(refused), /"code" : "compositionOnly"/);
  world.startQuarnel();
  const files = [
    { folder: "AgentImports", testName: "Bookended", interactions: composed(...concrete), scaffold: true },
    { folder: "CursorImports", testName: "Bare", interactions: concrete, scaffold: false },
  ];
  for (const file of files) {
    const requestId = randomUUID();
    const folder = path.join(world.support, file.folder);
    fs.mkdirSync(folder, { recursive: true });
    const record = {
      version: "1.0", ...shop, createdAt: new Date().toISOString().replace(/\.\d+Z$/, "Z"), autoRun: false,
      requestId, tests: [{ name: file.testName, index: 0, interactions: file.interactions }],
    };
    fs.writeFileSync(path.join(folder, ".drop.tmp"), JSON.stringify(record));
    fs.renameSync(path.join(folder, ".drop.tmp"), path.join(folder, `${file.testName}.quarnel.json`));
    const envelope = await terminal(world, client, requestId);
    assert.equal(envelope.status, "imported", JSON.stringify(envelope));
    const stored = await until(`'${file.testName}' to be stored`, () => storedTests(world.shop)[file.testName]);
    assert.deepEqual(stepsOf(stored).map(([type]) => type), ["Tap", "Input", "Scroll", "Drag"], file.folder);
    assert.equal(stored.autoScaffold, file.scaffold, file.folder);
    assert.ok(fs.existsSync(path.join(folder, "processed", `${file.testName}.quarnel.json`)));
  }
});

scenario("create_test with autoRun and buildFirst false imports, archives and runs the test", async (world) => {
  await seedTests(world);
  const client = await world.connect();
  const answer = text(await call(client, "create_test", {
    ...shop, testName: "Checkout", interactions: composed(runTest("Log in")), autoRun: true, buildFirst: false,
  }));
  const requestId = requestIdIn(answer);
  const statuses = [];
  const watch = setInterval(() => {
    const status = world.envelope(requestId)?.status;
    if (status && statuses.at(-1) !== status) statuses.push(status);
  }, 10);
  const envelope = await terminal(world, client, requestId).finally(() => clearInterval(watch));
  assert.deepEqual(statuses.slice(0, 2), ["received", "running"], statuses.join(", "));
  // The test ran on the device that the import made ready (its launch check asks the AI
  // service, which this machine lacks, so its outcome is not the point here).
  assert.deepEqual(envelope.tests.map((test) => test.testName), ["Checkout"], JSON.stringify(envelope));
  assert.equal(envelope.summary.testsRun, 1);
  assert.ok(ranOnDevice(envelope), JSON.stringify(envelope.tests[0].steps));
  // The run of a freshly imported test names the app it exercised, from the import's identity.
  assert.equal(envelope.appUnderTest?.bundleId, shop.applicationId, JSON.stringify(envelope));
  const file = fileIn(answer);
  assert.ok(!fs.existsSync(file));
  assert.ok(fs.existsSync(path.join(path.dirname(file), "processed", path.basename(file))));
  assert.ok(storedTests(world.shop).Checkout);
  // The program's own log is the record of the run, though the server discards its standard
  // error: the steps' starts and ends, the injected gestures.
  const log = fs.readFileSync(path.join(world.home, ".local/state/Quarnel/logs/quarnel.log"), "utf8");
  // A log line: its tag, the level's marker, the writer's component, then the text.
  assert.match(log, /\[info\] \[TestExecution\] \S+ \[StepExecution\] step \d+ .* started in test 'Checkout'/);
  assert.match(log, /\[info\] \[TestExecution\] \S+ \[StepExecution\] step \d+ .* ended /);
});

scenario("create_test with buildFirst builds the app before the run", async (world) => {
  const app = path.join(world.root, "ShopApp");
  fs.mkdirSync(app);
  fs.copyFileSync(programs.gradlew, path.join(app, "gradlew"));
  fs.writeFileSync(path.join(app, "gradle-standin.json"), JSON.stringify({ applicationId: shop.applicationId }));
  const jdk = path.join(world.root, "jdk");
  fs.mkdirSync(path.join(jdk, "bin"), { recursive: true });
  fs.copyFileSync(programs.java, path.join(jdk, "bin/java"));
  world.env.JAVA_HOME = jdk;
  await seedTests(world);
  const client = await world.connect();
  const answer = text(await call(client, "create_test", {
    ...shop, androidProjectPath: app, testName: "Checkout", interactions: composed(runTest("Log in")), autoRun: true,
    buildFirst: true,
  }));
  const requestId = requestIdIn(answer);
  const statuses = [];
  const watch = setInterval(() => {
    const envelope = world.envelope(requestId);
    const seen = envelope && `${envelope.status}: ${envelope.message}`;
    if (seen && statuses.at(-1) !== seen) statuses.push(seen);
  }, 10);
  const envelope = await terminal(world, client, requestId).finally(() => clearInterval(watch));
  const building = statuses.indexOf("building: Building the Android app…");
  const running = statuses.findIndex((seen) => seen.startsWith("running:"));
  assert.ok(building >= 0 && running > building, statuses.join("\n"));
  assert.ok(fs.existsSync(path.join(app, "app/build/outputs/apk/debug/app-debug.apk")));
  // The built test ran on the device (its launch check asks the AI service, which this
  // machine lacks, so its outcome is not the point here).
  assert.deepEqual(envelope.tests.map((test) => test.testName), ["Checkout"], JSON.stringify(envelope));
  assert.ok(ranOnDevice(envelope), JSON.stringify(envelope.tests[0].steps));
});

// A run-test step whose test is gone ends at once, with no inner step; its reason is all the
// agent has, so it names the test and what became of it.
scenario("a run-test step whose test is gone says which test and what became of it", async (world) => {
  const gone = newId();
  const runTestStep = (logIn, reference) => ({
    ...logIn.toolboxItems[1], id: newId(), interactionType: "RunTest", title: "RUN TEST",
    interaction: { aiSegmentationMode: "none", id: newId(), interactionType: "RunTest", prompt: "", title: "Run Test",
      arguments: {}, runCount: 1, ...reference },
  });
  storeTest(world, "Checkout", 1, (logIn) => [runTestStep(logIn, { referencedTestId: gone, referencedTestName: "Pay" })]);
  storeTest(world, "Sign up", 2, (logIn) => [runTestStep(logIn, { referencedTestName: "Register" })]);
  world.startQuarnel();
  const client = await world.connect();
  const reasons = {
    Checkout: `The test 'Pay' that this step runs no longer exists in this project: it was deleted (no test has the id ${gone} now). Pick the test again in the step, or create it anew.`,
    "Sign up": "The test 'Register' that this step runs is not in the project: no test of that name is linked to " +
      "the step (it may have been renamed or deleted). Pick the test again in the step; describe_project lists the " +
      "project's tests by name.",
  };
  for (const [testName, reason] of Object.entries(reasons)) {
    const requestId = requestIdIn(text(await call(client, "run_test", { projectName: shop.projectName, testNames: [testName] })));
    const envelope = await terminal(world, client, requestId);
    assert.equal(envelope.status, "failed", JSON.stringify(envelope));
    const [step] = envelope.tests[0].steps;
    assert.equal(step.status, "failed", JSON.stringify(step));
    assert.equal(step.failureReason, reason);
  }
});

// A machine without Android's tools: the requirements gate in front of the project screen never
// passes, so a run_test is answered at once with what the gate found, not after a minute.
scenario("a run_test on a machine without adb and the emulator is answered at once with the gate's finding", async (world) => {
  world.env.QUARNEL_ADB_PATH = path.join(world.root, "no-sdk/platform-tools/adb");
  world.env.QUARNEL_EMULATOR_PATH = path.join(world.root, "no-sdk/emulator/emulator");
  const client = await world.connect();
  const requestId = requestIdIn(text(await call(client, "run_test", { projectName: shop.projectName, runAll: true })));
  const envelope = await terminal(world, client, requestId);
  assert.equal(envelope.status, "blocked", JSON.stringify(envelope));
  assert.equal(envelope.blocked.code, "noDeviceConnected");
  assert.equal(envelope.blocked.message, "Install what the message names, then call run_test again.");
  assert.equal(envelope.message, "Quarnel's minimum-requirements gate has not passed on this machine, so no project " +
    `can open for the run. adb (the Android Debug Bridge) was not found; it was looked for at ${world.env.QUARNEL_ADB_PATH}. ` +
    "Debian's package adb provides it (sudo apt install adb), as do the Android SDK's Platform-Tools " +
    "(platform-tools/adb of the SDK in ~/Android/Sdk). The Android emulator was not found; it was looked for " +
    `at ${world.env.QUARNEL_EMULATOR_PATH}. The Android SDK's Emulator package provides it: Android Studio's SDK ` +
    "Manager installs it as emulator/emulator of the SDK in ~/Android/Sdk.");
  // At once: the request's own time to its answer, well inside the minute the run would wait.
  const asked = readJson(path.join(world.support, "AgentRunRequests/processed", `${requestId}.runrequest.json`)).createdAt;
  const waited = (Date.parse(envelope.updatedAt) - Date.parse(asked)) / 1000;
  assert.ok(waited < 30, `answered ${waited} s after the request`);
});

// The stand-in backend of a world whose program is signed in: the user pool with the demo
// account, the bootstrap documents (written into the world's resources, so the program starts
// configured for it) and the AI service answering from a script (none: refused with a 503).
// Restarted on its port and data folder, it keeps the account and the tokens it issued.
class StandinBackend {
  constructor(world) {
    this.world = world;
    this.data = path.join(world.root, "backend");
    this.scripts = 0;
  }

  async start(script) {
    // Every AI request as it arrives: milliseconds since the epoch and the prompt type.
    this.aiLog = path.join(this.world.root, "ai-requests.log");
    const args = ["--data", this.data, "--account", "demo@quarnel.test", "demo-pass-2026", "--ai-log", this.aiLog];
    if (this.port) args.push("--port", String(this.port));
    if (script) {
      const file = path.join(this.world.root, `inference-${++this.scripts}.json`);
      fs.writeFileSync(file, JSON.stringify(script));
      args.push("--inference-script", file);
    }
    this.child = spawn(programs.backend, args, { env: this.world.env, stdio: ["ignore", "pipe", "pipe"] });
    let out = "";
    this.child.stdout.setEncoding("utf8");
    this.child.stdout.on("data", (chunk) => { out += chunk; });
    this.child.stderr.setEncoding("utf8");
    this.child.stderr.on("data", (chunk) => { out += chunk; });
    const origin = await until("the stand-in backend to listen", () => {
      if (this.child.exitCode !== null) throw new Error(`the stand-in backend ended: ${out}`);
      return /^listening (\S+)$/m.exec(out)?.[1];
    }, 20);
    this.origin = origin;
    this.port = Number(new URL(origin).port);
    const resources = this.world.env.QUARNEL_RESOURCES_DIR;
    for (const environment of ["prod", "dev", "qa"]) {
      const answer = await fetch(`${origin}/.well-known/quarnel-config-${environment}.json`);
      assert.equal(answer.status, 200, `the stand-in backend served no ${environment} configuration`);
      fs.writeFileSync(path.join(resources, `bootstrap-${environment}.json`), await answer.text());
    }
    Object.assign(this.world.env, {
      QUARNEL_USER_POOL_ENDPOINT: `${origin}/`, QUARNEL_IDENTITY_POOL_ENDPOINT: `${origin}/`, QUARNEL_BOOTSTRAP_ORIGIN: origin,
    });
  }

  // The AI requests the backend received, oldest first: { at, promptType }.
  aiRequests() {
    if (!fs.existsSync(this.aiLog)) return [];
    return fs.readFileSync(this.aiLog, "utf8").split("\n").filter(Boolean).map((line) => {
      const [at, promptType] = line.split(" ");
      return { at: Number(at), promptType };
    });
  }

  async stop() {
    const ended = new Promise((resolve) => this.child.once("exit", resolve));
    if (this.child.exitCode === null) this.child.kill("SIGTERM");
    await ended;
  }

  // The demo account signed in and its tokens in the private keyring agent-scenarios.sh runs,
  // where the program keeps a sign-in: a program started afterwards, without a window, is
  // signed in.
  signIn() {
    assert.ok(process.env.QUARNEL_SCENARIO_KEYRING && process.env.DBUS_SESSION_BUS_ADDRESS,
      "this scenario needs the private keyring that scripts/checks/agent-scenarios.sh starts");
    this.world.env.DBUS_SESSION_BUS_ADDRESS = process.env.DBUS_SESSION_BUS_ADDRESS;
    const signed = spawnSync(programs.signIn, [this.origin, "demo@quarnel.test", "demo-pass-2026"],
      { env: this.world.env, encoding: "utf8" });
    assert.equal(signed.status, 0, `quarnel-standin-signin: ${signed.stderr}`);
  }
}

// The example's device showing one screen of drafts with two buttons labelled "Delete": which
// one is meant is the AI's choice.
function showTwoDeletes(world) {
  const file = path.join(world.androidState, `${world.avd}.scenario.json`);
  const device = readJson(file);
  const button = (id, y) => ({ id, text: "Delete", rect: [45, y, 450, 80], shape: "roundedRectangle",
    fill: [200, 40, 40], textColor: [255, 255, 255], fontSize: 29, bold: true });
  device.screens.drafts = { background: [255, 255, 255], elements: [
    { id: "d0", text: "Drafts", rect: [30, 80, 480, 70], fontSize: 36, bold: true, textColor: [0, 0, 0] },
    { id: "d1", text: "Weekly order", rect: [45, 220, 450, 50], fontSize: 26, textColor: [0, 0, 0] },
    button("d2", 290),
    { id: "d3", text: "Party supplies", rect: [45, 560, 450, 50], fontSize: 26, textColor: [0, 0, 0] },
    button("d4", 630),
  ] };
  device.start = "drafts";
  for (const app of Object.values(device.packages)) app.launch = "drafts";
  fs.writeFileSync(file, JSON.stringify(device));
}

// A stored test of one tap on "Delete", as the window stores one.
const storeDeleteTest = (world) => storeTest(world, "Delete", 1, (logIn) => [{
  ...logIn.toolboxItems[0], id: newId(),
  interaction: { ...logIn.toolboxItems[0].interaction, id: newId(), prompt: "Delete", memoryEnabled: false },
}]);

// run_test, then get_result until the run ends: the reason of the failed tap, checked against
// what get_result itself says.
async function tapReason(world, client, testName) {
  const requestId = requestIdIn(text(await call(client, "run_test", { projectName: shop.projectName, testNames: [testName] })));
  for (;;) {
    const result = await call(client, "get_result", { requestId, waitSeconds: 60 });
    if (!/^status: \w+ \(terminal\)/.test(text(result))) continue;
    const envelope = world.envelope(requestId);
    assert.equal(envelope.status, "failed", JSON.stringify(envelope));
    const [step] = envelope.tests[0].steps;
    assert.equal(step.status, "failed", JSON.stringify(step));
    // get_result's answer: the status line, then the envelope as JSON.
    const said = text(result);
    const answered = JSON.parse(said.slice(said.indexOf("{")));
    assert.equal(answered.tests[0].steps[0].failureReason, step.failureReason, `get_result says otherwise:\n${said}`);
    return step.failureReason;
  }
}

const twoDeletesFound = 'could not be resolved on the screen: 2 elements on the screen are labelled "Delete"';
const noConsensus = { agreementScore: 0, modelsResponding: 3, contributingModels: [], perModelResults: [] };

// With the AI service signed in and answering, a tap between two "Delete" buttons fails with
// what the service answered and what to do, never "without the AI service"; signed out, the
// same tap says it could not ask. The backend is restarted between runs with another script.
scenario("tap reasons say what the signed-in AI service answered, and that it was not asked only when it was not", async (world) => {
  showTwoDeletes(world);
  storeDeleteTest(world);
  const backend = new StandinBackend(world);
  const answers = [
    { name: "no consensus and no tile",
      script: { prompts: { touchTargetTriangulation: [{ result: noConsensus }],
        itemIdentification: [{ result: { description: "", tileIds: [] } }] } },
      says: ["The AI service was asked, and touch-target triangulation found no consensus (3 models responding); " +
        "tile identification chose no element.", "Describe the target more exactly"] },
    { name: "an error of the service",
      script: { prompts: { touchTargetTriangulation: [{ result: noConsensus }],
        itemIdentification: [{ status: 500, body: JSON.stringify({ message: "internal error" }) }] } },
      says: ["The AI service was asked, and touch-target triangulation found no consensus (3 models responding); " +
        "tile identification: ", "HTTP 500", "describe the target more exactly"] },
    { name: "refused (no script: the stand-in refuses the AI service)", script: undefined,
      says: ["The AI service was asked, and ", "refused", "HTTP 503", "describe the target more exactly"] },
  ];
  let client;
  for (const [i, answer] of answers.entries()) {
    if (i > 0) await backend.stop();
    await backend.start(answer.script);
    if (i === 0) {
      backend.signIn();
      client = await world.connect();
    }
    const reason = await tapReason(world, client, "Delete");
    for (const part of [twoDeletesFound, ...answer.says])
      assert.ok(reason.includes(part), `${answer.name}: the reason does not say "${part}": ${reason}`);
    assert.ok(!reason.includes("without the AI service"), `${answer.name}: ${reason}`);
    console.log(`  the AI service answered ${answer.name}: ${reason}`);
  }

  // Nobody signed in: the AI was not asked, and the reason says so.
  const signedOut = new World("signed-out");
  try {
    showTwoDeletes(signedOut);
    storeDeleteTest(signedOut);
    const reason = await tapReason(signedOut, await signedOut.connect(), "Delete");
    assert.ok(reason.includes('could not be resolved on the screen without the AI service: 2 elements on the screen ' +
      'are labelled "Delete"'), reason);
    assert.ok(reason.includes("nobody is signed in"), reason);
    console.log(`  nobody signed in: ${reason}`);
    signedOut.assertFailedStepsHaveReasons();
  } finally {
    await signedOut.end();
  }
});

// An explore_flow whose goal is cancelled while a step waits for the AI's verdict: the goal
// ends at that step, the device receives nothing more, and no further AI request is spent.
scenario("explore_flow cancelled mid-goal stops at its step and asks the AI service nothing more", async (world) => {
  const stepSeconds = 4;
  const backend = new StandinBackend(world);
  const credits = { credits: { used: 0.5, remaining: 99, creditToDollar: 0.01 } };
  await backend.start({ prompts: {
    goalDecomposition: [{ result: { testGoals: [{ name: "Sign in", goalStatement: "Sign in and reach the orders",
      rationale: "one flow" }] }, ...credits }],
    goalPlanner: [{ result: { waypoints: [] }, ...credits }],
    explorationPlanner: [{ result: { observation: "The login screen",
      nextAction: { actionName: "tap", params: { description: "Email" } }, expectedOutcome: "The field takes focus" },
    ...credits }],
    progressEvaluation: [{ result: { verdict: "advanced-keep-going", completionPercent: 20, reasoning: "closer" },
      delayMs: stepSeconds * 1000, ...credits }],
    visualCheck: [{ result: { boolValue: true }, ...credits }],
  } });
  backend.signIn();
  const client = await world.connect();
  const requestId = requestIdIn(text(await call(client, "explore_flow", {
    projectName: shop.projectName, targetPlatform: "android", goal: "Sign in with the demo account and reach the orders",
    maxCreditSpend: 100,
  })));
  await until("the goal's first step waiting for the AI's verdict",
    () => (backend.aiRequests().some((request) => request.promptType === "progressEvaluation") ? true : undefined), 180);
  const { cancelledAt, tapsAtCancel } = await cancelWhileRunning(world, client, requestId, 2 * stepSeconds);
  await sleep(3 * stepSeconds * 1000);
  const after = backend.aiRequests().filter((request) => request.at > cancelledAt);
  assert.deepEqual(after, [], "AI requests after cancel_run");
  assert.deepEqual(inputLog(world).slice(tapsAtCancel), [], "gestures after cancel_run");
});

const onSlowStep = (envelope) => envelope.status === "running" && envelope.progress !== undefined;

scenario("cancel_run while queued and while running", async (world) => {
  await seedTests(world, 10);
  const client = await world.connect();
  const first = requestIdIn(text(await call(client, "run_test", { projectName: shop.projectName, testNames: ["Slow"] })));
  await envelopeWhere(world, first, "the first run on its slow step", onSlowStep);
  const second = requestIdIn(text(await call(client, "run_test", { projectName: shop.projectName, testNames: ["Slow"] })));
  await envelopeWhere(world, second, "the second run queued", (envelope) => envelope.status === "queued");
  assert.match(text(await call(client, "cancel_run", { requestId: second })), /^Cancellation requested for /);
  const queued = await terminal(world, client, second);
  assert.equal(queued.status, "cancelled");
  assert.equal(queued.message, "Cancelled by cancel_run while queued.");
  assert.match(text(await call(client, "cancel_run", { requestId: first })), /^Cancellation requested for /);
  // Cancellation is cooperative: the result lands once the executing run has returned.
  const running = await terminal(world, client, first);
  assert.equal(running.status, "cancelled");
  assert.equal(running.message, "Cancelled by cancel_run during execution.");
  // A finished run and an id nobody issued get the truth, not a cancellation that never lands.
  assert.match(text(await call(client, "cancel_run", { requestId: first })),
    /^Run request \S+ already finished with status "cancelled"; there is nothing to cancel\./);
  const stranger = await call(client, "cancel_run", { requestId: "0badc0de-0000-4000-8000-000000000000" });
  assert.equal(stranger.isError, true);
  assert.match(text(stranger), /^error:unknown_request_id\n\nNo request or result for requestId 0badc0de-/);
});

// A step of "Log in" as the window stores it, with fresh ids; "Delay" steps hold the device.
const copyStep = (step) => ({ ...step, id: newId(), interaction: { ...step.interaction, id: newId() } });
const delayStep = (logIn, seconds) => ({
  ...logIn.toolboxItems[1], id: newId(), interactionType: "Delay", title: "DELAY",
  interaction: { aiSegmentationMode: "none", id: newId(), interactionType: "Delay", prompt: `${seconds} seconds`,
    seconds, title: "Delay" },
});
const statusOf = async (client) => {
  const said = text(await call(client, "get_status", {}));
  return JSON.parse(said.slice(said.indexOf("\n\n{") + 2));
};

// cancel_run of an executing request, answered "cancelled" by get_result within `seconds`;
// answers when it was asked and how many gestures the device had received by then.
async function cancelWhileRunning(world, client, requestId, seconds) {
  assert.match(text(await call(client, "cancel_run", { requestId })), /^Cancellation requested for /);
  const cancelledAt = Date.now();
  const tapsAtCancel = inputLog(world).length;
  const envelope = await terminal(world, client, requestId);
  const answeredIn = (Date.now() - cancelledAt) / 1000;
  assert.equal(envelope.status, "cancelled", JSON.stringify(envelope));
  assert.equal(envelope.message, "Cancelled by cancel_run during execution.");
  assert.ok(answeredIn < seconds, `answered ${answeredIn} s after cancel_run, not within ${seconds} s`);
  return { cancelledAt, tapsAtCancel };
}

// A test of several slow steps, cancelled while its second runs: get_status names the request
// holding the run gate and the emulator it runs on; after cancel_run the device receives no
// gesture, and get_result answers "cancelled" within one step's time, not the test's.
scenario("cancel_run stops a running test at its step and get_status names who drives which device", async (world) => {
  const stepSeconds = 8;
  storeTest(world, "Steps", 1, (logIn) => [copyStep(logIn.toolboxItems[0]), delayStep(logIn, stepSeconds),
    copyStep(logIn.toolboxItems[2]), delayStep(logIn, stepSeconds), copyStep(logIn.toolboxItems[0])]);
  world.startQuarnel();
  await until("the stored test", () => (storedTests(world.shop).Steps ? true : undefined));
  const client = await world.connect();
  const requestId = requestIdIn(text(await call(client, "run_test", { projectName: shop.projectName, testNames: ["Steps"] })));
  await until("the first step's tap on the device", () => (inputLog(world).length === 1 ? true : undefined), 120);
  await envelopeWhere(world, requestId, "the run on its second step, a delay", (envelope) => envelope.status === "running" &&
    /delay|seconds/i.test(envelope.progress?.lastStepTitle ?? ""));

  const status = await statusOf(client);
  assert.equal(status.appRunning, true);
  assert.equal(status.activity.active?.requestId, requestId, JSON.stringify(status));
  assert.equal(status.activity.active.kind, "run");
  assert.equal(status.activity.schedulerBusy, true, "the agent's run holds the run gate");
  assert.deepEqual(status.activity.device, { connected: true, name: world.avd, platform: "android" });

  const { tapsAtCancel } = await cancelWhileRunning(world, client, requestId, stepSeconds);
  // Past the time the rest of the test would have taken: nothing more reached the device.
  await sleep((2 * stepSeconds + 2) * 1000);
  assert.deepEqual(inputLog(world).slice(tapsAtCancel), [], "gestures after cancel_run");
  assert.equal(tapsAtCancel, 1);
  const after = await statusOf(client);
  assert.equal(after.activity.active, undefined, JSON.stringify(after));
  assert.equal(after.activity.schedulerBusy, false);
});

// A scheduled run (a trigger file, no agent request): get_status says the scheduler holds the
// run gate while it runs, and that it is free again once it ended. describe_project carries the
// application's version (asked for the workspace alone: signed out, the context lists no project).
scenario("get_status shows a scheduled run holding the gate and describe_project the application version", async (world) => {
  await seedTests(world, 6);
  const client = await world.connect();
  const version = /project\(Quarnel VERSION ([0-9.]+)/.exec(fs.readFileSync(path.join(sourceRoot, "CMakeLists.txt"), "utf8"))[1];
  // The context is published a moment after the program has started.
  const described = await until("the published workspace context", async () => {
    const answer = text(await call(client, "describe_project", {}));
    return answer.startsWith("error:") ? undefined : answer;
  });
  assert.equal(JSON.parse(described.slice(described.indexOf("\n\n{") + 2)).appVersion, version, described);

  // An agent's run first opens the project in the program, as the tester would have it open.
  const opened = requestIdIn(text(await call(client, "run_test", { projectName: shop.projectName, testNames: ["Log in"] })));
  assert.equal((await terminal(world, client, opened)).status, "passed");
  const triggers = path.join(world.support, "Triggers");
  fs.mkdirSync(triggers, { recursive: true });
  fs.writeFileSync(path.join(triggers, ".slow.tmp"), JSON.stringify({
    projectName: shop.projectName, buildFirst: false, run: { type: "testsByName", testNames: ["Slow"] },
  }));
  fs.renameSync(path.join(triggers, ".slow.tmp"), path.join(triggers, "slow.trigger.json"));
  const busy = await until("get_status to show the scheduled run", async () => {
    const status = await statusOf(client);
    return status.activity?.schedulerBusy ? status : undefined;
  }, 120);
  assert.equal(busy.activity.active, undefined, "no agent request runs");
  await until("the scheduled run to end", async () => ((await statusOf(client)).activity.schedulerBusy ? undefined : true), 120);
  // What held the gate was the trigger's run of "Slow" (the program's own log of its steps).
  const log = fs.readFileSync(path.join(world.home, ".local/state/Quarnel/logs/quarnel.log"), "utf8");
  assert.match(log, /\[TestExecution\] \S+ \[StepExecution\] step 0 'Delay' .* started in test 'Slow'/);
});

scenario("a run cut short by a killed application ends as an error after the restart", async (world) => {
  const first = await seedTests(world, 60);
  const client = await world.connect();
  const requestId = requestIdIn(text(await call(client, "run_test", { projectName: shop.projectName, testNames: ["Slow"] })));
  await envelopeWhere(world, requestId, "the run on its slow step", onSlowStep);
  first.kill("SIGKILL");
  await until("the killed instance to end", () => (first.exitCode !== null || first.signalCode ? true : undefined));
  world.startQuarnel();
  const envelope = await envelopeWhere(world, requestId, "the restart error", (found) => found.status === "error");
  assert.equal(envelope.message, "Quarnel restarted while this run was in progress. Re-run with run_test.");
  assert.equal(envelope.progress, undefined);
  assert.equal(envelope.projectName, shop.projectName);
});

scenario("a second instance leaves the leader's requests alone", async (world) => {
  const leader = await seedTests(world, 20);
  // The leader is the running instance only once it has started: a request sent while it still
  // starts finds no instance yet, and the server's launch of one would be a third.
  await until("the leader to finish its start", () => (leader.trace.includes("[Launch] running") ? true : undefined));
  const client = await world.connect();
  const first = requestIdIn(text(await call(client, "run_test", { projectName: shop.projectName, testNames: ["Slow"] })));
  await envelopeWhere(world, first, "the run on its slow step", onSlowStep);
  // A second instance, as the running one starts it beside itself; "running" follows the
  // start of its agent services, start-up recovery included.
  const second = world.startQuarnel({ QUARNEL_AUTHORIZED_BY_PRIMARY_PID: String(leader.pid) });
  await until("the second instance to finish its start", () => (second.trace.includes("[Launch] running") ? true : undefined));
  assert.equal(second.exitCode, null, second.trace);
  assert.equal(world.envelope(first).status, "running");
  // A request made while both run joins the leader's queue behind the running one.
  const next = requestIdIn(text(await call(client, "run_test", { projectName: shop.projectName, testNames: ["Slow"] })));
  const activity = await until("the leader's activity to list both", () => {
    const snapshot = readJson(path.join(world.support, "AgentMCP/activity.json"));
    return snapshot.active?.requestId === first && snapshot.queued.some((item) => item.requestId === next)
      ? snapshot : undefined;
  });
  assert.equal(activity.queued.length, 1);
  assert.equal(world.envelope(next).status, "queued");
  await call(client, "cancel_run", { requestId: next });
  assert.equal((await terminal(world, client, next)).message, "Cancelled by cancel_run while queued.");
  // The leader's run ends as it would have alone.
  const ended = await terminal(world, client, first);
  assert.equal(ended.status, "passed", JSON.stringify(ended));
  // Neither the server's launches nor the requests started any further instance.
  assert.deepEqual(world.instancePids().sort(), [leader.pid, second.pid].sort());
});

let passed = 0;
const failures = [];
for (const { name, body } of scenarios) {
  if (filter && !name.includes(filter)) continue;
  const world = new World(name.split(" ")[0]);
  const started = Date.now();
  try {
    await body(world);
    const envelopes = world.assertFailedStepsHaveReasons();
    passed += 1;
    console.log(`ok - ${name} (${((Date.now() - started) / 1000).toFixed(1)} s; ${envelopes} result envelope(s) scanned)`);
  } catch (error) {
    failures.push(name);
    console.log(`not ok - ${name}\n${error.stack}`);
    // QUARNEL_SCENARIOS_KEEP=1 leaves a failed scenario's world for a look.
    world.keep = process.env.QUARNEL_SCENARIOS_KEEP === "1";
    console.log(`  world: ${world.root}${world.keep ? " (kept)" : ""}`);
    for (const child of world.children) console.log(`  quarnel ${child.pid}:\n${child.trace}`);
  } finally {
    await world.end();
  }
}
console.log(`agent scenarios: ${passed} passed, ${failures.length} failed`);
process.exit(failures.length ? 1 : 0);
