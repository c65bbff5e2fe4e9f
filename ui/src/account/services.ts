import { createEncryptionState, type EncryptionState as KeyState } from "../crypto/encryptionState";
import type { KeyOps } from "../crypto/keyOps";
import type { Bridge } from "../platform/bridgeTypes";
import { createApiClient, type ApiClient, type TokenStore } from "../shared/api/client";
import type { AuthTokens, Platform, User } from "../shared/api/records";
import type { DeviceInfo } from "../shared/api/requests";
import { newId } from "../shared/variables/ids";
import { rememberAppVersion } from "../platform/appVersion";
import { runSignOutResets } from "../shared/signOutResets";
import type { OpenUserValues } from "../sync/localStoreTypes";
import { createOfflineCache, type OfflineCache } from "./offlineCache";
import { useSessionStore, type EncryptionState } from "./sessionStore";

export const REFRESH_TOKEN_KEY = "vl.refreshToken";
export const DEVICE_ID_KEY = "vl.deviceId";

/** Works out whether the user's encryption needs set-up, is locked or is unlocked. */
export type EncryptionStatus = (user: User, services: Services) => Promise<EncryptionState>;

/**
 * What the session reaches in the parts that own keys, stores, tabs and tokens. Each part hands
 * its own in at boot; what is not handed in does nothing.
 */
export interface SessionParts {
  encryptionStatus: EncryptionStatus;
  /** Zero-fills and forgets the unlocked keys and the key ring; with a user id, deletes the stored private key. */
  wipeKeys: (userId: string | null) => Promise<void> | void;
  /** Forgets the unlocked keys and the key ring; the stored private key stays. */
  lockEncryption: () => void;
  clearQueryCache: () => void;
  disposeAllWorkspaceStores: () => void;
  closeLocalStore: () => void;
  resetTabs: () => void;
  resetOAuth2Tokens: () => void;
  resetResponses: () => void;
  /** The active environment and the globals held in memory. */
  resetEnvironments: () => void;
  /** Closes the workbench dialogs and forgets the tree's open rows held in memory. */
  resetTreeViews: () => void;
  /** Opens the key-value rows of a user's local store for the offline cache. */
  openUserValues: OpenUserValues;
}

const nothing = () => undefined;
/** The parts that do nothing until boot hands its own in; the key parts come from the key ring. */
export const defaultSessionParts: Omit<SessionParts, "encryptionStatus" | "wipeKeys" | "lockEncryption"> = {
  clearQueryCache: nothing,
  disposeAllWorkspaceStores: nothing,
  closeLocalStore: nothing,
  // The tabs, and the favourites and recents, which are the user's like the tabs.
  resetTabs: () => runSignOutResets("tabs"),
  // The tokens, and the flow too, so a late callback never runs with the previous user's configuration.
  resetOAuth2Tokens: () => runSignOutResets("oauth2"),
  // The rest is the workbench's: until a workbench has been shown there is nothing to forget.
  resetEnvironments: () => runSignOutResets("environments"),
  // The console and the history go too: they hold request headers and bodies.
  resetResponses: () => runSignOutResets("responses"),
  resetTreeViews: () => runSignOutResets("views"),
  openUserValues: () => Promise.reject(new Error("No local store is open")),
};

export interface Services {
  bridge: Bridge;
  baseUrl: string;
  api: ApiClient;
  tokens: TokenStore & { clear(): Promise<void> };
  keyOps: KeyOps;
  deviceInfo: () => Promise<DeviceInfo>;
  deviceId: () => Promise<string>;
  offlineCache: OfflineCache;
  /** The unlocked private key, the key ring and the encryption status of the signed-in user. */
  keys: KeyState;
  parts: SessionParts;
  /** Settles once the cryptographic library is ready on this thread, loading it on the first call. */
  cryptoReady: () => Promise<void>;
}

export interface ServicesOptions {
  bridge: Bridge;
  baseUrl: string;
  keyOps: KeyOps;
  parts?: Partial<SessionParts>;
  /** Called by the service client when a token refresh is refused. */
  onSessionEnded: () => void;
  fetch?: typeof fetch;
  /**
   * Loads the cryptographic library (once), for the parts that need it: the encryption status
   * and the user's local store wait for it. Without it the library is taken to be ready.
   */
  loadCrypto?: () => Promise<unknown>;
  /**
   * What the encryption status and the user's local store wait for instead, where the envelopes
   * and the user's keys open without the library (`initCryptoWithoutLibrary`).
   */
  ciphersReady?: () => Promise<unknown>;
}

