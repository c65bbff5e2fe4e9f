// Command line: tsx src/dev-oauth/main.ts [--port N] [--redirect-uri URI]... Prints the address it
// listens on. Without --redirect-uri, the program's callback link is the one redirect URI.
import { parseArgs } from "node:util";
import { DEFAULT_REDIRECT_URIS, startOAuthServer } from "./server.js";

const { values } = parseArgs({ options: { port: { type: "string", default: "0" }, "redirect-uri": { type: "string", multiple: true } } });
const server = await startOAuthServer({ port: Number(values.port), redirectUris: values["redirect-uri"] ?? DEFAULT_REDIRECT_URIS });
console.log(`OAuth test server listening on ${server.url}`);

for (const signal of ["SIGINT", "SIGTERM"] as const) {
  process.on(signal, () => {
    void server.close().then(() => process.exit(0));
  });
}
