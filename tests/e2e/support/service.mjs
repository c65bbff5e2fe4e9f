// The development service for end-to-end tests, in a child process on a free loopback port with
// its data in memory, and plain calls to it.

import { spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { once } from "node:events";
import { after, before } from "node:test";
import { join } from "node:path";
import { freePort, repoRoot } from "./app.mjs";

export async function startService() {
  const port = await freePort();
  const dir = join(repoRoot, "service");
  const secret = randomBytes(24).toString("hex");
  const child = spawn(join(dir, "node_modules/.bin/tsx"), ["src/main.ts", "--port", String(port), "--dev"], {
    cwd: dir,
    env: { ...process.env, VELLORAN_DEV_SECRET: secret },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  // Read by events, not by iterating the stream: leaving an iteration would close the child's
  // stdout, and its next line would end it.
  await new Promise((resolve, reject) => {
    child.stdout.on("data", (d) => {
      output += d;
      if (/listening on http:\/\/127\.0\.0\.1:\d+/.test(output)) resolve();
    });
    child.stderr.on("data", (d) => (output += d));
    child.on("exit", (code) => reject(new Error(`The development service ended (${code}):\n${output}`)));
  });
  const url = `http://127.0.0.1:${port}`;
  return {
    child,
    url,
    output: () => output,
    /** A JSON call to the service (with the development hooks' secret); fails with the status and text of a refusal. */
    async call(method, path, body, token) {
      const headers = { "x-dev-secret": secret, ...(body === undefined ? {} : { "content-type": "application/json" }) };
      if (token) headers.authorization = `Bearer ${token}`;
      const response = await fetch(url + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
      const text = await response.text();
      if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${text}`);
      return text ? JSON.parse(text) : undefined;
    },
    async stop() {
      child.kill();
      await once(child, "exit").catch(() => undefined);
    },
  };
}

/**
 * The development service for one test file: started before its first test and stopped after its
 * last, when the given program homes are removed too. Its fields are there once it has started.
 */
export function serviceForFile(...homes) {
  const service = {};
  before(async () => Object.assign(service, await startService()));
  after(async () => {
    await service.stop?.();
    for (const home of homes) home.remove();
  });
  return service;
}
