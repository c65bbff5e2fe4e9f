// @vitest-environment jsdom
import "../crypto/jsdomRealm.testkit";
import "@testing-library/jest-dom/vitest";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { AppRoot } from "./AppRoot";
import { preloadScreens } from "./lazyScreens";
import { createQueryClient } from "./queryClient";
import { resetStartLinksForTests } from "../platform/desktopBridge";
import { type DevService, startDevService, uniqueEmail } from "../shared/api/devService.testkit";
import { freshAccount } from "../account/account.testkit";
import { memoryUserValues } from "../sync/userValues.testkit";
import { completeEncryptionSetup, recoverWithWords, unlockWithPassphrase } from "../account/encryption";
import { recoveryKeyFile } from "../account/encryptionText";
import { REFRESH_TOKEN_KEY } from "../account/services";
import { getServices, signIn } from "../account/session";
import { rememberedPassword, useSessionStore } from "../account/sessionStore";
import { privateKeyName } from "../crypto/encryptionState";
import { InvalidRecoveryKeyError, WrongPassphraseError } from "../crypto/errors";
import { loadCrypto } from "../crypto/sodium";
import { workspaceServicesOf } from "../workspace/workspaces/queries";
import { createWorkspace, fetchWorkspaceList } from "../workspace/workspaces/workspaceData";

// Answers of the development service (and key derivations) take longer while other suites run.

let svc: DevService;
beforeAll(async () => {
  await preloadScreens();
  await loadCrypto();
  svc = await startDevService();
}, 30_000);
afterAll(() => svc?.stop());
beforeEach(() => {
  resetStartLinksForTests();
  localStorage.clear();
});
afterEach(cleanup);

const PASSWORD = "correct horse 1";
const PASSPHRASE = "a passphrase of mine";
const SLOW = { timeout: 10_000 };
const byId = (id: string) => screen.getByTestId(id);
const type = (id: string, value: string) => fireEvent.change(byId(id), { target: { value } });
const click = (id: string) => fireEvent.click(byId(id));
const pasteInto = (id: string, text: string) => fireEvent.paste(byId(id), { clipboardData: { getData: () => text } });
const rule = (list: string, id: string) => byId(list).querySelector(`[data-rule="${id}"]`);
const toasts = () => screen.queryAllByTestId("toast").map((t) => t.textContent);

/** One device of the user: its credential store and local rows survive a restart. */
function device() {
  return { credentials: new Map<string, string>(), values: memoryUserValues() };
}
type Device = ReturnType<typeof device>;

/** The program on this device, started on `route` (the boot route restarts it). */
function launch(on: Device, route: string) {
  const account = freshAccount(svc.url, { openUserValues: on.values.open }, { credentials: on.credentials });
  if (route !== "/boot") useSessionStore.setState({ status: "signedOut" });
  window.location.hash = route;
  render(<AppRoot bridge={account.bridge} queryClient={createQueryClient()} />);
  return account;
}

async function signInThroughScreen(email: string) {
  type("signin-email", email);
  type("signin-password", PASSWORD);
  click("signin-submit");
}

async function seededUser() {
  const email = uniqueEmail("enc");
  await svc.dev("POST", "/dev/users", { email, password: PASSWORD });
  return email;
}

/** A user whose encryption was set up on a first device; answers the words and that device. */
async function userWithKeys() {
  const email = await seededUser();
  const first = device();
  freshAccount(svc.url, { openUserValues: first.values.open }, { credentials: first.credentials });
  await signIn(email, PASSWORD);
  const generated = await getServices().keyOps.generate(useSessionStore.getState().user!.id, PASSPHRASE);
  const words = [...generated.recoveryWords];
  await completeEncryptionSetup(generated);
  return { email, words, first, userId: useSessionStore.getState().user!.id };
}

/** As `userWithKeys`, with a workspace that the first device has listed. */
async function userWithWorkspace() {
  const user = await userWithKeys();
  const services = workspaceServicesOf(getServices());
  const workspace = await createWorkspace(services, user.userId, "Mine");
  await fetchWorkspaceList(services, user.userId);
  return { ...user, workspaceId: workspace.id };
}

