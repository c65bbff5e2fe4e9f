// @vitest-environment jsdom
// The account and security pages of the settings dialog against the development service.
import "@testing-library/jest-dom/vitest";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { BridgeContext } from "../../platform/BridgeContext";
import type { Bridge } from "../../platform/bridgeTypes";
import { ApiError } from "../../shared/api/apiError";
import { type DevService, devCall, startDevService, totpCode, uniqueEmail } from "../../shared/api/devService.testkit";
import { newId } from "../../shared/variables/ids";
import { ToastProvider } from "../../shared/ui/Toast";
import { TooltipProvider } from "../../shared/ui/Tooltip";
import { SettingsDialog } from ".";
import { freshAccount, type FakeHost } from "../../account/account.testkit";
import { memoryUserValues } from "../../sync/userValues.testkit";
import { handleSignInCallback, startBrowserSignIn, useBrowserSignInStore } from "../../account/browserSignIn";
import { RECOVERY_CODES_FILE_NAME, recoveryCodesFile } from "../../account/securityRules";
import { getServices, signIn, verifyMfa } from "../../account/session";
import { useSessionStore } from "../../account/sessionStore";

let svc: DevService;
beforeAll(async () => {
  svc = await startDevService();
}, 30_000);
afterAll(() => svc?.stop());
beforeEach(() => localStorage.clear());
afterEach(cleanup);

const PASSWORD = "correct horse 1";
const byId = (id: string) => screen.getByTestId(id);
const type = (id: string, value: string) => fireEvent.change(byId(id), { target: { value } });
const click = (id: string) => fireEvent.click(byId(id));
const paste = (id: string, text: string) => fireEvent.paste(byId(`${id}-digit-0`), { clipboardData: { getData: () => text } });
const toasts = () => screen.queryAllByTestId("toast").map((t) => [t.textContent, t.dataset.tone]);
const user = () => useSessionStore.getState().user!;
const lastCode = async (email: string) => (await svc.dev("GET", `/dev/mailbox?email=${encodeURIComponent(email)}`)).messages.at(-1).code as string;

/** Every JSON body sent to the service, by method and path. */
function recordingBodies() {
  const sent: { method: string; path: string; body: unknown }[] = [];
  const fetchFn: typeof fetch = (input, init) => {
    const body = typeof init?.body === "string" ? (JSON.parse(init.body) as unknown) : undefined;
    sent.push({ method: init?.method ?? "GET", path: new URL(String(input)).pathname, body });
    return fetch(input, init);
  };
  return { fetch: fetchFn, sent };
}

interface Signed {
  email: string;
  host: FakeHost;
  bridge: Bridge;
  recoveryCodes: string[];
  totpSecret: string;
  values: ReturnType<typeof memoryUserValues>;
}

/** A seeded user signed in on a fresh interface (with two-factor: answered with a recovery code). */
async function signedIn(options: { totp?: boolean; fetch?: typeof fetch } = {}): Promise<Signed> {
  const email = uniqueEmail("sec");
  const seeded = await svc.dev("POST", "/dev/users", { email, password: PASSWORD, totp: options.totp ?? false });
  const values = memoryUserValues();
  const { host, bridge } = freshAccount(svc.url, { openUserValues: values.open }, options.fetch ? { fetch: options.fetch } : {});
  const recoveryCodes = (seeded.recoveryCodes ?? []) as string[];
  if (await signIn(email, PASSWORD)) await verifyMfa("recovery_code", recoveryCodes.shift()!);
  return { email, host, bridge, recoveryCodes, totpSecret: seeded.totpSecret as string, values };
}

/** A second client of the same account, signed in through the service's own API. */
async function otherClient(email: string) {
  const device = { deviceId: newId(), name: "Other box", platform: "windows", appVersion: "0.11.4" };
  const session = await devCall(svc.url, "POST", "/v1/auth/login", { email, password: PASSWORD, device });
  const me = () => fetch(`${svc.url}/v1/me`, { headers: { authorization: `Bearer ${session.tokens.accessToken}` } });
  const refresh = () =>
    fetch(`${svc.url}/v1/auth/refresh`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ refreshToken: session.tokens.refreshToken, deviceId: device.deviceId }),
    });
  return { me, refresh };
}