const NAME_MAX_UNITS = 80;

/** The computer name as sent with a sign-in: its first 80 UTF-16 units, or "Desktop". */
export function deviceName(name: string): string {
  return name.slice(0, NAME_MAX_UNITS) || "Desktop";
}

function createTokenStore(bridge: Bridge) {
  let refresh: string | null = null;
  // Callers that ask while the credential store is being read share that read.
  let reading: Promise<string | null> | null = null;
  let writing: Promise<void> = Promise.resolve();
  const write = (op: () => unknown): Promise<void> =>
    (writing = writing.then(op).then(
      () => undefined,
      () => undefined,
    ));
  return {
    getAccess: () => useSessionStore.getState().accessToken,
    getRefresh(): Promise<string | null> {
      if (refresh) return Promise.resolve(refresh);
      reading ??= bridge.secureStore
        .get(REFRESH_TOKEN_KEY)
        .catch(() => null)
        .then((stored) => {
          reading = null;
          if (stored) refresh = stored;
          return stored || null;
        });
      return reading;
    },
    // The tokens are in use once they are in memory; the credential store's write (a slow desktop
    // keyring call) goes on meanwhile. Writes are queued, so a later one never lands first.
    setTokens(tokens: AuthTokens) {
      refresh = tokens.refreshToken;
      useSessionStore.setState({ accessToken: tokens.accessToken });
      void write(() => bridge.secureStore.set(REFRESH_TOKEN_KEY, tokens.refreshToken));
    },
    clear(): Promise<void> {
      refresh = null;
      useSessionStore.setState({ accessToken: null });
      return write(() => bridge.secureStore.delete(REFRESH_TOKEN_KEY));
    },
  };
}

export function createServiceContainer(options: ServicesOptions): Services {
  const { bridge } = options;
  let loading: Promise<void> | null = null;
  const cryptoReady = () =>
    (loading ??= Promise.resolve(options.loadCrypto?.()).then(
      () => undefined,
      (error: unknown) => {
        loading = null;
        throw error;
      },
    ));
  const ciphersReady = options.ciphersReady ?? cryptoReady;
  const givenUserValues = options.parts?.openUserValues ?? defaultSessionParts.openUserValues;
  const openUserValues: OpenUserValues = async (userId) => {
    await ciphersReady();
    return givenUserValues(userId);
  };
  let deviceIdOnce: Promise<string> | null = null;
  const deviceId = () =>
    (deviceIdOnce ??= (async () => {
      const stored = await bridge.secureStore.get(DEVICE_ID_KEY).catch(() => null);
      if (stored) return stored;
      const made = newId();
      await bridge.secureStore.set(DEVICE_ID_KEY, made).catch(() => undefined);
      return made;
    })());
  const tokens = createTokenStore(bridge);
  const api = createApiClient({
    baseUrl: options.baseUrl,
    tokenStore: tokens,
    deviceId,
    onSessionEnded: options.onSessionEnded,
    ...(options.fetch ? { fetch: options.fetch } : {}),
  });
  const keys = createEncryptionState({ secureStore: bridge.secureStore, api, kv: openUserValues });
  const given: SessionParts = {
    ...defaultSessionParts,
    encryptionStatus: (user) => keys.encryptionStatus(user),
    wipeKeys: (userId) => keys.wipeKeys(userId),
    lockEncryption: () => keys.lockEncryption(),
    ...options.parts,
  };
  // Everything after sign-in starts from these two, so they are where the library is awaited.
  const parts: SessionParts = {
    ...given,
    encryptionStatus: async (user, services) => {
      await ciphersReady();
      return given.encryptionStatus(user, services);
    },
    openUserValues,
  };
  return {
    bridge,
    baseUrl: options.baseUrl,
    api,
    tokens,
    keyOps: options.keyOps,
    deviceId,
    async deviceInfo() {
      const [id, info] = await Promise.all([deviceId(), bridge.app.info()]);
      rememberAppVersion(bridge, info.version);
      return { deviceId: id, name: deviceName(info.deviceName), platform: info.platform as Platform, appVersion: info.version };
    },
    offlineCache: createOfflineCache(parts.openUserValues),
    keys,
    parts,
    cryptoReady,
  };
}
