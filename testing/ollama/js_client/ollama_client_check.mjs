// Drives the stand-in Ollama runtime with the official JavaScript client the way the local
// engine uses the runtime: list the models, pull one with streamed progress, chat with an
// image and an answer tool, and read the runtime's error for a model it does not hold. Every
// answer must have the shape the client's own types describe for the real runtime.
import assert from "node:assert/strict";
import { Ollama } from "ollama";

const [host, heldModel, missingModel] = process.argv.slice(2);
const client = new Ollama({ host });

function isDate(text) {
  return typeof text === "string" && !Number.isNaN(Date.parse(text));
}

const listed = await client.list();
assert.ok(Array.isArray(listed.models), "list() gives models");
const held = listed.models.find((model) => model.name === heldModel);
assert.ok(held, `list() names ${heldModel}`);
assert.equal(held.model, heldModel);
assert.ok(isDate(held.modified_at), "modified_at is a date");
assert.equal(typeof held.size, "number");
assert.match(held.digest, /^sha256:/);
assert.equal(typeof held.details, "object");
assert.ok(!listed.models.some((model) => model.name === missingModel), `${missingModel} is not held yet`);

await assert.rejects(
  client.chat({ model: missingModel, messages: [{ role: "user", content: "hello" }] }),
  (error) => error.name === "ResponseError" && error.status_code === 404 && /not found/.test(error.message),
  "a chat with a model that is not held is the runtime's 404",
);

const statuses = [];
let completed = 0;
for await (const part of await client.pull({ model: missingModel, stream: true })) {
  assert.equal(typeof part.status, "string", "every progress line has a status");
  if (part.total !== undefined) {
    assert.equal(typeof part.total, "number");
    assert.ok(part.completed >= completed && part.completed <= part.total, "progress only grows");
    completed = part.completed;
  }
  statuses.push(part.status);
}
assert.equal(statuses.at(-1), "success", "a pull ends in success");
assert.ok(completed > 0, "a pull reports its bytes");
assert.ok((await client.list()).models.some((model) => model.name === missingModel), "the pulled model is held");

const pixel = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==",
  "base64",
);
const answerTool = {
  type: "function",
  function: {
    name: "answer",
    description: "The verdict",
    parameters: { type: "object", properties: { ok: { type: "boolean" } }, required: ["ok"] },
  },
};
const withTool = await client.chat({
  model: heldModel,
  messages: [
    { role: "system", content: "You check one screen." },
    { role: "user", content: "Is it visible?", images: [pixel] },
  ],
  tools: [answerTool],
  stream: false,
  options: { temperature: 0, num_predict: 256 },
});
assert.equal(withTool.done, true);
assert.ok(isDate(withTool.created_at));
assert.equal(withTool.message.role, "assistant");
const call = withTool.message.tool_calls?.[0];
assert.ok(call, "a chat with a tool answers with a tool call");
assert.equal(call.function.name, "answer");
assert.equal(typeof call.function.arguments, "object", "tool arguments are an object, not a string");
assert.equal(typeof withTool.prompt_eval_count, "number");
assert.equal(typeof withTool.eval_count, "number");

const plain = await client.chat({
  model: heldModel,
  messages: [{ role: "user", content: "Say ok as JSON." }],
  format: "json",
  stream: false,
});
assert.equal(typeof plain.message.content, "string");
assert.doesNotThrow(() => JSON.parse(plain.message.content), "a JSON answer parses");

console.log(`ollama client check: list, pull (${statuses.length} progress lines), chat with a tool and chat as JSON all read`);
