import { randomBytes } from "node:crypto";
import { type RunningService, type ServiceOptions, startService } from "../src/server.js";
import { uuidv7 } from "../src/util.js";

export interface Answer {
  status: number;
  body: any; // eslint-disable-line @typescript-eslint/no-explicit-any
  headers: Headers;
}

export class TestService {
  private constructor(readonly service: RunningService) {}

  /** A service of its own on a free port, with the development hooks and, unless told, no attempt limit to speak of. */
  static async start(options: Omit<ServiceOptions, "port" | "dev"> = {}): Promise<TestService> {
    const limits = { failedAttemptsPerWindow: 1000, ...options.limits };
    return new TestService(await startService({ ...options, port: 0, dev: true, limits }));
  }

  close() {
    return this.service.close();
  }

  /** The header that opens the development hooks. */
  get devHeaders(): Record<string, string> {
    return { "x-dev-secret": this.service.devSecret! };
  }

  /** A call to the service; one to a development hook carries the secret. */
  async call(method: string, path: string, body?: unknown, token?: string, headers: Record<string, string> = {}): Promise<Answer> {
    const init: RequestInit = { method, headers: { ...(path.startsWith("/dev/") ? this.devHeaders : {}), ...headers } };
    const h = init.headers as Record<string, string>;
    if (body !== undefined) {
      h["content-type"] = "application/json";
      init.body = JSON.stringify(body);
    }
    if (token) h.authorization = `Bearer ${token}`;
    const response = await fetch(this.service.url + path, init);
    const text = await response.text();
    return { status: response.status, body: text ? JSON.parse(text) : undefined, headers: response.headers };
  }

  /** A signed-in user made through the development hooks. */
  async user(name: string, options: { totp?: boolean } = {}) {
    const email = `${name}-${randomBytes(3).toString("hex")}@example.test`;
    const password = "correct horse 1";
    const seeded = await this.call("POST", "/dev/users", { email, password, totp: options.totp ?? false });
    const login = await this.call("POST", "/v1/auth/login", { email, password, device: device() });
    return { email, password, id: seeded.body.user.id as string, token: login.body.tokens?.accessToken as string, seeded: seeded.body, login: login.body };
  }
}

export const device = (deviceId = uuidv7()) => ({ deviceId, name: "Test box", platform: "linux", appVersion: "0.11.4" });

export const b64 = (bytes: number) => randomBytes(bytes).toString("base64");
export const envelope = (dataBytes = 40) => ({ v: 1, kv: 1, nonce: b64(24), data: b64(dataBytes) });

export const upsert = (id: string, type: string, parentId: string | null, baseVersion = 0, sortKey = "a0") => ({
  op: "upsert",
  id,
  type,
  parentId,
  sortKey,
  payload: envelope(),
  baseVersion,
});

export { uuidv7 };
