// Command line: npm start -- [--port N] [--dev] [--data FILE] [--dev-user EMAIL] [--allow-origin ORIGIN]...
// With --dev, the hooks' secret is VELLORAN_DEV_SECRET when set, else a new one printed at start.
import { parseArgs } from "node:util";
import { APP_ORIGIN, startService } from "./server.js";

const { values } = parseArgs({
  options: {
    port: { type: "string" },
    dev: { type: "boolean", default: false },
    data: { type: "string" },
    "dev-user": { type: "string" },
    "allow-origin": { type: "string", multiple: true },
  },
});

const portText = values.port ?? process.env.PORT ?? "4000";
if (!/^\d+$/.test(portText) || Number(portText) > 65535) {
  console.error(`Invalid port: ${portText}`);
  process.exit(2);
}
const dataFile = values.data ?? process.env.VELLORAN_SERVICE_DATA ?? ":memory:";

const givenSecret = process.env.VELLORAN_DEV_SECRET || undefined;
const service = await startService({
  port: Number(portText),
  dev: values.dev,
  ...(givenSecret ? { devSecret: givenSecret } : {}),
  dataFile,
  allowedOrigins: [APP_ORIGIN, ...(values["allow-origin"] ?? [])],
  ...(values["dev-user"] ? { devUserEmail: values["dev-user"] } : {}),
  log: (line) => console.log(line),
}).catch((error: NodeJS.ErrnoException) => {
  if (error.code !== "EADDRINUSE") throw error;
  console.error(`Port ${portText} is already in use by another program: stop it, or start the service with --port N.`);
  process.exit(1);
});
console.log(`Velloran development service listening on ${service.url}${values.dev ? " (development hooks on)" : ""}`);
console.log(`Data: ${dataFile}`);
if (service.devSecret !== null && !givenSecret) console.log(`Development hooks (/dev/...) take the header X-Dev-Secret: ${service.devSecret}`);

for (const signal of ["SIGINT", "SIGTERM"] as const) {
  process.on(signal, () => {
    void service.close().then(() => process.exit(0));
  });
}
