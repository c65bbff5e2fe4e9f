// Command line: npm start -- [--port N] [--dev] [--data FILE] [--dev-user EMAIL] [--allow-origin ORIGIN]...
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

const service = await startService({
  port: Number(portText),
  dev: values.dev,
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

for (const signal of ["SIGINT", "SIGTERM"] as const) {
  process.on(signal, () => {
    void service.close().then(() => process.exit(0));
  });
}
