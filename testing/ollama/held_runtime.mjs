// A local runtime that lists its models and takes a chat it never answers: what a program that
// quits must not wait for. `node held_runtime.mjs PORT CHATS_FILE MODEL...` serves on loopback;
// each chat's arrival is a line in CHATS_FILE, and the chat is held open until the caller hangs up.
import http from "node:http";
import fs from "node:fs";

const [port, chats, ...models] = process.argv.slice(2);
const tags = { models: models.map((name) => ({ name, model: name, modified_at: "2026-01-01T00:00:00Z", size: 4096,
  digest: "sha256:0000", details: { format: "gguf", family: "stand-in" } })) };
const held = new Set();
http.createServer((request, response) => {
  const path = new URL(request.url, "http://loopback").pathname;
  let body = "";
  request.on("data", (chunk) => { body += chunk; });
  request.on("end", () => {
    if (request.method === "GET" && path === "/api/tags") {
      response.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify(tags));
    } else if (request.method === "POST" && path === "/api/chat") {
      fs.appendFileSync(chats, `chat ${body.length} bytes\n`);
      held.add(response);
      response.on("close", () => held.delete(response));
    } else if (request.method === "GET" && path === "/") {
      response.writeHead(200, { "content-type": "text/plain" }).end("Ollama is running");
    } else {
      response.writeHead(404, { "content-type": "application/json" }).end(JSON.stringify({ error: "not here" }));
    }
  });
}).listen(Number(port), "127.0.0.1");