describe("set-up", () => {
  it("takes a passphrase, shows and saves the Recovery Key, confirms three words and unlocks", async () => {
    let copied = "";
    Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText: async (text: string) => void (copied = text) } });
    const email = await seededUser();
    const on = device();
    const { host } = launch(on, "/sign-in");
    await screen.findByTestId("signin-email");
    await signInThroughScreen(email);
    await screen.findByTestId("encryption-setup");

    type("enc-passphrase", PASSWORD);
    type("enc-passphrase-confirm", PASSWORD);
    expect(rule("enc-passphrase-rules", "differs")).toHaveAttribute("data-met", "false");
    expect(byId("enc-continue")).toBeDisabled();
    type("enc-passphrase", "x".repeat(300));
    expect(byId("enc-passphrase")).toHaveValue("x".repeat(256));
    type("enc-passphrase", "eleven char");
    type("enc-passphrase-confirm", "eleven char");
    expect(rule("enc-passphrase-rules", "length")).toHaveAttribute("data-met", "false");
    expect(byId("enc-continue")).toBeDisabled();
    type("enc-passphrase", PASSPHRASE);
    type("enc-passphrase-confirm", PASSPHRASE);
    expect(byId("enc-passphrase-rules").querySelectorAll('[data-met="true"]')).toHaveLength(3);
    click("enc-continue");
    expect(await screen.findByTestId("enc-busy")).toHaveTextContent("Securing your keys…");

    await screen.findByTestId("enc-recovery-words", {}, SLOW);
    expect(screen.getByText(/this Recovery Key is the only way to get your data back/)).toBeInTheDocument();
    const words = Array.from({ length: 24 }, (_, i) => byId(`enc-recovery-word-${i + 1}`).textContent!.replace(/^\s*\d+\.\s*/, ""));
    expect(new Set(words).size).toBeGreaterThan(1);

    host.saveDialog = "cancel";
    click("enc-recovery-save");
    await waitFor(() => expect(host.saved).toHaveLength(0));
    expect(toasts()).toEqual([]);
    host.saveDialog = "write";
    click("enc-recovery-save");
    expect(await screen.findByText("Recovery Key saved")).toBeInTheDocument();
    expect(host.saved).toEqual([{ defaultName: "Velloran-Recovery-Key.txt", contents: recoveryKeyFile(words), secret: true }]);
    click("enc-recovery-copy");
    expect(await screen.findByText("Recovery Key copied")).toBeInTheDocument();
    expect(copied).toBe(words.join(" "));

    expect(byId("enc-recovery-continue")).toBeDisabled();
    click("enc-recovery-ack");
    click("enc-recovery-continue");

    expect(screen.getByText("Confirm your Recovery Key")).toBeInTheDocument();
    expect(byId("enc-confirm-3")).toHaveFocus();
    expect(screen.getByLabelText("Word #11")).toBe(byId("enc-confirm-11"));
    type("enc-confirm-3", words[2]!);
    type("enc-confirm-11", words[10]!);
    expect(byId("enc-finish")).toBeDisabled();
    type("enc-confirm-20", "notaword");
    click("enc-finish");
    expect(screen.getAllByText("That word doesn't match your Recovery Key.")).toHaveLength(1);
    type("enc-confirm-20", ` ${words[19]!.toUpperCase()}  `);
    expect(screen.queryByText("That word doesn't match your Recovery Key.")).toBeNull();
    click("enc-finish");

    expect(await screen.findByTestId("onboarding-screen", {}, SLOW)).toBeInTheDocument();
    const session = useSessionStore.getState();
    expect(session).toMatchObject({ encryption: "unlocked", user: { encryptionSetUp: true } });
    expect(on.credentials.has(privateKeyName(session.user!.id))).toBe(true);
    expect(rememberedPassword.get()).toBeNull();
    expect((await getServices().api.keys.getMine()).publicKey).toBe(getServices().keys.unlockedKeys().publicKey);
  });

  it("without a password typed in this run, the account password rule is not shown", async () => {
    const email = await seededUser();
    const on = device();
    freshAccount(svc.url, { openUserValues: on.values.open }, { credentials: on.credentials });
    await signIn(email, PASSWORD);
    cleanup();
    launch(on, "/boot");
    await screen.findByTestId("encryption-setup");
    expect(rule("enc-passphrase-rules", "differs")).toBeNull();
    expect(rule("enc-passphrase-rules", "length")).not.toBeNull();
  });

  it("signs out from any step", async () => {
    const email = await seededUser();
    launch(device(), "/sign-in");
    await screen.findByTestId("signin-email");
    await signInThroughScreen(email);
    await screen.findByTestId("encryption-setup");
    click("enc-signout");
    expect(await screen.findByTestId("sign-in-screen")).toBeInTheDocument();
    expect(useSessionStore.getState().status).toBe("signedOut");
  });
});

