// Test helpers for the sync engine against the real development service: a service process that
// keeps its data in a file and can be stopped and started again on the same port, signed-in
// clients, and a workspace with members.
import type { ChildProcess } from "node:child_process";
import { createApiClient, type ApiClient } from "../shared/api/client";
import { devCall, memoryTokens, spawnDevService, stopDevService, uniqueEmail } from "../shared/api/devService.testkit";
import { isMfaChallenge } from "../shared/api/mfaChallenge";
import { newId } from "../shared/variables/ids";

export class RestartableService {
  url = "";
  private child: ChildProcess | null = null;

  constructor(private readonly dataFile: string) {}

  /** Starts the service; after the first start, on the same port. */
  async start(): Promise<void> {
    const port = this.url ? new URL(this.url).port : "0";
    const started = await spawnDevService(["--port", port, "--data", this.dataFile]);
    this.child = started.child;
    this.url = started.url;
  }

  async stop(): Promise<void> {
    const child = this.child;
    this.child = null;
    if (child) await stopDevService(child);
  }

  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  dev(method: string, path: string, body?: unknown): Promise<any> {
    return devCall(this.url, method, path, body);
  }
}

export interface SignedInUser {
  id: string;
  email: string;
  api: ApiClient;
  /** Calls made through the client, "METHOD path" each. */
  calls: string[];
}

const PASSWORD = "correct horse 1";

export async function signedInUser(service: RestartableService, name: string): Promise<SignedInUser> {
  const email = uniqueEmail(name);
  const seeded = await service.dev("POST", "/dev/users", { email, password: PASSWORD });
  const tokens = memoryTokens();
  const deviceId = newId();
  const calls: string[] = [];
  const api = createApiClient({
    // A restart keeps the port, so the client outlives it.
    baseUrl: service.url,
    tokenStore: tokens.store,
    deviceId: () => deviceId,
    fetch: (input, init) => {
      const url = new URL(String(input));
      calls.push(`${init?.method ?? "GET"} ${url.pathname}`);
      return fetch(input, init);
    },
  });
  const result = await api.auth.login({ email, password: PASSWORD, device: { deviceId, name: "Test box", platform: "linux", appVersion: "0.11.4" } });
  if (isMfaChallenge(result)) throw new Error("unexpected two-factor challenge");
  await tokens.store.setTokens(result.tokens);
  return { id: seeded.user.id as string, email, api, calls };
}

/** A workspace of the owner with the others as editors. */
export async function sharedWorkspace(service: RestartableService, owner: SignedInUser, editors: SignedInUser[] = []): Promise<string> {
  const seeded = await service.dev("POST", "/dev/workspaces", {
    ownerEmail: owner.email,
    members: editors.map((e) => ({ email: e.email, role: "editor" })),
  });
  return seeded.workspaceId as string;
}
