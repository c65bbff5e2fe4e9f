// Command line: tsx src/dev-oauth/main.ts [--port N]. Prints the address it listens on.
import { parseArgs } from "node:util";
import { startOAuthServer } from "./server.js";

const { values } = parseArgs({ options: { port: { type: "string", default: "0" } } });
const server = await startOAuthServer(Number(values.port));
console.log(`OAuth test server listening on ${server.url}`);

for (const signal of ["SIGINT", "SIGTERM"] as const) {
  process.on(signal, () => {
    void server.close().then(() => process.exit(0));
  });
}