describe("restart, unlock and recovery", () => {
  it("after a restart the device with the stored key opens without the passphrase, until sign-out", async () => {
    const { first, userId } = await userWithKeys();
    launch(first, "/boot");
    expect(await screen.findByTestId("onboarding-screen")).toBeInTheDocument();
    expect(useSessionStore.getState().encryption).toBe("unlocked");

    click("onboarding-signout");
    expect(await screen.findByTestId("sign-in-screen")).toBeInTheDocument();
    expect(first.credentials.has(privateKeyName(userId))).toBe(false);
    expect(first.credentials.has(REFRESH_TOKEN_KEY)).toBe(false);
  });

  it("with the service out of reach the device starts offline, and goes online when the window gains focus", async () => {
    const { first, workspaceId } = await userWithWorkspace();
    await svc.dev("POST", "/dev/faults", { faults: [{ path: "/v1/auth/refresh", drop: true }] });
    launch(first, "/boot");
    expect(await screen.findByTestId("workbench", {}, SLOW)).toBeInTheDocument();
    expect(window.location.hash).toBe(`#/w/${workspaceId}`);
    expect(useSessionStore.getState()).toMatchObject({ offline: true, encryption: "unlocked", user: { encryptionSetUp: true } });

    fireEvent.focus(window);
    await waitFor(() => expect(useSessionStore.getState().offline).toBe(false));
    expect(useSessionStore.getState().status).toBe("signedIn");
  });

  it("a new device asks for the passphrase; a wrong one says so and empties the field", async () => {
    const { email, userId } = await userWithKeys();
    const second = device();
    // Slow writes on this device, so the home route has moved on before unlocking has finished.
    const open = second.values.open;
    second.values.open = async (id) => {
      const values = await open(id);
      return { ...values, set: (name, value) => new Promise((done) => setTimeout(done, 150)).then(() => values.set(name, value)) };
    };
    launch(second, "/sign-in");
    await screen.findByTestId("signin-email");
    await signInThroughScreen(email);
    await screen.findByTestId("encryption-unlock");
    expect(byId("unlock-passphrase")).toHaveFocus();
    expect(byId("unlock-submit")).toBeDisabled();

    type("unlock-passphrase", "not my passphrase");
    click("unlock-submit");
    expect(await screen.findByTestId("unlock-error", {}, SLOW)).toHaveTextContent("That passphrase is incorrect.");
    expect(byId("unlock-passphrase")).toHaveValue("");

    type("unlock-passphrase", PASSPHRASE);
    click("unlock-submit");
    const home = await screen.findByTestId("onboarding-screen", {}, SLOW);
    expect(second.credentials.has(privateKeyName(userId))).toBe(true);
    // Reached once: the screen is not taken down and put up again by a second trip home.
    await new Promise((settled) => setTimeout(settled, 600));
    expect(screen.getByTestId("onboarding-screen")).toBe(home);

    cleanup();
    launch(second, "/boot");
    expect(await screen.findByTestId("onboarding-screen")).toBeInTheDocument();
  });

  it("recovers with the pasted words and a new passphrase; the old passphrase stops working", async () => {
    const { email, words } = await userWithKeys();
    const second = device();
    launch(second, "/sign-in");
    await screen.findByTestId("signin-email");
    await signInThroughScreen(email);
    fireEvent.click(await screen.findByTestId("unlock-use-recovery"));
    await screen.findByTestId("encryption-recover");
    expect(screen.getByLabelText("Word 7")).toBe(byId("recover-word-7"));

    pasteInto("recover-word-7", words.join("  \n").toUpperCase());
    expect(Array.from({ length: 24 }, (_, i) => (byId(`recover-word-${i + 1}`) as HTMLInputElement).value)).toEqual(words);
    expect(byId("recover-word-24")).toHaveFocus();

    type("recover-word-24", "zzzz");
    expect(byId("recover-word-24")).toHaveAttribute("aria-invalid", "true");
    const otherLast = words[23] === "abandon" ? "ability" : "abandon";
    type("recover-word-24", ` ${otherLast.toUpperCase()} `);
    expect(byId("recover-word-24")).toHaveValue(otherLast);
    click("recover-continue");
    expect(await screen.findByTestId("recover-error")).toHaveTextContent("This Recovery Key is not valid.");

    type("recover-word-24", words[23]!);
    click("recover-continue");
    await screen.findByText("Choose a new passphrase", {}, SLOW);
    expect(rule("recover-passphrase-rules", "differs")).toBeNull();
    const next = "my brand new passphrase";
    type("recover-passphrase", next);
    type("recover-passphrase-confirm", next);
    click("recover-finish");
    expect(await screen.findByTestId("onboarding-screen", {}, SLOW)).toBeInTheDocument();

    // On a third device only the new passphrase opens the key; the Recovery Key still works.
    const third = device();
    freshAccount(svc.url, { openUserValues: third.values.open }, { credentials: third.credentials });
    await signIn(email, PASSWORD);
    await expect(unlockWithPassphrase(PASSPHRASE)).rejects.toBeInstanceOf(WrongPassphraseError);
    await unlockWithPassphrase(next);
    await expect(recoverWithWords(words)).resolves.toMatchObject({ privateKey: expect.any(Uint8Array) });
  });

  it("takes the Recovery Key file as the program saved it, pasted into any box", async () => {
    const { email, words } = await userWithKeys();
    launch(device(), "/sign-in");
    await screen.findByTestId("signin-email");
    await signInThroughScreen(email);
    fireEvent.click(await screen.findByTestId("unlock-use-recovery"));
    await screen.findByTestId("encryption-recover");
    pasteInto("recover-word-5", recoveryKeyFile(words));
    expect(Array.from({ length: 24 }, (_, i) => (byId(`recover-word-${i + 1}`) as HTMLInputElement).value)).toEqual(words);
    click("recover-continue");
    await screen.findByText("Choose a new passphrase", {}, SLOW);
  });

  it("typed words move on at a space or Enter; pasting five words into box 22 fills 22 to 24", async () => {
    const { email } = await userWithKeys();
    launch(device(), "/sign-in");
    await screen.findByTestId("signin-email");
    await signInThroughScreen(email);
    fireEvent.click(await screen.findByTestId("unlock-use-recovery"));
    await screen.findByTestId("encryption-recover");
    const boxes = (from: number, to: number) =>
      Array.from({ length: to - from + 1 }, (_, i) => (byId(`recover-word-${from + i}`) as HTMLInputElement).value);

    const user = userEvent.setup();
    await user.click(byId("recover-word-1"));
    // A second blank in a row stays in its (empty) box.
    await user.keyboard("able  about{Enter}above ");
    expect(boxes(1, 4)).toEqual(["able", "about", "above", ""]);
    expect(byId("recover-word-4")).toHaveFocus();

    pasteInto("recover-word-22", "able about above absent absorb");
    expect(boxes(21, 24)).toEqual(["", "able", "about", "above"]);
    expect(byId("recover-continue")).toBeDisabled();
    click("recover-back");
    expect(await screen.findByTestId("encryption-unlock")).toBeInTheDocument();
  });
});

