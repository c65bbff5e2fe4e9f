// A host for account tests: the real bridge over a host that keeps credentials in memory, knows
// app_info and records the pages it is asked to open.
import { inThreadKeyOps } from "../crypto/keyOps";
import { createDesktopBridge } from "../platform/desktopBridge";
import type { IpcTransport } from "../platform/ipc";
import type { User } from "../shared/api/records";
import { configureWorkspaceStores, disposeAllWorkspaceStores } from "../sync/workspaceStores";
import type { SessionParts } from "./services";
import { createServices } from "./session";
import { initialSession, rememberedPassword, useMfaChallengeStore, useSessionStore } from "./sessionStore";
import { useBrowserSignInStore } from "./browserSignIn";

export interface FakeHost {
  credentials: Map<string, string>;
  opened: string[];
  shown: number;
  deviceName: string;
  /** Commands that fail while listed. */
  failing: Set<string>;
  /** Commands that answer only after this many milliseconds, as a busy host's would. */
  delays: Map<string, number>;
  /** Text files written through the save dialog, by suggested name. */
  saved: { defaultName: string; contents: string }[];
  /** What the save dialog does: write the file, or be cancelled. */
  saveDialog: "write" | "cancel";
  /** Hands links to the running program, as a second launch does. */
  sendLinks(urls: string[]): void;
}

export function fakeHost(): { host: FakeHost; transport: IpcTransport } {
  const listeners = new Set<(payload: unknown) => void>();
  const host: FakeHost = {
    credentials: new Map(),
    opened: [],
    shown: 0,
    deviceName: "Test box",
    failing: new Set(),
    delays: new Map(),
    saved: [],
    saveDialog: "write",
    sendLinks: (urls) => listeners.forEach((listener) => listener(urls)),
  };
  const transport: IpcTransport = {
    invoke: async <T,>(command: string, args: Record<string, unknown> = {}) => {
      const delay = host.delays.get(command);
      if (delay !== undefined) await new Promise((done) => setTimeout(done, delay));
      if (host.failing.has(command)) throw `${command} failed`;
      const key = String(args.key);
      switch (command) {
        case "app_info":
          return { version: "0.11.4", platform: "linux", deviceName: host.deviceName, updatesEnabled: false } as T;
        case "secure_store_get":
          return (host.credentials.get(key) ?? null) as T;
        case "secure_store_set":
          host.credentials.set(key, String(args.value));
          return null as T;
        case "secure_store_delete":
          host.credentials.delete(key);
          return null as T;
        case "opener.open_url":
          host.opened.push(String(args.url));
          return null as T;
        case "save_text_file":
          if (host.saveDialog === "cancel") return false as T;
          host.saved.push({ defaultName: String(args.defaultName), contents: String(args.contents) });
          return true as T;
        case "window.show":
          host.shown += 1;
          return null as T;
        case "window.set_focus":
        case "deep_link.get_current":
          return null as T;
        default:
          throw `Command ${command} not found`;
      }
    },
    listen: async (_event, handler) => {
      listeners.add(handler);
      return async () => void listeners.delete(handler);
    },
  };
  return { host, transport };
}

/** A fresh interface: new stores, a new bridge over a fake host and a new service container. */
export function freshAccount(
  baseUrl: string,
  parts: Partial<SessionParts> = {},
  options: { credentials?: Map<string, string>; fetch?: typeof fetch; loadCrypto?: () => Promise<unknown> } = {},
) {
  const { host, transport } = fakeHost();
  if (options.credentials) host.credentials = options.credentials;
  const bridge = createDesktopBridge({ transport });
  useSessionStore.setState({ ...initialSession }, true);
  useMfaChallengeStore.setState({ challenge: null });
  useBrowserSignInStore.setState({ pending: null, completing: false, error: null });
  rememberedPassword.forget();
  const services = createServices({
    bridge,
    baseUrl,
    keyOps: inThreadKeyOps,
    parts,
    ...(options.fetch ? { fetch: options.fetch } : {}),
    ...(options.loadCrypto ? { loadCrypto: options.loadCrypto } : {}),
  });
  // As boot does: the workbench's stores reach the service through this container.
  disposeAllWorkspaceStores();
  configureWorkspaceStores({ api: services.api, persistenceFor: () => null, retryEvents: typeof window === "undefined" ? null : window });
  return { host, bridge, services };
}

/** Key-value rows in memory, one map per user, standing in for the local store. */
export function memoryUserValues() {
  const rows = new Map<string, string>();
  return {
    rows,
    open: async (userId: string) => ({
      get: async (name: string) => rows.get(`${userId}:${name}`) ?? null,
      set: async (name: string, value: string) => {
        rows.set(`${userId}:${name}`, value);
      },
    }),
  };
}

/** A signed-in user's record, for screens that only read it; the id is given or a fixed one. */
export function sampleUser(id = "0190a000-0000-7000-8000-000000000001"): User {
  return {
    id,
    email: "u1@example.test",
    username: "u1",
    firstName: "U",
    lastName: "",
    status: "active",
    emailVerified: true,
    hasPassword: true,
    encryptionSetUp: true,
    preferences: { theme: "dark" },
    mfa: { totpEnabled: false, passkeyCount: 0 },
    createdAt: "2026-01-01T00:00:00.000Z",
  };
}