function openSettings(bridge: Bridge, page?: "security") {
  const openChanges: boolean[] = [];
  render(
    <BridgeContext.Provider value={bridge}>
      <QueryClientProvider client={new QueryClient()}>
        <TooltipProvider>
          <ToastProvider>
            <SettingsDialog open onOpenChange={(open) => openChanges.push(open)} />
          </ToastProvider>
        </TooltipProvider>
      </QueryClientProvider>
    </BridgeContext.Provider>,
  );
  if (page) click(`settings-nav-${page}`);
  return openChanges;
}

describe("profile", () => {
  it("sends only the changed fields and takes the answer as the session's user", async () => {
    const rec = recordingBodies();
    const { bridge } = await signedIn({ fetch: rec.fetch });
    openSettings(bridge);
    expect(byId("settings-profile-save")).toBeDisabled();
    type("settings-last-name", "  Lee  ");
    expect(byId("settings-profile-save")).toBeEnabled();
    type("settings-first-name", "   ");
    expect(byId("settings-profile-save")).toBeDisabled();
    type("settings-first-name", "Dev");
    click("settings-profile-save");
    await waitFor(() => expect(toasts()).toContainEqual(["Profile updated", "success"]));
    expect(rec.sent.filter((s) => s.method === "PATCH").map((s) => s.body)).toEqual([{ lastName: "Lee" }]);
    expect(user().lastName).toBe("Lee");
  });

  it("shows a taken username under the field until the name changes", async () => {
    await signedIn();
    const takenName = user().username;
    const { bridge } = await signedIn();
    openSettings(bridge);
    type("settings-username", takenName.slice(0, -1));
    type("settings-username", takenName);
    // The check says taken before any save; a race with another account is the service's to refuse.
    await waitFor(() => expect(screen.getByText("This username is already taken")).toBeInTheDocument());
    expect(byId("settings-profile-save")).toBeDisabled();
  });
});

describe("password", () => {
  it("changes the password, signs the other client out and keeps this one", async () => {
    const { email, bridge } = await signedIn();
    const other = await otherClient(email);
    expect((await other.me()).status).toBe(200);
    openSettings(bridge);
    const section = within(byId("password-section"));
    expect(section.getByRole("heading", { name: "Password" })).toBeInTheDocument();
    type("password-current", "not my password 1");
    type("password-new", "a new password 2");
    type("password-confirm", "a new password 3");
    expect(screen.getByText("Passwords don’t match")).toBeInTheDocument();
    expect(byId("password-save")).toBeDisabled();
    type("password-confirm", "a new password 2");
    click("password-save");
    await waitFor(() => expect(byId("password-error")).toHaveTextContent("Your current password is incorrect."));
    expect((byId("password-new") as HTMLInputElement).value).toBe("a new password 2");

    type("password-current", PASSWORD);
    click("password-save");
    await waitFor(() => expect(toasts()).toContainEqual(["Password changed. Your other sessions were signed out.", "success"]));
    expect((byId("password-new") as HTMLInputElement).value).toBe("");
    expect(screen.queryByTestId("password-error")).toBeNull();
    expect(((await (await other.me()).json()) as { error: { code: string } }).error.code).toBe("TOKEN_EXPIRED");
    expect((await other.refresh()).status).toBe(401);
    expect((await getServices().api.me.get()).email).toBe(email);
    await expect(signIn(email, PASSWORD)).rejects.toMatchObject({ code: "INVALID_CREDENTIALS" });
  });
});

