// Test helpers for sending from a tab: a loopback server with a few routes, the host's own
// transport as the bridge, a real workspace store over the in-memory item service, and the
// stores reset between tests.
import { createServer, type IncomingMessage, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { useSessionStore, initialSession } from "../../account/sessionStore";
import type { User } from "../../shared/api/records";
import type { HttpRequestSpec } from "../../shared/http";
import { defaultSettings, useSettingsStore } from "../../shared/settings/settings";
import { createMemoryLocalStore } from "../../sync/localStoreMemory";
import type { LocalStore } from "../../sync/localStoreTypes";
import { FakeItemService, ME, WS, testStore } from "../../sync/workspaceStore.testkit";
import { resetConsole } from "../console/consoleStore";
import { configureHistoryRows, resetHistory } from "../history/historyStore";
import { harnessSend } from "../../request/hostHarness.testkit";
import { resetResponses } from "./responseStore";
import { memoryUserValues } from "../../sync/userValues.testkit";
import { nodeRunner } from "../../scripts/testing";
import { configureEnvironmentHost, environmentActions, resetEnvironments } from "../environments";
import { configureDraftStorage, resetTabs } from "../tabs";
import { configureSendSources, resetSendSources } from "./sources";

export { ME, WS };

export interface SeenRequest {
  method: string;
  url: string;
  headers: IncomingMessage["headers"];
  body: string;
}

export interface LoopbackServer {
  url: string;
  seen: SeenRequest[];
  /** Requests to /held wait until this is called. */
  release(): void;
  stop(): Promise<void>;
}

/**
 * Routes: /json answers a small JSON body with a cookie; /big?bytes=N that many bytes of JSON;
 * /digest a Digest challenge until an Authorization header comes; /held waits for `release`;
 * /token an OAuth 2.0 token answer (held too while /held is); anything else echoes the request.
 */
export async function startLoopbackServer(): Promise<LoopbackServer> {
  const seen: SeenRequest[] = [];
  let released: () => void = () => undefined;
  let gate = new Promise<void>((done) => (released = done));
  const server: Server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on("data", (chunk: Buffer) => chunks.push(chunk));
    req.on("end", () => {
      const body = Buffer.concat(chunks).toString("utf8");
      seen.push({ method: req.method ?? "", url: req.url ?? "", headers: req.headers, body });
      const path = (req.url ?? "").split("?")[0];
      const json = (status: number, value: unknown, headers: Record<string, string | string[]> = {}) => {
        res.writeHead(status, { "content-type": "application/json", ...headers });
        res.end(JSON.stringify(value));
      };
      if (path === "/json") return json(200, { ok: true, n: 1 }, { "set-cookie": ["sid=abc; Path=/; HttpOnly", "theme=dark"] });
      if (path === "/big") {
        const bytes = Number(new URL(req.url!, "http://x").searchParams.get("bytes"));
        res.writeHead(200, { "content-type": "application/json" });
        return res.end(`"${"x".repeat(Math.max(0, bytes - 2))}"`);
      }
      if (path === "/digest") {
        if (req.headers.authorization) return json(200, { authorized: true });
        res.writeHead(401, { "www-authenticate": 'Digest realm="test", nonce="abc123", qop="auth", algorithm=MD5' });
        return res.end();
      }
      if (path === "/held" || path === "/token") {
        void gate.then(() =>
          path === "/token" ? json(200, { access_token: "fresh-token", token_type: "Bearer", expires_in: 3600 }) : json(200, { held: true }),
        );
        return;
      }
      json(200, { method: req.method, url: req.url, headers: req.headers, body });
    });
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    seen,
    release() {
      released();
      gate = new Promise<void>((done) => (released = done));
    },
    stop: () => new Promise<void>((done) => server.close(() => done())),
  };
}

/** The host's transport as the bridge, with every spec recorded. */
export function harnessBridge() {
  const sent: HttpRequestSpec[] = [];
  const cancelled: string[] = [];
  return {
    sent,
    cancelled,
    bridge: {
      http: {
        send: (spec: HttpRequestSpec) => {
          sent.push(spec);
          return harnessSend(spec);
        },
        cancel: async (requestId: string) => void cancelled.push(requestId),
      },
    },
  };
}

/** A workspace store over the in-memory item service, and the device's history in memory. */
export function testWorkspace() {
  const service = new FakeItemService();
  const store = testStore(service);
  const local: LocalStore = createMemoryLocalStore();
  configureHistoryRows(async () => local.history);
  return { store, service, local };
}

export function signIn(): void {
  useSessionStore.setState({ status: "signedIn", user: { id: ME } as User });
}

const runner = nodeRunner();

/** A Storage in memory, for the stores that keep small values in local storage. */
function memoryStorage(): Storage {
  const values = new Map<string, string>();
  return {
    get length() {
      return values.size;
    },
    clear: () => values.clear(),
    getItem: (key) => values.get(key) ?? null,
    key: (index) => [...values.keys()][index] ?? null,
    removeItem: (key) => void values.delete(key),
    setItem: (key, value) => void values.set(key, value),
  };
}

/** Fresh stores for a test, with the environment store opened for the test's workspace. */
export async function resetSendTests(): Promise<void> {
  resetSendSources();
  configureSendSources({ scriptRunner: async () => runner });
  resetTabs();
  resetEnvironments();
  const values = memoryUserValues();
  configureDraftStorage({ values: values.open });
  configureEnvironmentHost({ values: values.open, storage: memoryStorage });
  await environmentActions.hydrate(ME, WS);
  resetResponses();
  resetConsole();
  resetHistory();
  configureHistoryRows(null);
  useSessionStore.setState({ ...initialSession }, true);
  useSettingsStore.setState(structuredClone(defaultSettings) as typeof defaultSettings, true);
}
