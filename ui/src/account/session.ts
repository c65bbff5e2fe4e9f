// The session actions: who is signed in on this device, with which tokens, and how that ends.
import type { KeyOps } from "../crypto/keyOps";
import type { Bridge } from "../platform/bridgeTypes";
import { ApiError } from "../shared/api/apiError";
import { isMfaChallenge } from "../shared/api/mfaChallenge";
import type { MfaMethod, Session, MfaChallenge, User } from "../shared/api/records";
import { markOnce, SIGNED_IN_FROM_COPIES_MARK, SIGNED_IN_MARK } from "../shared/marks";
import { setThemePreference } from "../shared/settings/theme";
import { connectOAuth2Services } from "../request/oauth2Host";
import { lastUserId } from "./lastUser";
import { createServiceContainer, type ServicesOptions, type Services, type SessionParts } from "./services";
import { initialSession, rememberedPassword, useMfaChallengeStore, useSessionStore, type EncryptionState } from "./sessionStore";

let services: Services | null = null;

/** Builds the service container once, at boot. */
export function createServices(options: {
  bridge: Bridge;
  baseUrl: string;
  keyOps: KeyOps;
  parts?: Partial<SessionParts>;
  fetch?: ServicesOptions["fetch"];
  loadCrypto?: ServicesOptions["loadCrypto"];
  ciphersReady?: ServicesOptions["ciphersReady"];
}): Services {
  services = createServiceContainer({ ...options, onSessionEnded });
  return services;
}

export function getServices(): Services {
  if (!services) throw new Error("Services are not initialised");
  return services;
}

connectOAuth2Services({
  send: (spec) => getServices().bridge.http.send(spec),
  openBrowser: (url) => getServices().bridge.browser.open(url),
  baseUrl: () => getServices().baseUrl,
  values: (userId) => getServices().parts.openUserValues(userId),
});

/** The service was not reached, or could not answer: nothing here says the session is over. */
const isUnreachable = (error: unknown) =>
  error instanceof ApiError && (error.status === 0 || error.status >= 500 || error.status === 429);

function applyTheme(user: User): void {
  try {
    setThemePreference(user.preferences.theme);
  } catch {
    // the theme is the device's; a failure changes nothing else
  }
}

function signedIn(user: User, encryption: EncryptionState, offline: boolean): void {
  applyTheme(user);
  useSessionStore.setState({ status: "signedIn", user, encryption, bootError: null, sessionEnded: false, offline });
}

/**
 * Forgets everything a signed-in user had open on this device: the workspace stores, the local
 * store, tabs, OAuth 2.0 tokens and responses, so the next user never sees them.
 */
function releaseUserState(parts: SessionParts): void {
  for (const step of [parts.disposeAllWorkspaceStores, parts.closeLocalStore, parts.resetTabs, parts.resetOAuth2Tokens, parts.resetResponses, parts.resetEnvironments, parts.resetTreeViews]) {
    try {
      step();
    } catch {
      // each step stands alone
    }
  }
}

export { lastUserId };

let booting: Promise<void> | null = null;

/**
 * Starts the session from the stored refresh token; never fails. A call while one is running
 * (start-up begins one before the boot screen asks) joins it.
 */
export function bootSession(): Promise<void> {
  booting ??= startSession().finally(() => {
    booting = null;
  });
  return booting;
}

async function startSession(): Promise<void> {
  const s = getServices();
  useSessionStore.setState({ status: "booting", bootError: null });
  // The device id is made while the refresh token is read; it is in place before anything is
  // sent, and before this start ends.
  const device = s.deviceInfo().catch(() => undefined);
  if (!(await s.tokens.getRefresh())) {
    useSessionStore.setState({ status: "signedOut" });
    await device;
    return;
  }
  await device;
  // The last user's local store opens meanwhile: the keys' copies and the workspaces' items are
  // read there (the library is not needed for them; it loads once the first screen is up).
  const last = lastUserId();
  if (last) void s.parts.openUserValues(last).catch(() => undefined);
  // The last user's workbench is shown from this device's copies while the service is asked.
  const copies = { shown: false };
  const fromCopies = last ? resumeFromCopies(last, copies) : Promise.resolve(false);
  try {
    await s.api.refreshTokens();
    const user = await s.api.me.get();
    // The device's copy of the user is written meanwhile (its writes never fail).
    void s.offlineCache.rememberUser(user);
    const encryption = await s.parts.encryptionStatus(user, s);
    // What was shown from the copies goes unless the same user's keys are still unlocked. Copies
    // not read yet are not waited for: they find the session started and show nothing.
    if (copies.shown && (user.id !== useSessionStore.getState().user?.id || encryption !== "unlocked")) releaseShown(s.parts);
    signedIn(user, encryption, false);
    markOnce(SIGNED_IN_MARK);
  } catch (error) {
    if (isUnreachable(error)) {
      if (await fromCopies) {
        useSessionStore.setState({ offline: true });
        return;
      }
      if (await resumeOffline()) return;
      useSessionStore.setState({ bootError: "network" });
      return;
    }
    // A refused refresh has already ended the session through the client (with its notice);
    // any other refusal ends it quietly.
    await s.tokens.clear();
    if (copies.shown) releaseShown(s.parts);
    useSessionStore.setState({ status: "signedOut", user: null });
  }
}

/**
 * Signs the last user in from this device's copies of the user and the key record, while the
 * start is still waiting for the service; true when it did. Only an unlocked key shows anything.
 */
