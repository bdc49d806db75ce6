// Puts a 40-second "Wait Until" step first in the example project's first test ("Log in"),
// written as the program stores it, so that a walk can catch a run while its check waits.
// Usage: node seed_long_wait.js <project folder>
const fs = require("fs"), path = require("path"), crypto = require("crypto");
const [project] = process.argv.slice(2);
const id = () => crypto.randomUUID().toUpperCase();
const metadata = JSON.parse(fs.readFileSync(path.join(project, "metadata.json"), "utf8"));
const test = metadata.tests[0];
const folder = path.join(project, `test_${test.id}`);
const typed = JSON.parse(fs.readFileSync(path.join(folder, "toolboxItem_0.json"), "utf8"));
const until = "the orders list shows";
const wait = { ...typed, id: id(), interactionType: "WaitToLoad", title: "WAIT", interaction: {
  aiSegmentationMode: "none", id: id(), interactionType: "WaitToLoad", prompt: `Up to 40.0 seconds \u2014 until ${until}`,
  title: "Wait Until", totalSeconds: 40, until } };
const items = [wait, ...test.toolboxItems];
items.forEach((item, index) => fs.writeFileSync(path.join(folder, `toolboxItem_${index}.json`), JSON.stringify(item)));
metadata.tests[0] = { ...test, toolboxItems: items };
fs.writeFileSync(path.join(project, "metadata.json"), JSON.stringify(metadata));
