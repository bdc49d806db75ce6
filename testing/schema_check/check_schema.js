#!/usr/bin/env node
// Compiles the create_test input schema, and the schema of every individually authored step
// type, with Ajv's JSON Schema 2020-12 validator in strict mode, then checks them against
// documents whose verdict is known: every refusal must come from the expected keyword at the
// expected place, so a schema that refuses for the wrong reason fails too.
//
// usage: node check_schema.js <schema.json> <descriptors.json>
"use strict";

const fs = require("fs");
const Ajv2020 = require("ajv/dist/2020");

function fail(message) {
  console.error(`schema check: ${message}`);
  process.exit(1);
}

const [schemaPath, descriptorsPath] = process.argv.slice(2);
if (!schemaPath || !descriptorsPath) fail("usage: node check_schema.js <schema.json> <descriptors.json>");

function readJson(path) {
  try {
    return JSON.parse(fs.readFileSync(path, "utf8"));
  } catch (error) {
    fail(`cannot read ${path}: ${error.message}`);
  }
}

// strict: unknown keywords, ignored keywords, types missing where a keyword needs one and
// required keys without a property are errors, not warnings.
const ajv = new Ajv2020({ strict: true, allErrors: true });

function compile(schema, what) {
  try {
    return ajv.compile(schema);
  } catch (error) {
    fail(`${what} does not compile as JSON Schema 2020-12 in strict mode: ${error.message}`);
  }
}

const validate = compile(readJson(schemaPath), "the input schema");

const terminate = { type: "builtIn", description: "", parameters: { command: "terminateApplication" } };
const open = { type: "builtIn", description: "{{APP_NAME}}", parameters: { command: "openApplication" } };

function args(middle, extra = {}) {
  return {
    projectName: "Shop",
    testName: "Checkout",
    targetPlatform: "iOS",
    bundleIdentifier: "com.example.shop",
    interactions: [terminate, open, ...middle, terminate],
    ...extra,
  };
}

const signInProbe = {
  type: "visualAssert",
  description: "Is the signed-in 'Home' screen shown?",
  children: [{ type: "runTest", referencedTestName: "Sign in", previousStepCondition: "previousFailed" }],
};

const cases = [
  {
    name: "a well-formed test",
    args: args(
      [
        signInProbe,
        { type: "waitToLoad", parameters: { totalSeconds: 10, until: "Is the 'Cart' list shown?" } },
        { type: "reuseSteps", referencedTestName: "Browse", fromStep: 2, toStep: 4 },
        { type: "userDefined", udiName: "Accept cookies" },
        { type: "delay", description: "", parameters: { seconds: 1.5 } },
        { type: "visualAssert", description: "Is the 'Order confirmed' banner shown?", memoryEnabled: false },
      ],
      {
        testDescription: "Buys one item",
        testIndex: 2,
        version: "1.0",
        autoRun: false,
        buildFirst: false,
        simulatorUDID: "6F1C2A4E-9B1D-4C53-8E2F-0A7B3C5D9E11",
        suiteName: "Agent",
        selfHealingMode: "fullTest",
      },
    ),
  },
  {
    name: "the three bookends alone",
    args: { projectName: "Shop", testName: "Smoke", interactions: [terminate, open, terminate] },
  },
  {
    name: "fewer than three interactions",
    args: { projectName: "Shop", testName: "Smoke", interactions: [terminate, open] },
    refuse: { path: "/interactions", keyword: "minItems" },
  },
  {
    name: "an unknown top-level property",
    args: args([], { testSteps: [] }),
    refuse: { path: "", keyword: "additionalProperties", property: "testSteps" },
  },
  {
    name: "a missing testName",
    args: (() => { const a = args([]); delete a.testName; return a; })(),
    refuse: { path: "", keyword: "required" },
  },
  {
    name: "a top-level tap, which only exploration authors",
    args: args([{ type: "tap", description: "the 'Buy' button" }]),
    refuse: { path: "/interactions/2", keyword: "oneOf" },
  },
  {
    name: "a visualAssert without description",
    args: args([{ type: "visualAssert" }]),
    refuse: { path: "/interactions/2", keyword: "oneOf" },
  },
  { name: "a delay without description", args: args([{ type: "delay", parameters: { seconds: 2 } }]) },
  { name: "a runTest without description", args: args([{ type: "runTest", referencedTestName: "Sign in" }]) },
  {
    name: "a reuseSteps named only by id",
    args: args([{ type: "reuseSteps", referencedTestId: "0d9e8f7a-1b2c-4d3e-8f4a-5b6c7d8e9f00", fromStep: 0 }]),
  },
  {
    name: "a reuseSteps without fromStep",
    args: args([{ type: "reuseSteps", referencedTestName: "Browse" }]),
    refuse: { path: "/interactions/2", keyword: "oneOf" },
  },
  {
    name: "a runTest with arguments",
    args: args([{ type: "runTest", referencedTestName: "Sign in", arguments: { user: "a" } }]),
    refuse: { path: "/interactions/2", keyword: "oneOf" },
  },
  {
    name: "a step with a title",
    args: args([{ type: "delay", title: "Pause", parameters: { seconds: 2 } }]),
    refuse: { path: "/interactions/2", keyword: "oneOf" },
  },
  {
    name: "a delay with the waitToLoad field",
    args: args([{ type: "delay", parameters: { totalSeconds: 2 } }]),
    refuse: { path: "/interactions/2", keyword: "oneOf" },
  },
  {
    name: "a builtIn with an unknown command",
    args: args([{ type: "builtIn", description: "", parameters: { command: "resetApp" } }]),
    refuse: { path: "/interactions/2", keyword: "oneOf" },
  },
  {
    name: "an empty branch",
    args: args([{ ...signInProbe, children: [] }]),
    refuse: { path: "/interactions/2", keyword: "oneOf" },
  },
  {
    name: "a branch child that is not an object",
    args: args([{ ...signInProbe, children: ["runTest"] }]),
    refuse: { path: "/interactions/2", keyword: "oneOf" },
  },
  {
    name: "a wait beyond 600 seconds",
    args: args([{ type: "waitToLoad", parameters: { totalSeconds: 601 } }]),
    refuse: { path: "/interactions/2", keyword: "oneOf" },
  },
  {
    name: "a lower-case platform",
    args: args([], { targetPlatform: "ios" }),
    refuse: { path: "/targetPlatform", keyword: "enum" },
  },
  {
    name: "a display name as bundle identifier",
    args: args([], { bundleIdentifier: "My Shop" }),
    refuse: { path: "/bundleIdentifier", keyword: "pattern" },
  },
  {
    name: "a simulator name instead of its UDID",
    args: args([], { simulatorUDID: "iPhone 15" }),
    refuse: { path: "/simulatorUDID", keyword: "pattern" },
  },
  {
    name: "a fractional test index",
    args: args([], { testIndex: 1.5 }),
    refuse: { path: "/testIndex", keyword: "type" },
  },
];