describe("e-mail", () => {
  it("changes the address with the code sent to it; a wrong code is emptied and said", async () => {
    const { email, bridge, values } = await signedIn();
    openSettings(bridge);
    expect(byId("email-section")).toHaveTextContent(`You sign in with ${email}.`);
    const newEmail = uniqueEmail("moved");
    type("email-new", ` ${newEmail.toUpperCase()} `);
    expect(byId("email-send")).toBeDisabled();
    type("email-password", PASSWORD);
    click("email-send");
    await waitFor(() => expect(byId("email-section")).toHaveTextContent(`Enter the 6-digit code we sent to ${newEmail}.`));
    const code = await lastCode(newEmail);
    paste("email-code", code === "000000" ? "111111" : "000000");
    await waitFor(() => expect(byId("email-error")).toHaveTextContent("That code is incorrect."));
    expect((byId("email-code-digit-0") as HTMLInputElement).value).toBe("");

    paste("email-code", code);
    await waitFor(() => expect(toasts()).toContainEqual([`Your email is now ${newEmail}`, "success"]));
    expect(user().email).toBe(newEmail);
    expect(JSON.parse(values.rows.get(`${user().id}:me`)!).email).toBe(newEmail);
    expect((byId("email-new") as HTMLInputElement).value).toBe("");
    expect(byId("email-section")).toHaveTextContent(`You sign in with ${newEmail}.`);
  });

  it("says when another account has the address, and Cancel keeps the typed one", async () => {
    const first = await signedIn();
    const { bridge } = await signedIn();
    openSettings(bridge);
    type("email-new", first.email);
    type("email-password", PASSWORD);
    click("email-send");
    await waitFor(() => expect(byId("email-error")).toHaveTextContent("Another account already uses that email."));
    const free = uniqueEmail("free");
    type("email-new", free);
    click("email-send");
    await waitFor(() => expect(byId("email-cancel")).toBeInTheDocument());
    click("email-cancel");
    expect((byId("email-new") as HTMLInputElement).value).toBe(free);
  });
});

describe("two-factor", () => {
  it("turns on with a code from the set-up key, hands out the codes, and the next sign-in asks for one", async () => {
    const written: string[] = [];
    Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText: async (text: string) => void written.push(text) } });
    const { email, host, bridge } = await signedIn();
    openSettings(bridge, "security");
    expect(byId("tfa-status")).toHaveTextContent("Off · Add a code from an authenticator app to password sign-ins.");
    click("tfa-enable");
    await waitFor(() => expect(byId("tfa-setup")).toBeInTheDocument());
    expect(byId("tfa-qr").getAttribute("src")).toMatch(/^data:image\/png;base64,/);
    const secret = byId("tfa-secret").textContent!;
    paste("tfa-code", totpCode(secret));
    await waitFor(() => expect(byId("tfa-codes")).toBeInTheDocument());
    const codes = within(byId("tfa-codes")).getAllByRole("listitem").map((li) => li.textContent!);
    expect(codes).toHaveLength(10);

    click("tfa-copy");
    await waitFor(() => expect(toasts()).toContainEqual(["Recovery codes copied", "success"]));
    expect(written).toEqual([codes.join("\n")]);
    click("tfa-save");
    await waitFor(() => expect(host.saved).toHaveLength(1));
    expect(host.saved[0]).toEqual({ defaultName: RECOVERY_CODES_FILE_NAME, contents: recoveryCodesFile(codes), secret: true });

    expect(byId("tfa-done")).toBeDisabled();
    click("tfa-saved");
    click("tfa-done");
    await waitFor(() => expect(toasts()).toContainEqual(["Two-factor authentication is on", "success"]));
    expect(user().mfa.totpEnabled).toBe(true);
    expect(byId("tfa-status")).toHaveTextContent("On · Signing in with a password also asks for a code");
    cleanup();

    // The next sign-in asks for a code; a recovery code works once.
    freshAccount(svc.url);
    const challenge = await signIn(email, PASSWORD);
    expect(challenge).toMatchObject({ mfaRequired: true });
    await verifyMfa("recovery_code", codes[0]!);
    expect(useSessionStore.getState().status).toBe("signedIn");
    freshAccount(svc.url);
    await signIn(email, PASSWORD);
    await expect(verifyMfa("recovery_code", codes[0]!)).rejects.toMatchObject({ code: "INVALID_CODE" });
    await verifyMfa("recovery_code", codes[1]!);
    expect(useSessionStore.getState().status).toBe("signedIn");
  });

  it("empties a refused set-up code and stays on the set-up step", async () => {
    const { bridge } = await signedIn();
    openSettings(bridge, "security");
    click("tfa-enable");
    await waitFor(() => expect(byId("tfa-setup")).toBeInTheDocument());
    const right = totpCode(byId("tfa-secret").textContent!);
    paste("tfa-code", right === "000000" ? "111111" : "000000");
    await waitFor(() => expect(byId("tfa-error")).toHaveTextContent("That code is incorrect."));
    expect((byId("tfa-code-digit-0") as HTMLInputElement).value).toBe("");
    click("tfa-cancel");
    expect(byId("tfa-enable")).toBeInTheDocument();
    expect(user().mfa.totpEnabled).toBe(false);
  });

  it("turns off with a recovery code typed in capitals, sent in lower case", async () => {
    const rec = recordingBodies();
    const { bridge, recoveryCodes } = await signedIn({ totp: true, fetch: rec.fetch });
    openSettings(bridge, "security");
    click("tfa-disable");
    type("tfa-prompt-code", "ABCD-EFG1");
    expect(byId("tfa-prompt-submit")).toBeDisabled();
    type("tfa-prompt-code", `  ${recoveryCodes[0]!.toUpperCase()} `);
    click("tfa-prompt-submit");
    await waitFor(() => expect(toasts()).toContainEqual(["Two-factor authentication is off", "success"]));
    expect(rec.sent.find((s) => s.path === "/v1/me/mfa/totp/disable")?.body).toEqual({ code: recoveryCodes[0] });
    expect(user().mfa.totpEnabled).toBe(false);
    expect(byId("tfa-enable")).toBeInTheDocument();
  });

  it("replaces the recovery codes with an authenticator code; the old codes stop working", async () => {
    const { email, bridge, totpSecret, recoveryCodes } = await signedIn({ totp: true });
    openSettings(bridge, "security");
    click("tfa-regenerate");
    type("tfa-prompt-code", totpCode(totpSecret) === "999999" ? "999998" : "999999");
    click("tfa-prompt-submit");
    await waitFor(() => expect(screen.getByText("That code is incorrect.")).toBeInTheDocument());
    type("tfa-prompt-code", totpCode(totpSecret));
    click("tfa-prompt-submit");
    await waitFor(() => expect(byId("tfa-codes")).toBeInTheDocument());
    const codes = within(byId("tfa-codes")).getAllByRole("listitem").map((li) => li.textContent!);
    click("tfa-saved");
    click("tfa-done");
    await waitFor(() => expect(toasts()).toContainEqual(["Recovery codes replaced", "success"]));
    cleanup();

    freshAccount(svc.url);
    await signIn(email, PASSWORD);
    await expect(verifyMfa("recovery_code", recoveryCodes[0]!)).rejects.toBeInstanceOf(ApiError);
    await verifyMfa("recovery_code", codes[0]!);
    expect(useSessionStore.getState().status).toBe("signedIn");
  });
});

