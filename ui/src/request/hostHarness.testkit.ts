// The host's own transport for tests: the `velloran-http` harness reads one HttpRequestSpec as
// JSON on stdin and writes the HttpSendResult on stdout, exactly as http_send answers.
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { fromWire, type HttpRequestSpec, type HttpSendResult, type WireHttpSendResult } from "../shared/http";

// From the file's path, not a URL object: under jsdom the global URL is not Node's own.
export const HARNESS =
  process.env.VELLORAN_HTTP_HARNESS ?? join(dirname(fileURLToPath(import.meta.url)), "../../../build/src/http/velloran-http");
export const haveHarness = existsSync(HARNESS);
export const harnessNote = haveHarness
  ? ""
  : ` (skipped: no velloran-http harness at ${HARNESS}; build the host or set VELLORAN_HTTP_HARNESS)`;

export function harnessSend(spec: HttpRequestSpec): Promise<HttpSendResult> {
  return new Promise((resolve, reject) => {
    const child = spawn(HARNESS, [], { stdio: ["pipe", "pipe", "pipe"] });
    let out = "";
    let err = "";
    child.stdout.on("data", (chunk: Buffer) => (out += chunk.toString("utf8")));
    child.stderr.on("data", (chunk: Buffer) => (err += chunk.toString("utf8")));
    child.on("error", reject);
    child.on("close", (code) => {
      if (code !== 0) reject(new Error(`velloran-http exited with ${code}: ${err}`));
      else resolve(fromWire(JSON.parse(out) as WireHttpSendResult));
    });
    child.stdin.end(JSON.stringify(spec));
  });
}