const failures = [];
let checked = 0;

function check(label, validate, testCase) {
  ++checked;
  const accepted = validate(testCase.args);
  const errors = validate.errors || [];
  const name = `${label}: ${testCase.name}`;
  if (!testCase.refuse) {
    if (!accepted) failures.push(`${name}: refused, but must be accepted: ${ajv.errorsText(errors)}`);
    return;
  }
  if (accepted) {
    failures.push(`${name}: accepted, but must be refused (${testCase.refuse.keyword})`);
    return;
  }
  const { path, keyword, property } = testCase.refuse;
  const expected = errors.some(
    (e) =>
      e.instancePath === path &&
      e.keyword === keyword &&
      (property === undefined || e.params.additionalProperty === property),
  );
  if (!expected) failures.push(`${name}: refused, but not by ${keyword} at "${path}": ${ajv.errorsText(errors)}`);
}

for (const testCase of cases) check("create_test", validate, testCase);

// The individual step schemas, one document per step. The types only exploration authors
// are never part of the tool's arguments, so this is where their schemas meet a validator.
const stepCases = {
  tap: [
    { name: "a triple tap", args: { type: "tap", description: "the '+' button", parameters: { tapCount: 3 } } },
    {
      name: "more than ten taps",
      args: { type: "tap", description: "the '+' button", parameters: { tapCount: 11 } },
      refuse: { path: "/parameters/tapCount", keyword: "maximum" },
    },
    {
      name: "a branch, which only composed steps carry",
      args: { type: "tap", description: "the 'OK' button", children: [{ type: "delay" }] },
      refuse: { path: "", keyword: "additionalProperties", property: "children" },
    },
  ],
  input: [
    { name: "a literal text", args: { type: "input", description: "user[[randomDigits(4)]]@example.com" } },
    { name: "no text", args: { type: "input" }, refuse: { path: "", keyword: "required" } },
  ],
  scroll: [
    { name: "a stop condition", args: { type: "scroll", parameters: { until: "Is the 'Privacy' row visible?" } } },
    {
      name: "no stop condition",
      args: { type: "scroll", parameters: { regionOfInterest: "content" } },
      refuse: { path: "/parameters", keyword: "required" },
    },
    {
      name: "a direction, which Quarnel always chooses",
      args: { type: "scroll", parameters: { until: "Is the 11th card visible?", direction: "down" } },
      refuse: { path: "/parameters", keyword: "additionalProperties", property: "direction" },
    },
  ],
  drag: [
    {
      name: "hardcoded points",
      args: { type: "drag", parameters: { mode: "hardcoded", what: "thumb", from: { x: 0.1, y: 0.5 }, to: { x: 0.9, y: 0.5 } } },
    },
    {
      name: "a described destination",
      args: { type: "drag", parameters: { mode: "auto", what: "sheet grabber", to: "up to the top of the screen" } },
    },
    {
      name: "no destination",
      args: { type: "drag", parameters: { mode: "auto", what: "sheet grabber" } },
      refuse: { path: "/parameters", keyword: "required" },
    },
    {
      name: "a point off the screen",
      args: { type: "drag", parameters: { mode: "hardcoded", what: "thumb", to: { x: 1.5, y: 0.5 } } },
      refuse: { path: "/parameters/to", keyword: "oneOf" },
    },
    {
      name: "a point with an extra member",
      args: { type: "drag", parameters: { mode: "hardcoded", what: "thumb", to: { x: 0.5, y: 0.5, z: 0 } } },
      refuse: { path: "/parameters/to", keyword: "oneOf" },
    },
  ],
  waitToLoad: [
    {
      name: "a wait beyond 600 seconds",
      args: { type: "waitToLoad", parameters: { totalSeconds: 601 } },
      refuse: { path: "/parameters/totalSeconds", keyword: "maximum" },
    },
  ],
};

const descriptors = readJson(descriptorsPath);
if (!Array.isArray(descriptors) || descriptors.length === 0) fail("the descriptor list is empty");
for (const descriptor of descriptors) {
  const validateStep = compile(descriptor.paramsSchema, `the ${descriptor.name} step schema`);
  for (const testCase of stepCases[descriptor.name] || []) check(descriptor.name, validateStep, testCase);
}
for (const name of Object.keys(stepCases))
  if (!descriptors.some((d) => d.name === name)) failures.push(`no step schema for ${name}`);

if (failures.length > 0) fail(`${failures.length} of ${checked} cases failed:\n  ${failures.join("\n  ")}`);
console.log(`schema check: every schema compiles in strict mode and all ${checked} cases hold`);
