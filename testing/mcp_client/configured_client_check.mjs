// Starts quarnel-mcp the way a coding client does, from the "quarnel" entry of a merged client
// configuration file (command, args, env), with the official MCP TypeScript SDK client, and
// completes initialize. Exit status 0 on success; the failure on standard error otherwise.
//   node configured_client_check.mjs <config.json>
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import fs from "node:fs";

const [configPath] = process.argv.slice(2);
if (!configPath) {
  console.error("usage: node configured_client_check.mjs <config.json>");
  process.exit(2);
}
const entry = JSON.parse(fs.readFileSync(configPath, "utf8"))?.mcpServers?.quarnel;
if (!entry || typeof entry.command !== "string") {
  console.error(`no mcpServers.quarnel.command in ${configPath}`);
  process.exit(1);
}
const client = new Client({ name: "quarnel-configured-client-check", version: "1.0.0" });
const transport = new StdioClientTransport({
  command: entry.command,
  args: entry.args ?? [],
  env: { ...process.env, ...(entry.env ?? {}) },
  stderr: "ignore",
});
try {
  await client.connect(transport);  // initialize and the initialized notification
  const server = client.getServerVersion();
  if (!server?.name) throw new Error("initialize gave no server information");
  console.log(`initialized ${server.name} ${server.version ?? ""}`.trim());
  await client.close();
} catch (error) {
  console.error(`initialize failed: ${error?.message ?? error}`);
  process.exit(1);
}