describe("passkeys", () => {
  async function addPasskey(name: string) {
    const { challengeId } = await getServices().api.me.passkeys.registerOptions();
    const response = { credentialId: `cred-${crypto.randomUUID()}`, secret: `secret-${crypto.randomUUID()}` };
    return getServices().api.me.passkeys.registerVerify({ challengeId, response, name });
  }

  it("lists, renames and removes passkeys, and sends the browser to add one", async () => {
    const { host, bridge } = await signedIn();
    openSettings(bridge, "security");
    await waitFor(() => expect(byId("passkeys-empty")).toHaveTextContent("No passkeys yet."));
    const added = await addPasskey("Laptop key");
    click("passkeys-refresh");
    await waitFor(() => expect(byId(`passkey-${added.id}`)).toBeInTheDocument());
    expect(byId(`passkey-${added.id}`)).toHaveTextContent("Laptop key");
    expect(byId(`passkey-${added.id}`)).toHaveTextContent("Synced");
    expect(byId(`passkey-${added.id}`)).toHaveTextContent("· Last used Never");

    click(`passkey-rename-${added.id}`);
    type("passkey-rename-input", "   ");
    expect(byId("passkey-rename-save")).toBeDisabled();
    type("passkey-rename-input", "  Work key  ");
    click("passkey-rename-save");
    await waitFor(() => expect(byId(`passkey-${added.id}`)).toHaveTextContent("Work key"));
    expect(screen.queryByTestId("passkey-rename-dialog")).toBeNull();
    await waitFor(() => expect(user().mfa.passkeyCount).toBe(1));

    click(`passkey-delete-${added.id}`);
    expect(screen.getByText("“Work key” will no longer sign you in. Remove it from your password manager or device too.")).toBeInTheDocument();
    click("passkey-remove-confirm");
    await waitFor(() => expect(toasts()).toContainEqual(["Passkey removed", "success"]));
    await waitFor(() => expect(byId("passkeys-empty")).toBeInTheDocument());
    await waitFor(() => expect(user().mfa.passkeyCount).toBe(0));

    click("passkeys-add");
    await waitFor(() => expect(toasts()).toContainEqual(["Finish adding the passkey in your browser", "info"]));
    const page = new URL(host.opened.at(-1)!);
    expect(`${page.origin}${page.pathname}`).toBe(`${svc.url}/auth/passkeys/new`);
    const handoff = page.searchParams.get("handoff")!;
    const exchanged = await devCall(svc.url, "POST", "/v1/auth/web-handoff/exchange", { code: handoff });
    expect(exchanged.accessToken).toBeTruthy();
  });

  it("shows a refused rename as a danger toast and keeps the dialog", async () => {
    const { bridge } = await signedIn();
    const added = await addPasskey("Phone");
    openSettings(bridge, "security");
    await waitFor(() => expect(byId(`passkey-${added.id}`)).toBeInTheDocument());
    await getServices().api.me.passkeys.remove(added.id);
    click(`passkey-rename-${added.id}`);
    type("passkey-rename-input", "Gone");
    click("passkey-rename-save");
    await waitFor(() => expect(toasts()).toContainEqual(["Passkey not found", "danger"]));
    expect(byId("passkey-rename-dialog")).toBeInTheDocument();
  });
});