async function resumeFromCopies(userId: string, copies: { shown: boolean }): Promise<boolean> {
  const s = getServices();
  try {
    const [user, unlocked] = await Promise.all([s.offlineCache.lastUser(), s.keys.unlockFromCopy(userId)]);
    // The service may have answered meanwhile: its answer stands, and a refusal locks again.
    const { status } = useSessionStore.getState();
    if (unlocked && status === "signedOut") s.parts.lockEncryption();
    if (!unlocked || status !== "booting" || user?.id !== userId || !user.encryptionSetUp) return false;
    signedIn(user, "unlocked", false);
    copies.shown = true;
    markOnce(SIGNED_IN_FROM_COPIES_MARK);
    return true;
  } catch {
    return false;
  }
}

/** Forgets what was shown from the copies: the keys, the cache and the user's open state. */
function releaseShown(parts: SessionParts): void {
  parts.lockEncryption();
  parts.clearQueryCache();
  releaseUserState(parts);
}

/** Signs the last user of this device in without the service, when their key is unlocked here. */
export async function resumeOffline(): Promise<boolean> {
  const s = getServices();
  const user = await s.offlineCache.lastUser();
  if (!user) return false;
  const encryption = await s.parts.encryptionStatus(user, s).catch(() => null);
  if (encryption !== "unlocked") return false;
  signedIn(user, "unlocked", true);
  return true;
}

/** Brings an offline session back online once the service answers. */
export async function resumeOnline(): Promise<void> {
  if (!useSessionStore.getState().offline) return;
  const s = getServices();
  try {
    await s.api.refreshTokens();
    const user = await s.api.me.get();
    await s.offlineCache.rememberUser(user);
    useSessionStore.setState({ user, offline: false });
  } catch (error) {
    if (isUnreachable(error)) return;
    await s.tokens.clear();
    releaseShown(s.parts);
    useSessionStore.setState({ status: "signedOut", user: null, encryption: null, offline: false, sessionEnded: true });
  }
}

export async function completeSignIn(session: Session): Promise<void> {
  const s = getServices();
  await s.tokens.setTokens(session.tokens);
  const encryption = await s.parts.encryptionStatus(session.user, s);
  await s.offlineCache.rememberUser(session.user);
  signedIn(session.user, encryption, false);
}

/** E-mail sign-in: answers the two-factor challenge when one is asked for, else null. */
export async function signIn(email: string, password: string): Promise<MfaChallenge | null> {
  const s = getServices();
  const result = await s.api.auth.login({ email, password, device: await s.deviceInfo() });
  rememberedPassword.remember(password);
  if (isMfaChallenge(result)) {
    useMfaChallengeStore.setState({ challenge: { ...result, email } });
    return result;
  }
  await completeSignIn(result);
  return null;
}

export async function verifyMfa(method: MfaMethod, code: string): Promise<void> {
  const waiting = useMfaChallengeStore.getState().challenge;
  if (!waiting) throw new Error("No sign-in waiting for a code");
  const s = getServices();
  const session = await s.api.auth.mfaVerify({ mfaToken: waiting.mfaToken, method, code, device: await s.deviceInfo() });
  // The challenge is spent, but it goes only once the user is signed in: without it the
  // two-factor screen would send the user back to sign-in while the session is being stored.
  try {
    await completeSignIn(session);
  } finally {
    useMfaChallengeStore.setState({ challenge: null });
  }
}

export async function verifySignup(email: string, code: string): Promise<void> {
  const s = getServices();
  const password = rememberedPassword.get();
  const session = await s.api.auth.verifySignup({
    email,
    code,
    device: await s.deviceInfo(),
    ...(password !== null ? { password } : {}),
  });
  await completeSignIn(session);
}

// Set while the user signs out (or deletes the account): the calls that fail meanwhile are no
// session ending on its own.
let signingOut = false;

/** Signs out on this device; never fails, always ends signed out. */
/** How long the service is given to hear of a sign-out. */
export const SIGN_OUT_TELL_MS = 5_000;

/**
 * Ends the session on this device at once; the service hears of it afterwards, in the
 * background and for a few seconds at most, so a stalled network never holds the sign-out.
 */
export async function signOut(): Promise<void> {
  signingOut = true;
  try {
    await leave();
  } finally {
    signingOut = false;
  }
}

async function leave(): Promise<void> {
  const s = getServices();
  const userId = useSessionStore.getState().user?.id ?? null;
  const held = { access: s.tokens.getAccess() ?? null, refreshToken: (await Promise.resolve(s.tokens.getRefresh()).catch(() => null)) ?? null };
  await s.tokens.clear();
  await Promise.resolve()
    .then(() => s.parts.wipeKeys(userId))
    .catch(() => undefined);
  s.offlineCache.forgetLastUser();
  rememberedPassword.forget();
  s.parts.clearQueryCache();
  releaseUserState(s.parts);
  useMfaChallengeStore.setState({ challenge: null });
  useSessionStore.setState({ ...initialSession, status: "signedOut" }, true);
  void s.api.auth.endSession(held, SIGN_OUT_TELL_MS).catch(() => undefined);
}

/** The service refused a token refresh: the session is over, the stored private key stays. */
export function onSessionEnded(): void {
  if (signingOut || useSessionStore.getState().status === "signedOut") return;
  if (services) releaseShown(services.parts);
  useSessionStore.setState({ status: "signedOut", user: null, encryption: null, accessToken: null, sessionEnded: true });
}
