// The user's files the panels walk starts from, as the program itself stores them: two more
// tests in the example project "Corner Shop" beside its "Log in", suites (one parent with two
// sub-suites, and enough others that the suite bar runs past the window's edge), earlier runs
// of "Checkout" (one healed by self-healing, with its recovery to promote), a saved template
// (a user-defined interaction) and a schedule.
//
//   node panels-seed.js <project folder> <data root>
//
// The data root is the one the program moves into the user's own folder at sign-in.
const fs = require("fs");
const path = require("path");
const crypto = require("crypto");

const [project, dataRoot] = process.argv.slice(2);
const id = () => crypto.randomUUID().toUpperCase();
const write = (file, value) => {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, JSON.stringify(value, null, 2));
};
const iso = (secondsAgo) => new Date(Date.now() - secondsAgo * 1000).toISOString().replace(/\.\d+Z$/, "Z");

// --- Tests: "Checkout" and "Browse catalogue", made from "Log in" with ids of their own -------
const metadataFile = path.join(project, "metadata.json");
const metadata = JSON.parse(fs.readFileSync(metadataFile, "utf8"));
const login = metadata.tests[0];
const made = {};
for (const [index, name, description] of [
  [1, "Checkout", "A shopper pays for the basket and sees the receipt."],
  [2, "Browse catalogue", "A shopper opens the catalogue and a product."],
]) {
  const test = JSON.parse(JSON.stringify(login));
  test.id = id();
  test.index = index;
  test.name = name;
  test.testDescription = description;
  for (const item of test.toolboxItems) {
    item.id = id();
    item.interaction.id = id();
  }
  const folder = path.join(project, `test_${test.id}`);
  write(path.join(folder, "metadata.json"), test);
  test.toolboxItems.forEach((item, i) => write(path.join(folder, `toolboxItem_${i}.json`), item));
  metadata.tests.push(test);
  made[name] = test;
}
write(metadataFile, metadata);
const checkout = made["Checkout"];
const browse = made["Browse catalogue"];

// --- Suites: "Smoke" with the sub-suites "Cards" and "Wallet", then eleven more ---------------
const colours = ["FF6B6B", "FFB347", "FFD93D", "6BCB77", "4ECDC4", "45B7D1", "9B59B6", "E91E63", "607D8B", "7C4DFF",
  "56CCF2", "9CCC65", "FF8A65", "5C6BC0"];
const suites = [];
const suite = (name, parentId) => {
  const entry = { id: id(), name, colorHex: colours[suites.length % colours.length], createdAt: iso(86400 - suites.length * 60) };
  if (parentId) entry.parentId = parentId;
  suites.push(entry);
  return entry.id;
};
const smoke = suite("Smoke");
const cards = suite("Cards", smoke);
const wallet = suite("Wallet", smoke);
const regression = suite("Regression");
for (const name of ["Payments", "Accounts", "Search", "Onboarding", "Settings", "Notifications", "Offers", "Returns",
  "Delivery", "Last Suite"]) suite(name);
write(path.join(project, "Suites", "suites.json"), {
  schemaVersion: 2,
  suites,
  memberships: [
    { suiteId: smoke, testIds: [login.id, checkout.id] },
    { suiteId: cards, testIds: [checkout.id] },
    { suiteId: wallet, testIds: [] },
    { suiteId: regression, testIds: [login.id, checkout.id, browse.id] },
  ],
});

