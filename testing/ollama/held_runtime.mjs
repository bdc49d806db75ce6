// A local runtime that lists its models and takes the calls a program that quits must not wait
// for: a chat it never answers, and a model's download that reports a first share of its bytes
// and then never goes on. `node held_runtime.mjs PORT LOG MODEL...` serves on loopback and lists
// MODEL... as the models it holds. Each held call is a line in LOG when it arrives ("chat N
// bytes", "pull NAME") and another when the caller hangs up ("chat hung up", "pull NAME hung
// up"): a call whose arrival has no hang-up after it is still waiting.
import http from "node:http";
import fs from "node:fs";

const [port, log, ...models] = process.argv.slice(2);
const tags = { models: models.map((name) => ({ name, model: name, modified_at: "2026-01-01T00:00:00Z", size: 4096,
  digest: "sha256:0000", details: { format: "gguf", family: "stand-in" } })) };
const held = new Set();
const hold = (response, what) => {
  fs.appendFileSync(log, `${what}\n`);
  held.add(response);
  response.on("close", () => {
    held.delete(response);
    fs.appendFileSync(log, `${what.replace(/ \d+ bytes$/, "")} hung up\n`);
  });
};
http.createServer((request, response) => {
  const path = new URL(request.url, "http://loopback").pathname;
  let body = "";
  request.on("data", (chunk) => { body += chunk; });
  request.on("end", () => {
    if (request.method === "GET" && path === "/api/tags") {
      response.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify(tags));
    } else if (request.method === "POST" && path === "/api/chat") {
      hold(response, `chat ${body.length} bytes`);
    } else if (request.method === "POST" && path === "/api/pull") {
      let name = "";
      try { name = JSON.parse(body).name ?? ""; } catch { /* an unreadable body still waits */ }
      // The download streams its progress as lines, as the runtime does; a quarter is in, and
      // the rest never comes.
      const total = 6000000000;
      response.writeHead(200, { "content-type": "application/x-ndjson" });
      response.write(`${JSON.stringify({ status: "pulling manifest" })}\n`);
      response.write(`${JSON.stringify({ status: "pulling sha256:0000", digest: "sha256:0000", total, completed: total / 4 })}\n`);
      hold(response, `pull ${name}`);
    } else if (request.method === "GET" && path === "/") {
      response.writeHead(200, { "content-type": "text/plain" }).end("Ollama is running");
    } else {
      response.writeHead(404, { "content-type": "application/json" }).end(JSON.stringify({ error: "not here" }));
    }
  });
}).listen(Number(port), "127.0.0.1");