describe("sessions", () => {
  it("shows this device first, signs out one session and then all the others", async () => {
    const { email, bridge } = await signedIn();
    const first = await otherClient(email);
    const second = await otherClient(email);
    openSettings(bridge, "security");
    await waitFor(() => expect(within(byId("sessions-list")).getAllByRole("listitem")).toHaveLength(3));
    const rows = within(byId("sessions-list")).getAllByRole("listitem");
    expect(rows[0]).toContainElement(byId("session-current"));
    expect(rows[0]).toHaveTextContent("Test box");
    expect(rows[0]).toHaveTextContent("Linux · v0.11.4 · Last active");
    expect(rows[1]).toHaveTextContent("Other box");
    expect(within(rows[0]!).queryByRole("button", { name: "Sign out" })).toBeNull();

    fireEvent.click(within(rows[1]!).getByRole("button", { name: "Sign out" }));
    await waitFor(() => expect(toasts()).toContainEqual(["Signed out of that session", "success"]));
    await waitFor(() => expect(within(byId("sessions-list")).getAllByRole("listitem")).toHaveLength(2));
    const gone = [(await first.me()).status, (await second.me()).status];
    expect(gone.sort()).toEqual([200, 401]);

    click("sessions-revoke-others");
    expect(byId("sessions-revoke-others-dialog")).toHaveTextContent("1 other session will be signed out. This device stays signed in.");
    click("sessions-revoke-others-confirm");
    await waitFor(() => expect(toasts()).toContainEqual(["Signed out of all other sessions", "success"]));
    await waitFor(() => expect(within(byId("sessions-list")).getAllByRole("listitem")).toHaveLength(1));
    expect(byId("sessions-revoke-others")).toBeDisabled();
    expect([(await first.me()).status, (await second.me()).status]).toEqual([401, 401]);
  });
});

