import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { type DevService, startDevService } from "../shared/api/devService.testkit";
import { codeChallenge } from "../shared/pkce";
import { freshAccount } from "./account.testkit";
import {
  SIGN_IN_WINDOW_MS,
  cancelBrowserSignIn,
  handleSignInCallback,
  signInPageUrl,
  startBrowserSignIn,
  useBrowserSignInStore,
} from "./browserSignIn";
import { REFRESH_TOKEN_KEY } from "./services";
import { useSessionStore } from "./sessionStore";

let svc: DevService;
beforeAll(async () => {
  svc = await startDevService();
}, 30_000);
afterAll(() => svc?.stop());

let account: ReturnType<typeof freshAccount>;
beforeEach(() => {
  account = freshAccount(svc.url);
});

const T0 = 1_700_000_000_000;
const pending = () => useBrowserSignInStore.getState().pending!;

/** What the browser does on the development sign-in page: approve, and follow to the app's link. */
async function approve(page: string): Promise<string> {
  const shown = await fetch(page);
  expect(shown.status).toBe(200);
  const form = new URLSearchParams();
  for (const [, name, value] of (await shown.text()).matchAll(/name="([^"]+)" value="([^"]*)"/g)) form.set(name!, value!.replace(/&amp;/g, "&"));
  const answer = await fetch(new URL("/auth/login", svc.url), { method: "POST", body: form, redirect: "manual" });
  return answer.headers.get("location")!;
}

describe("PKCE and the page address", () => {
  it("makes the S256 challenge of the RFC 7636 example", async () => {
    expect(await codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")).toBe("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  });

  it("opens the service's page with the query in its order", async () => {
    await startBrowserSignIn("github", T0);
    const p = pending();
    expect(p.verifier).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(p.state).toMatch(/^[A-Za-z0-9_-]{22}$/);
    expect(p).toMatchObject({ method: "github", startedAt: T0 });
    expect(p.url).toBe(signInPageUrl(svc.url, await codeChallenge(p.verifier), p.state, "github"));
    expect(p.url).toMatch(new RegExp(`^${svc.url}/auth/login\\?client=desktop&code_challenge=[^&]+&state=[^&]+&redirect_uri=velloran%3A%2F%2Fauth%2Fcallback&provider=github$`));
    expect(account.host.opened).toEqual([p.url]);
  });

  it("clears the pending sign-in when the browser cannot be opened, and says so", async () => {
    account.host.failing.add("opener.open_url");
    await expect(startBrowserSignIn("google")).rejects.toMatchObject({ name: "BrowserNotOpenedError", hostMessage: "opener.open_url failed" });
    expect(useBrowserSignInStore.getState().pending).toBeNull();
  });
});

describe("the callback", () => {
  it("completes the sign-in with the link the page sends back", async () => {
    await startBrowserSignIn("google");
    const link = await approve(pending().url);
    expect(await handleSignInCallback(link)).toBe(true);
    expect(useSessionStore.getState()).toMatchObject({ status: "signedIn" });
    expect(useSessionStore.getState().user?.email).toBe("dev@velloran.localhost");
    expect(account.host.credentials.get(REFRESH_TOKEN_KEY)).toBeTruthy();
    expect(useBrowserSignInStore.getState()).toMatchObject({ pending: null, completing: false, error: null });
    expect(account.host.shown).toBe(1);
  });

  it.each([
    ["not a URL", (_s: string) => "not a url", true],
    ["another link", (s: string) => `velloran://oauth2/callback?code=c&state=${s}`, true],
    ["a wrong state", (_s: string) => "velloran://auth/callback?code=c&state=other", true],
    ["no code", (s: string) => `velloran://auth/callback?state=${s}`, true],
    ["no pending sign-in", (s: string) => `velloran://auth/callback?code=c&state=${s}`, false],
  ])("is not consumed with %s", async (_name, link, keepPending) => {
    await startBrowserSignIn("google");
    const state = pending().state;
    if (!keepPending) cancelBrowserSignIn();
    expect(await handleSignInCallback(link(state))).toBe(false);
    expect(useBrowserSignInStore.getState().pending !== null).toBe(keepPending);
    expect(useSessionStore.getState().status).toBe("booting");
  });

  it.each([
    [SIGN_IN_WINDOW_MS + 1, false],
    [SIGN_IN_WINDOW_MS, true],
  ])("arriving %i ms after the start is consumed: %s", async (after, consumed) => {
    await startBrowserSignIn("github", Date.now());
    const link = await approve(pending().url);
    expect(await handleSignInCallback(link, pending().startedAt + after)).toBe(consumed);
    expect(useBrowserSignInStore.getState().pending).toBeNull();
    expect(useBrowserSignInStore.getState().error).toBeNull();
  });

  it("keeps the failure when the exchange is refused and lets the next start clear it", async () => {
    await startBrowserSignIn("google");
    const state = pending().state;
    expect(await handleSignInCallback(`velloran://auth/callback?code=forged&state=${state}`)).toBe(false);
    expect(useBrowserSignInStore.getState()).toMatchObject({ pending: null, completing: false });
    expect(useBrowserSignInStore.getState().error).not.toBeNull();
    await startBrowserSignIn("google");
    expect(useBrowserSignInStore.getState().error).toBeNull();
  });
});
