// @vitest-environment jsdom
import "@testing-library/jest-dom/vitest";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { AppRoot } from "./AppRoot";
import { preloadScreens } from "./lazyScreens";
import { createQueryClient } from "./queryClient";
import { resetStartLinksForTests } from "../platform/desktopBridge";
import { type DevService, recordingFetch, startDevService, totpCode, uniqueEmail } from "../shared/api/devService.testkit";
import { freshAccount } from "../account/account.testkit";
import { useSessionStore } from "../account/sessionStore";

// Answers of the development service (and key derivations) take longer while other suites run.

let svc: DevService;
beforeAll(async () => {
  await preloadScreens();
  svc = await startDevService();
}, 30_000);
afterAll(() => svc?.stop());
beforeEach(() => {
  resetStartLinksForTests();
  localStorage.clear();
});
afterEach(cleanup);

const PASSWORD = "correct horse 1";
const path = () => window.location.hash.replace(/^#/, "");
const byId = (id: string) => screen.getByTestId(id);
const type = (id: string, value: string) => fireEvent.change(byId(id), { target: { value } });
const paste = (id: string, text: string) => fireEvent.paste(byId(`${id}-digit-0`), { clipboardData: { getData: () => text } });
const mailedCode = async (email: string): Promise<string> =>
  (await svc.dev("GET", `/dev/mailbox?email=${encodeURIComponent(email)}`)).messages.at(-1).code;

const observers: MutationObserver[] = [];
afterEach(() => observers.splice(0).forEach((observer) => observer.disconnect()));

/**
 * The screens put up from now on, in order, by their layout's test id: a screen that flashes by
 * is in the list, and one taken down and put up again is in it twice.
 */
function recordScreens(): string[] {
  const seen: string[] = [];
  const counted = new WeakSet<Element>();
  const observer = new MutationObserver((records) => {
    for (const record of records)
      for (const node of record.addedNodes) {
        if (!(node instanceof HTMLElement)) continue;
        const layouts = node.matches(".vl-auth-layout") ? [node] : [...node.querySelectorAll<HTMLElement>(".vl-auth-layout")];
        for (const layout of layouts.filter((l) => !counted.has(l))) {
          counted.add(layout);
          seen.push(layout.dataset.testid ?? "layout");
        }
      }
  });
  observer.observe(document.body, { childList: true, subtree: true });
  observers.push(observer);
  return seen;
}
/** Long enough for a late second navigation to have landed. */
const settle = () => new Promise((done) => setTimeout(done, 600));

/** The program signed out on the given route, against the development service. */
function open(route: string) {
  const recorder = recordingFetch();
  const account = freshAccount(svc.url, {}, { fetch: recorder.fetch });
  useSessionStore.setState({ status: "signedOut" });
  window.location.hash = route;
  render(<AppRoot bridge={account.bridge} queryClient={createQueryClient()} />);
  return { ...account, recorder };
}

describe("sign-in", () => {
  it("checks both fields at once and sends nothing", async () => {
    const { recorder } = open("/sign-in");
    fireEvent.click(await screen.findByTestId("signin-submit"));
    expect(await screen.findByText("Enter a valid email address")).toBeInTheDocument();
    expect(screen.getByText("Enter your password")).toBeInTheDocument();
    expect(recorder.calls).toHaveLength(0);
  });

  it("shows the service's refusal in the banner", async () => {
    const email = uniqueEmail("w");
    await svc.dev("POST", "/dev/users", { email, password: PASSWORD });
    open("/sign-in");
    type("signin-email", email);
    type("signin-password", "not it 1");
    fireEvent.click(byId("signin-submit"));
    expect(await screen.findByTestId("signin-error")).toHaveTextContent("Incorrect email or password.");
  });

  it("answers two-factor with an authenticator code and goes on to encryption set-up", async () => {
    const email = uniqueEmail("t");
    const { totpSecret } = await svc.dev("POST", "/dev/users", { email, password: PASSWORD, totp: true });
    const seen = recordScreens();
    const { host } = open("/sign-in");
    // A slow credential store: the session is still being stored when the code has been taken.
    host.delays.set("secure_store_set", 150);
    type("signin-email", `  ${email} `);
    type("signin-password", PASSWORD);
    fireEvent.click(byId("signin-submit"));
    expect(await screen.findByTestId("mfa-screen")).toHaveTextContent(`Enter the 6-digit code from your authenticator app for ${email}.`);
    paste("mfa-code", "000000");
    expect(await screen.findByTestId("mfa-error")).toBeInTheDocument();
    expect(byId("mfa-code-digit-0")).toHaveValue("");
    await waitFor(() => expect(byId("mfa-code-digit-0")).toHaveFocus());
    fireEvent.click(byId("mfa-use-recovery"));
    expect(byId("mfa-recovery")).toBeInTheDocument();
    expect(screen.queryByTestId("mfa-error")).toBeNull();
    fireEvent.click(byId("mfa-use-app"));
    const code = totpCode(totpSecret);
    paste("mfa-code", `${code.slice(0, 3)}-${code.slice(3)}`);
    expect(await screen.findByTestId("encryption-setup")).toBeInTheDocument();
    expect(path()).toBe("/encryption/setup");
    await settle();
    expect(seen).toEqual(["sign-in-screen", "mfa-screen", "encryption-setup"]);
  });

  it("e-mails a code for the challenge, counts down and signs in with it", async () => {
    const email = uniqueEmail("m");
    await svc.dev("POST", "/dev/users", { email, password: PASSWORD, totp: true });
    open("/sign-in");
    type("signin-email", email);
    type("signin-password", PASSWORD);
    fireEvent.click(byId("signin-submit"));
    const mail = await screen.findByTestId("mfa-email");
    expect(mail).toHaveTextContent("Email me a code");
    // A refused recovery code first: its banner goes once a code is mailed.
    fireEvent.click(byId("mfa-use-recovery"));
    type("mfa-recovery", "aaaa-aaaa");
    fireEvent.click(byId("mfa-submit"));
    expect(await screen.findByTestId("mfa-error")).toHaveTextContent("That code is incorrect.");
    fireEvent.click(mail);
    expect(await screen.findByText(`We emailed a 6-digit code to ${email}.`)).toBeInTheDocument();
    expect(screen.queryByTestId("mfa-error")).toBeNull();
    expect(byId("mfa-email")).toHaveTextContent(/^Resend in \d:\d\d$/);
    expect(byId("mfa-email")).toBeDisabled();
    expect(await screen.findByTestId("toast")).toHaveTextContent("New code sent.");
    paste("mfa-code", await mailedCode(email));
    expect(await screen.findByTestId("encryption-setup")).toBeInTheDocument();
  });

  it("says so when no browser can be opened for a browser sign-in", async () => {
    const { host } = open("/sign-in");
    host.failing.add("opener.open_url");
    fireEvent.click(await screen.findByTestId("signin-google"));
    expect(await screen.findByTestId("signin-error")).toHaveTextContent(
      "No web browser could be opened. Set a default browser on this computer and try again.",
    );
    expect(screen.queryByTestId("signin-browser-waiting")).toBeNull();
  });

  it("sends an unverified account to the confirmation screen with a notice", async () => {
    const email = uniqueEmail("Unverified");
    await svc.dev("POST", "/dev/users", { email: email.toLowerCase(), password: PASSWORD, verified: false });
    open("/sign-in");
    type("signin-email", email);
    type("signin-password", PASSWORD);
    fireEvent.click(byId("signin-submit"));
    expect(await screen.findByTestId("verify-email-screen")).toBeInTheDocument();
    expect(await screen.findByTestId("toast")).toHaveTextContent("We sent a verification code to your email.");
    expect(path()).toBe(`/verify-email?email=${encodeURIComponent(email.toLowerCase())}`);
  });

  it("signs in through the browser when the link comes back, and shows the next screen once", async () => {
    const seen = recordScreens();
    const { host } = open("/sign-in");
    // Bringing the window forward takes a while; nothing may navigate once it has.
    host.delays.set("window.show", 200);
    fireEvent.click(await screen.findByTestId("signin-github"));
    expect(await screen.findByTestId("signin-browser-waiting")).toHaveTextContent("Continue in your browser");
    await waitFor(() => expect(host.opened).toHaveLength(1));
    const page = await fetch(host.opened[0]!);
    const form = new URLSearchParams();
    for (const [, name, value] of (await page.text()).matchAll(/name="([^"]+)" value="([^"]*)"/g)) form.set(name!, value!);
    const approved = await fetch(`${svc.url}/auth/login`, { method: "POST", body: form, redirect: "manual" });
    act(() => host.sendLinks([approved.headers.get("location")!]));
    expect(await screen.findByTestId("encryption-setup")).toBeInTheDocument();
    await waitFor(() => expect(host.shown).toBe(1));
    await settle();
    expect(seen).toEqual(["sign-in-screen", "encryption-setup"]);
    expect(path()).toBe("/encryption/setup");
  });
});

describe("the theme before sign-in", () => {
  it("follows a light system on a new device from the first frame, and stays light once signed in", async () => {
    const email = uniqueEmail("t");
    await svc.dev("POST", "/dev/users", { email, password: PASSWORD });
    const matchMedia = window.matchMedia;
    window.matchMedia = ((query: string) => ({ matches: query === "(prefers-color-scheme: light)", addEventListener() {}, removeEventListener() {} })) as unknown as typeof window.matchMedia;
    document.documentElement.dataset.theme = "dark";
    // The theme each screen is first put up in.
    const themes: string[] = [];
    const observer = new MutationObserver((records) => {
      for (const record of records)
        for (const node of record.addedNodes)
          if (node instanceof HTMLElement && (node.matches(".vl-auth-layout") || node.querySelector(".vl-auth-layout"))) themes.push(document.documentElement.dataset.theme!);
    });
    observer.observe(document.body, { childList: true, subtree: true });
    observers.push(observer);
    try {
      open("/sign-in");
      await screen.findByTestId("signin-email");
      type("signin-email", email);
      type("signin-password", PASSWORD);
      fireEvent.click(byId("signin-submit"));
      expect(await screen.findByTestId("encryption-setup")).toBeInTheDocument();
      expect(themes.length).toBeGreaterThanOrEqual(2);
      expect(new Set(themes)).toEqual(new Set(["light"]));
      expect(document.documentElement.dataset.theme).toBe("light");
    } finally {
      window.matchMedia = matchMedia;
    }
  });
});

describe("sign-up and confirmation", () => {
  it("checks the username while typing, creates the account and confirms it with a pasted code", async () => {
    const seen = recordScreens();
    const { recorder } = open("/sign-up");
    const submit = await screen.findByTestId("signup-submit");
    type("signup-username", "Ad Min");
    expect(byId("signup-username")).toHaveValue("admin");
    expect(screen.getByText("This username is reserved")).toBeInTheDocument();
    type("signup-username", "a..b");
    expect(screen.getByText("Can't contain two dots in a row")).toBeInTheDocument();
    expect(recorder.count("GET", "/v1/auth/username-available")).toBe(0);

    const username = `n${Date.now() % 1e9}`;
    const email = uniqueEmail("Signup");
    type("signup-username", username);
    expect(screen.getByText("Checking…")).toBeInTheDocument();
    expect(await screen.findByTestId("username-available", {}, { timeout: 3000 })).toHaveTextContent(`@${username} is available`);
    type("signup-first-name", "Nia");
    type("signup-email", email);
    type("signup-password", "abcdef1");
    expect(submit).toBeDisabled();
    expect(byId("signup-password-rules").querySelector('[data-rule="min_length"]')).toHaveAttribute("data-ok", "false");
    type("signup-password", "abcdefg1");
    expect(byId("signup-password-rules").querySelector('[data-rule="min_length"]')).toHaveAttribute("data-ok", "true");
    fireEvent.click(submit);
    expect(await screen.findByTestId("verify-email-screen")).toHaveTextContent(email.toLowerCase());

    paste("verify-otp", "000000");
    expect(await screen.findByTestId("verify-error")).toHaveTextContent(/That code is incorrect\. \d attempts? left\./);
    expect(byId("verify-otp-digit-0")).toHaveValue("");
    await waitFor(() => expect(byId("verify-otp-digit-0")).toHaveFocus());
    expect(byId("verify-resend")).toBeDisabled();
    paste("verify-otp", (await mailedCode(email.toLowerCase())).replace(/(\d{3})/, "$1 "));
    expect(await screen.findByTestId("encryption-setup")).toBeInTheDocument();
    expect(useSessionStore.getState().user?.username).toBe(username);
    await settle();
    expect(seen).toEqual(["sign-up-screen", "verify-email-screen", "encryption-setup"]);
  });

  it("shows a taken username under the field", async () => {
    const email = uniqueEmail("taken");
    const username = `tk${Date.now() % 1e9}`;
    await svc.dev("POST", "/dev/users", { email, password: PASSWORD, username });
    open("/sign-up");
    type("signup-username", username);
    expect(await screen.findByText("This username is already taken", {}, { timeout: 3000 })).toBeInTheDocument();
  });

  it.each([
    ["/verify-email", "sign-up-screen"],
    ["/reset-password", "forgot-password-screen"],
  ])("%s without an address leads to %s", async (route, testId) => {
    open(route);
    expect(await screen.findByTestId(testId)).toBeInTheDocument();
  });
});

describe("forgotten password", () => {
  it("sends a code, refuses a wrong code and a password equal to the e-mail, and resets with the mailed code", async () => {
    const email = uniqueEmail("reset");
    await svc.dev("POST", "/dev/users", { email, password: PASSWORD });
    open("/forgot-password");
    type("forgot-email", ` ${email.toUpperCase()} `);
    fireEvent.click(byId("forgot-submit"));
    expect(await screen.findByTestId("reset-password-screen")).toHaveTextContent(email);
    expect(await screen.findByTestId("toast")).toHaveTextContent("If an account exists for that email, we sent a code.");
    paste("reset-otp", "000000");
    type("reset-password", "new horse 2");
    fireEvent.click(byId("reset-submit"));
    expect(await screen.findByTestId("reset-error")).toHaveTextContent(/That code is incorrect\. \d attempts? left\./);
    expect(byId("reset-otp-digit-0")).toHaveValue("");
    await waitFor(() => expect(byId("reset-otp-digit-0")).toHaveFocus());
    paste("reset-otp", await mailedCode(email));
    type("reset-password", email);
    expect(byId("reset-submit")).toBeDisabled();
    type("reset-password", "new horse 2");
    fireEvent.click(byId("reset-submit"));
    expect(await screen.findByTestId("sign-in-screen")).toBeInTheDocument();
    expect(screen.getAllByTestId("toast").at(-1)).toHaveTextContent("Password updated. Sign in with your new password.");
  });
});
