// Test helpers: the real development service in a child process on a free port, and the small
// things a test needs around it (the mailbox, seeding, faults, an authenticator code).
import { type ChildProcess, spawn } from "node:child_process";
import { createHmac, randomBytes } from "node:crypto";
import { existsSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import type { AuthTokens } from "./records";
import type { TokenStore } from "./client";

// From the file's path, not a URL object: under jsdom the global URL is not Node's own.
const SERVICE_DIR = join(dirname(fileURLToPath(import.meta.url)), "../../../../service/");
/** The secret of the development hooks of every service these helpers start. */
const DEV_SECRET = randomBytes(24).toString("hex");

export interface DevService {
  url: string;
  /** A call to the development hooks. */
  dev(method: string, path: string, body?: unknown): Promise<any>; // eslint-disable-line @typescript-eslint/no-explicit-any
  stop(): Promise<void>;
}

/** A running development service process. */
export interface DevServiceProcess {
  url: string;
  child: ChildProcess;
}

/** Starts the development service with the given arguments (after `--dev`) and waits for its address. */
export async function spawnDevService(args: string[] = ["--port", "0"]): Promise<DevServiceProcess> {
  const tsx = `${SERVICE_DIR}node_modules/.bin/tsx`;
  if (!existsSync(tsx)) throw new Error(`The development service is not installed: run npm ci in ${SERVICE_DIR}`);
  const child: ChildProcess = spawn(tsx, ["src/main.ts", "--dev", ...args], {
    cwd: SERVICE_DIR,
    env: { ...process.env, VELLORAN_DEV_SECRET: DEV_SECRET },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  const url = await new Promise<string>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`The development service did not start:\n${output}`)), 20_000);
    child.stdout!.on("data", (chunk: Buffer) => {
      output += chunk.toString();
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(output);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]!);
      }
    });
    child.stderr!.on("data", (chunk: Buffer) => (output += chunk.toString()));
    child.on("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`The development service ended (${code}):\n${output}`));
    });
  });
  return { url, child };
}

/** Ends a service process and waits until it is gone. */
export async function stopDevService(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  await new Promise<void>((resolve) => {
    child.once("exit", () => resolve());
    child.kill("SIGTERM");
  });
}

/** A call to the development hooks of the service at `url`. */
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export async function devCall(url: string, method: string, path: string, body?: unknown): Promise<any> {
  const response = await fetch(url + path, {
    method,
    headers: { "x-dev-secret": DEV_SECRET, ...(body === undefined ? {} : { "content-type": "application/json" }) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${text}`);
  return text ? JSON.parse(text) : undefined;
}

export async function startDevService(): Promise<DevService> {
  const { url, child } = await spawnDevService();
  return {
    url,
    dev: (method, path, body) => devCall(url, method, path, body),
    stop: () => stopDevService(child),
  };
}

/** A token holder in memory, as the session keeps one. */
export function memoryTokens(initial?: Partial<AuthTokens>) {
  const state = { access: initial?.accessToken ?? null, refresh: initial?.refreshToken ?? null, cleared: 0 };
  const store: TokenStore = {
    getAccess: () => state.access,
    getRefresh: () => state.refresh,
    setTokens: (tokens) => {
      state.access = tokens.accessToken;
      state.refresh = tokens.refreshToken;
    },
    clear: () => {
      state.access = null;
      state.refresh = null;
      state.cleared += 1;
    },
  };
  return { store, state };
}

/** The real fetch, with a record of every call made through it. */
export function recordingFetch() {
  const calls: { method: string; url: URL; headers: Record<string, string> }[] = [];
  const fetchFn: typeof fetch = (input, init) => {
    calls.push({ method: init?.method ?? "GET", url: new URL(String(input)), headers: { ...(init?.headers as Record<string, string>) } });
    return fetch(input, init);
  };
  const count = (method: string, path: string) => calls.filter((c) => c.method === method && c.url.pathname === path).length;
  return { fetch: fetchFn, calls, count };
}

const BASE32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

/** An authenticator-app code (RFC 6238: SHA-1, 6 digits, 30-second steps). */
export function totpCode(secret: string, at = Date.now()): string {
  let bits = "";
  for (const c of secret.replace(/=+$/, "").toUpperCase()) bits += BASE32.indexOf(c).toString(2).padStart(5, "0");
  const key = Buffer.from(bits.match(/.{8}/g)!.map((b) => parseInt(b, 2)));
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(Math.floor(at / 30_000)));
  const mac = createHmac("sha1", key).update(counter).digest();
  const offset = mac[mac.length - 1]! & 0x0f;
  return String((mac.readUInt32BE(offset) & 0x7fffffff) % 1_000_000).padStart(6, "0");
}

export const uniqueEmail = (name: string) => `${name}-${randomBytes(4).toString("hex")}@example.test`;
export const b64 = (bytes: number) => randomBytes(bytes).toString("base64");
export const fakeEnvelope = () => ({ v: 1 as const, kv: 1, nonce: b64(24), data: b64(48) });