describe("settings, Encryption", () => {
  async function openEncryptionSettings() {
    const user = await userWithWorkspace();
    launch(user.first, "/boot");
    await screen.findByTestId("workbench", {}, SLOW);
    fireEvent.keyDown(window, { key: ",", code: "Comma", ctrlKey: true });
    fireEvent.click(await screen.findByTestId("settings-nav-encryption"));
    await screen.findByText("Change encryption passphrase");
    return user;
  }

  it("changes the passphrase after checking the current one", async () => {
    const { email } = await openEncryptionSettings();
    const next = "another long passphrase";
    type("security-current", "wrong passphrase");
    type("security-new", "wrong passphrase");
    type("security-new-confirm", "wrong passphrase");
    expect(byId("security-change")).toBeDisabled();
    type("security-new", next);
    type("security-new-confirm", next);
    click("security-change");
    expect(await screen.findByText("That passphrase is incorrect.", {}, SLOW)).toBeInTheDocument();

    type("security-current", PASSPHRASE);
    click("security-change");
    expect(await screen.findByText("Encryption passphrase changed", {}, SLOW)).toBeInTheDocument();
    for (const id of ["security-current", "security-new", "security-new-confirm"]) expect(byId(id)).toHaveValue("");

    freshAccount(svc.url, {}, { credentials: new Map() });
    await signIn(email, PASSWORD);
    await unlockWithPassphrase(next);
  });

  it("regenerates the Recovery Key; cancelling at the confirmation keeps the old one", async () => {
    const { words: oldWords } = await openEncryptionSettings();
    type("security-regen-current", "wrong passphrase");
    click("security-regen-start");
    expect(await screen.findByText("That passphrase is incorrect.", {}, SLOW)).toBeInTheDocument();

    const regenerate = async () => {
      type("security-regen-current", PASSPHRASE);
      click("security-regen-start");
      await screen.findByTestId("enc-recovery-words", {}, SLOW);
      const words = Array.from({ length: 24 }, (_, i) => byId(`enc-recovery-word-${i + 1}`).textContent!.replace(/^\s*\d+\.\s*/, ""));
      click("enc-recovery-ack");
      click("enc-recovery-continue");
      await screen.findByTestId("enc-confirm-3");
      return words;
    };

    await regenerate();
    click("security-regen-cancel");
    expect(byId("security-regen-current")).toHaveValue("");
    await expect(recoverWithWords(oldWords)).resolves.toBeTruthy();

    const newWords = await regenerate();
    for (const n of [3, 11, 20]) type(`enc-confirm-${n}`, newWords[n - 1]!);
    click("enc-finish");
    expect(await screen.findByText("New Recovery Key saved")).toBeInTheDocument();
    expect(byId("security-regen-start")).toBeInTheDocument();
    await expect(recoverWithWords(oldWords)).rejects.toBeInstanceOf(InvalidRecoveryKeyError);
    await expect(recoverWithWords(newWords)).resolves.toBeTruthy();
  });
});
