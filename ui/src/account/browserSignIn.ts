// Sign-in through the system browser: an authorization code with PKCE, answered by a
// velloran://auth/callback link.
import { create } from "zustand";
import { base64url, codeChallenge } from "../shared/pkce";
import { completeSignIn, getServices } from "./session";

export type BrowserProvider = "google" | "github" | "passkey";
export const SIGN_IN_REDIRECT = "velloran://auth/callback";
/** A callback that arrives later than this after the start is dropped. */
export const SIGN_IN_WINDOW_MS = 600_000;

export interface PendingSignIn {
  method: BrowserProvider;
  verifier: string;
  state: string;
  url: string;
  startedAt: number;
}

export interface BrowserSignInState {
  pending: PendingSignIn | null;
  completing: boolean;
  error: unknown;
}

export const useBrowserSignInStore = create<BrowserSignInState>(() => ({ pending: null, completing: false, error: null }));

const randomText = (size: number) => base64url(crypto.getRandomValues(new Uint8Array(size)));

/** The service's browser sign-in page for one attempt. */
export function signInPageUrl(baseUrl: string, challenge: string, state: string, provider: BrowserProvider): string {
  const query = new URLSearchParams({
    client: "desktop",
    code_challenge: challenge,
    state,
    redirect_uri: SIGN_IN_REDIRECT,
    provider,
  });
  return `${baseUrl.replace(/\/+$/, "")}/auth/login?${query}`;
}

/**
 * The host could not open the sign-in page: no browser is installed or set as the default for
 * web pages, or it did not start. The host's own words are kept for whoever looks closer.
 */
export class BrowserNotOpenedError extends Error {
  override name = "BrowserNotOpenedError";
  constructor(readonly hostMessage: string) {
    super(`The sign-in page could not be opened in a browser: ${hostMessage}`);
  }
}

export const NO_BROWSER_MESSAGE = "No web browser could be opened. Set a default browser on this computer and try again.";

async function openPage(url: string): Promise<void> {
  try {
    await getServices().bridge.browser.open(url);
  } catch (error) {
    throw new BrowserNotOpenedError(error instanceof Error ? error.message : String(error));
  }
}

/** Starts a browser sign-in; a failure to open the browser is thrown to the caller. */
export async function startBrowserSignIn(provider: BrowserProvider, now = Date.now()): Promise<void> {
  const { baseUrl } = getServices();
  const verifier = randomText(32);
  const state = randomText(16);
  const url = signInPageUrl(baseUrl, await codeChallenge(verifier), state, provider);
  useBrowserSignInStore.setState({ pending: { method: provider, verifier, state, url, startedAt: now }, completing: false, error: null });
  try {
    await openPage(url);
  } catch (error) {
    useBrowserSignInStore.setState({ pending: null });
    throw error;
  }
}

export async function reopenBrowserSignIn(): Promise<void> {
  const pending = useBrowserSignInStore.getState().pending;
  if (pending) await openPage(pending.url);
}

export function cancelBrowserSignIn(): void {
  useBrowserSignInStore.setState({ pending: null, completing: false, error: null });
}

function isSignInCallback(url: URL): boolean {
  // The host of a custom-scheme URL is its first segment: velloran://auth/callback has host
  // "auth" and path "/callback".
  return url.protocol === "velloran:" && `${url.host}${url.pathname}` === "auth/callback";
}

/** Completes the pending browser sign-in with a callback link; answers whether it took the link. */
export async function handleSignInCallback(link: string, now = Date.now()): Promise<boolean> {
  let url: URL;
  try {
    url = new URL(link);
  } catch {
    return false;
  }
  if (!isSignInCallback(url)) return false;
  const { pending, completing } = useBrowserSignInStore.getState();
  const code = url.searchParams.get("code");
  if (!pending || completing || !code || url.searchParams.get("state") !== pending.state) return false;
  if (now - pending.startedAt > SIGN_IN_WINDOW_MS) {
    useBrowserSignInStore.setState({ pending: null, completing: false, error: null });
    return false;
  }
  useBrowserSignInStore.setState({ completing: true, error: null });
  const s = getServices();
  try {
    const session = await s.api.auth.token({ code, codeVerifier: pending.verifier, device: await s.deviceInfo() });
    await completeSignIn(session);
  } catch (error) {
    useBrowserSignInStore.setState({ pending: null, completing: false, error });
    return false;
  }
  useBrowserSignInStore.setState({ pending: null, completing: false });
  await s.bridge.window.showMain().catch(() => undefined);
  return true;
}
