// A host for account tests: the real bridge over a host that keeps credentials in memory, knows
// app_info and records the pages it is asked to open.
import { randomBytes, toBase64 } from "../crypto/bytes";
import { inThreadKeyOps, type GeneratedUserKeys } from "../crypto/keyOps";
import { sodium } from "../crypto/sodium";
import { createDesktopBridge } from "../platform/desktopBridge";
import type { IpcTransport } from "../platform/ipc";
import { uniqueEmail, type DevService } from "../shared/api/devService.testkit";
import type { User } from "../shared/api/records";
import { memoryUserValues } from "../sync/userValues.testkit";
import { configureWorkspaceStores, disposeAllWorkspaceStores } from "../sync/workspaceStores";
import { completeEncryptionSetup } from "./encryption";
import type { SessionParts } from "./services";
import { createServices, signIn } from "./session";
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
  saved: { defaultName: string; contents: string; secret?: boolean }[];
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
          host.saved.push({ defaultName: String(args.defaultName), contents: String(args.contents), ...(args.secret === undefined ? {} : { secret: args.secret === true }) });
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

/** Key material around a real key pair, its wrapped forms random: quick to make, and no passphrase opens it. */
export function keyPairMaterial(): GeneratedUserKeys {
  const { publicKey, privateKey } = sodium().crypto_box_keypair();
  const wrapped = () => ({ nonce: toBase64(randomBytes(24)), ciphertext: toBase64(randomBytes(48)) });
  return {
    publicKey: toBase64(publicKey),
    privateKey,
    kdf: { alg: "argon2id13", salt: toBase64(randomBytes(16)), opsLimit: 3, memLimit: 67_108_864 },
    privateKeyByPassphrase: wrapped(),
    privateKeyByRecovery: wrapped(),
    recoveryKeyCheck: toBase64(randomBytes(32)),
    recoveryWords: [],
  };
}

const PASSWORD = "correct horse 1";

/**
 * Signs the session in as a new user whose encryption is set up and unlocked (a real key pair,
 * random wrapped forms), on a fresh program over a fake host.
 */
export async function sessionUser(service: { url: string; dev: DevService["dev"] }, name: string, options: { fetch?: typeof fetch } = {}) {
  const email = uniqueEmail(name);
  await service.dev("POST", "/dev/users", { email, password: PASSWORD });
  const values = memoryUserValues();
  const account = freshAccount(service.url, { openUserValues: values.open }, options);
  await signIn(email, PASSWORD);
  await completeEncryptionSetup(keyPairMaterial());
  return { ...account, email, id: useSessionStore.getState().user!.id, values };
}