describe("deleting the account", () => {
  it("is refused while the account owns a shared workspace, then accepted, and signs out", async () => {
    const { email, bridge } = await signedIn();
    const member = uniqueEmail("member");
    await svc.dev("POST", "/dev/users", { email: member, password: PASSWORD });
    const { workspaceId } = await svc.dev("POST", "/dev/workspaces", { ownerEmail: email, members: [{ email: member, role: "editor" }] });
    const openChanges = openSettings(bridge);
    click("delete-account-open");
    for (const typed of ["delete", "DELETE ", " DELETE"]) {
      type("delete-account-confirm-text", typed);
      type("delete-account-password", PASSWORD);
      expect(byId("delete-account-confirm")).toBeDisabled();
    }
    type("delete-account-confirm-text", "DELETE");
    type("delete-account-password", "not my password 1");
    click("delete-account-confirm");
    await waitFor(() =>
      expect(byId("delete-account-error")).toHaveTextContent(
        "You own workspaces that other people use. Transfer their ownership or remove the other members first.",
      ),
    );
    const memberId = (await getServices().api.members.list(workspaceId)).members.find((m) => m.email === member)!.userId;
    await getServices().api.members.remove(workspaceId, memberId);
    click("delete-account-confirm");
    await waitFor(() => expect(byId("delete-account-error")).toHaveTextContent("Your password is incorrect."));
    type("delete-account-password", PASSWORD);
    click("delete-account-confirm");
    await waitFor(() => expect(toasts()).toContainEqual(["Your account was deleted", "success"]));
    expect(useSessionStore.getState().status).toBe("signedOut");
    expect(openChanges).toEqual([false]);
    await expect(signIn(email, PASSWORD)).rejects.toMatchObject({ code: "INVALID_CREDENTIALS" });
  });
});

describe("an account without a password", () => {
  // The development user of a service of its own: it signs in through the browser only.
  let own: DevService;
  beforeEach(async () => {
    own = await startDevService();
  }, 30_000);
  afterEach(() => own?.stop());

  async function browserSignedIn() {
    const { host, bridge } = freshAccount(own.url);
    await startBrowserSignIn("github");
    const page = await fetch(useBrowserSignInStore.getState().pending!.url);
    const form = new URLSearchParams();
    for (const [, name, value] of (await page.text()).matchAll(/name="([^"]+)" value="([^"]*)"/g)) form.set(name!, value!.replace(/&amp;/g, "&"));
    const answer = await fetch(new URL("/auth/login", own.url), { method: "POST", body: form, redirect: "manual" });
    expect(await handleSignInCallback(answer.headers.get("location")!)).toBe(true);
    expect(user().hasPassword).toBe(false);
    return { host, bridge };
  }

  it("sets a password without a current one", async () => {
    const { bridge } = await browserSignedIn();
    openSettings(bridge);
    expect(within(byId("password-section")).getByRole("heading", { name: "Set a password" })).toBeInTheDocument();
    expect(screen.queryByTestId("password-current")).toBeNull();
    expect(screen.queryByTestId("email-password")).toBeNull();
    type("password-new", "my first password 1");
    type("password-confirm", "my first password 1");
    click("password-save");
    await waitFor(() => expect(toasts()).toContainEqual(["Password set. You can now sign in with your email and password.", "success"]));
    expect(user().hasPassword).toBe(true);
    expect(within(byId("password-section")).getByRole("heading", { name: "Password" })).toBeInTheDocument();
    const email = user().email;
    freshAccount(own.url);
    await signIn(email, "my first password 1");
    expect(useSessionStore.getState().status).toBe("signedIn");
  });

  it("deletes the account with an e-mailed code, which works once a wrong one was refused", async () => {
    const { bridge } = await browserSignedIn();
    const email = user().email;
    openSettings(bridge);
    click("delete-account-open");
    expect(screen.queryByTestId("delete-account-password")).toBeNull();
    type("delete-account-confirm-text", "DELETE");
    click("delete-account-send-code");
    await waitFor(() => expect(byId("delete-account-code-digit-0")).toBeInTheDocument());
    const code = (await own.dev("GET", `/dev/mailbox?email=${encodeURIComponent(email)}`)).messages.at(-1).code as string;
    paste("delete-account-code", code === "000000" ? "111111" : "000000");
    click("delete-account-confirm");
    await waitFor(() => expect(byId("delete-account-error")).toHaveTextContent("That code is incorrect."));
    paste("delete-account-code", code);
    click("delete-account-confirm");
    await waitFor(() => expect(useSessionStore.getState().status).toBe("signedOut"));
    await waitFor(() => expect(toasts()).toContainEqual(["Your account was deleted", "success"]));
  });
});