// --- Earlier runs of "Checkout" and "Browse catalogue" ------------------------------------------
const step = (index, status, duration, extra = {}) => ({
  id: id(), stepIndex: index, stepTitle: index === 1 ? "Input" : "Tap",
  stepDescription: ["Email", "ada", "Log in"][index], status, duration, healedByAI: status === "healed", ...extra,
});
const run = (test, secondsAgo, status, steps, extra = {}) => ({
  id: id(), testId: test.id, testName: test.name, timestamp: iso(secondsAgo), duration: steps.reduce((t, s) => t + s.duration, 0),
  status, platform: "android", suite: "Smoke", stepResults: steps, ...extra,
});
write(path.join(project, "History", checkout.id, "runs.json"), [
  run(checkout, 3600, "passed", [step(0, "passed", 1.25), step(1, "healed", 2.5), step(2, "passed", 0.75)], {
    healingIncidents: [{
      stepIndex: 1, stepTitle: "Input", roundsAttempted: 2, healed: true,
      reasoning: "A promotion sheet covered the email field; dismissing it cleared the way.",
      incidentId: id(), ownerTestId: checkout.id, failedStepId: checkout.toolboxItems[1].id, stepDescription: "ada",
      recoverySteps: [{ type: "tap", title: "Dismiss", description: "Not now" }],
    }],
  }),
  run(checkout, 7200, "failed", [step(0, "passed", 1.5), step(1, "failed", 4, { errorMessage: "No email field on the screen" })]),
  run(checkout, 90000, "passed", [step(0, "passed", 1.0), step(1, "passed", 1.5), step(2, "passed", 0.5)]),
]);
write(path.join(project, "History", browse.id, "runs.json"), [
  run(browse, 5400, "passed", [step(0, "passed", 0.9), step(1, "passed", 1.1), step(2, "passed", 0.6)]),
]);

// --- A saved template: "Sign in" with its email as a parameter ----------------------------------
const templateId = id();
const secondsSince2001 = Date.now() / 1000 - 978307200;
write(path.join(dataRoot, "UserDefinedInteractions", `template_${templateId}.json`), {
  id: templateId, name: "Sign in", color: { red: 0.25, green: 0.5, blue: 0.75, opacity: 1 },
  createdAt: secondsSince2001 - 600, updatedAt: secondsSince2001 - 300, extractedParameters: ["email"],
  toolboxItems: [
    { children: [], color: { red: 0, green: 0, blue: 0, opacity: 1 }, id: id(), interactionType: "Tap",
      interaction: { aiSegmentationMode: "none", id: id(), interactionType: "Tap", memoryEnabled: true, prompt: "Email",
        regionOfInterest: "all", tapCount: 1, title: "Tap", until: "" },
      isLocallyOverridden: false, isPartOfTest: false, previousStepCondition: "previousSucceeded",
      runningStatus: "notRunning", schemaVersion: 3, selfHealingEnabled: false, title: "TAP" },
    { children: [], color: { red: 0, green: 0, blue: 0, opacity: 1 }, id: id(), interactionType: "Input",
      interaction: { aiSegmentationMode: "none", id: id(), interactionType: "Input", memoryEnabled: false, prompt: "$email",
        title: "Input" },
      isLocallyOverridden: false, isPartOfTest: false, previousStepCondition: "previousSucceeded",
      runningStatus: "notRunning", schemaVersion: 3, selfHealingEnabled: false, title: "INPUT" },
  ],
});

// --- A schedule: "Nightly smoke" every day at 02:30 on the Android device, and one on request ---
const tomorrow = new Date(Date.now() + 86400000);
tomorrow.setUTCHours(2, 30, 0, 0);
write(path.join(project, "Schedules", "schedules.json"), {
  events: [
    { id: id(), name: "Nightly smoke", isEnabled: true, target: { type: "suite", suiteId: smoke },
      trigger: { recurring: { _0: { intervalType: "daily", hour: 2, minute: 30 } } }, targetPlatform: "android",
      createdAt: iso(172800), lastRunAt: iso(80000), lastRunStatus: "success",
      nextRunAt: tomorrow.toISOString().replace(/\.\d+Z$/, "Z") },
    { id: id(), name: "Checkout on request", isEnabled: false, target: { type: "singleTest", testId: checkout.id },
      trigger: { onRequest: {} }, targetPlatform: "android", createdAt: iso(100000) },
  ],
});
console.log(JSON.stringify({ checkout: checkout.id, browse: browse.id, smoke, cards, wallet }));
