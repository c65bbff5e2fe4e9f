// Bundled by script-requests.mjs and run inside the program's page: requests with a pre-request
// and a test script, each through the send pipeline the Send button uses, with the page's own
// script runner (its worker) and the host's transport through the page's IPC.
import "../../ui/src/shared/zodConfig";
import type { Bridge } from "../../ui/src/platform/bridgeTypes";
import { buildRequestSpec } from "../../ui/src/request/requestSpec";
import type { ScriptInput, ScriptOutput, ScriptRunner } from "../../ui/src/request/scriptRun";
import { runSendPipeline } from "../../ui/src/request/sendPipeline";
import { parsePayload } from "../../ui/src/shared/records/payloadSchemas";

declare global {
  interface Window {
    __vlRunScript?: (input: ScriptInput) => Promise<ScriptOutput>;
    __vlBridge?: Bridge;
    __vlScriptRequestsBench?: typeof scriptRequestsBench;
  }
}

interface Figures {
  /** The page's first request with scripts: the worker's start and the engine's load included. */
  first: number;
  perRequest: number;
  /** Of the requests after the first, per request: in the script runner, and in the host's send. */
  scriptsMs: number;
  sendMs: number;
}

async function until<T>(read: () => T | undefined): Promise<T> {
  for (;;) {
    const value = read();
    if (value !== undefined) return value;
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

async function scriptRequestsBench(url: string, requests: number, preCode: string, postCode: string): Promise<Figures> {
  const runScript = await until(() => window.__vlRunScript);
  const bridge = await until(() => window.__vlBridge);
  let scriptsMs = 0;
  let sendMs = 0;
  const timed = async <T>(what: () => Promise<T>, add: (ms: number) => void): Promise<T> => {
    const started = performance.now();
    try {
      return await what();
    } finally {
      add(performance.now() - started);
    }
  };
  const runner: ScriptRunner = { run: (input) => timed(() => runScript(input), (ms) => (scriptsMs += ms)) };
  const script = (code: string) => ({ itemId: "r", name: "r", code });
  const request = parsePayload("request", {
    url: `${url}?n={{token}}`,
    headers: [{ id: "h1", key: "Authorization", value: "Bearer {{token}}", description: "" }],
  });
  let sent = 0;
  const one = async () => {
    sent += 1;
    const run = await runSendPipeline({
      request,
      requestId: "r",
      scripts: { pre: [script(preCode)], post: [script(postCode)] },
      variables: { environment: [], collection: [], globals: [] },
      runner,
      sandboxSend: async () => ({ ok: false, error: "not here" }),
      buildSpec: (payload, variables) => buildRequestSpec(payload, { requestId: `bench-${sent}`, appVersion: "0.0.0", variables }),
      send: (spec) => timed(() => bridge.http.send(spec), (ms) => (sendMs += ms)),
    });
    if (run.outcome.kind !== "sent" || !run.outcome.result.ok || run.tests.length !== 2 || run.tests.some((t) => !t.passed)) {
      throw new Error(`request ${sent} failed: ${JSON.stringify({ outcome: run.outcome, tests: run.tests })}`);
    }
  };
  let started = performance.now();
  await one();
  const first = performance.now() - started;
  scriptsMs = 0;
  sendMs = 0;
  started = performance.now();
  for (let i = 0; i < requests; i++) await one();
  return { first, perRequest: (performance.now() - started) / requests, scriptsMs: scriptsMs / requests, sendMs: sendMs / requests };
}

window.__vlScriptRequestsBench = scriptRequestsBench;
