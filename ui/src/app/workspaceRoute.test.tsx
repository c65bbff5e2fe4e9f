// @vitest-environment jsdom
import "../crypto/jsdomRealm.testkit";
import "@testing-library/jest-dom/vitest";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { AppRoot } from "./AppRoot";
import { createQueryClient } from "./queryClient";
import { freshAccount } from "../account/account.testkit";
import { memoryUserValues } from "../sync/userValues.testkit";
import { completeEncryptionSetup } from "../account/encryption";
import { getServices, signIn } from "../account/session";
import { useSessionStore } from "../account/sessionStore";
import { loadCrypto } from "../crypto/sodium";
import { resetStartLinksForTests } from "../platform/desktopBridge";
import { type DevService, startDevService, uniqueEmail } from "../shared/api/devService.testkit";
import { newId } from "../shared/variables/ids";
import { createApiClient } from "../shared/api/client";
import { memoryTokens } from "../shared/api/devService.testkit";
import { isMfaChallenge } from "../shared/api/mfaChallenge";
import { toBase64 } from "../crypto/bytes";
import { sodium } from "../crypto/sodium";
import { workspaceQueryKeys, workspaceServicesOf } from "../workspace/workspaces/queries";
import { createWorkspace } from "../workspace/workspaces/workspaceData";
import { connectPendingLinks, type PendingLink } from "../workspace/workspaces";

let svc: DevService;
beforeAll(async () => {
  await loadCrypto();
  svc = await startDevService();
}, 30_000);
afterAll(() => svc?.stop());
beforeEach(() => {
  resetStartLinksForTests();
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  connectPendingLinks({ current: () => null, clear: () => undefined, subscribe: () => () => undefined, openTab: () => undefined });
});

/** A shared-item link waiting to be opened, as the deep-link handling keeps it. */
function waitingLink(link: PendingLink) {
  let current: PendingLink | null = link;
  const listeners = new Set<() => void>();
  const opened: string[] = [];
  connectPendingLinks({
    current: () => current,
    clear: () => {
      current = null;
      listeners.forEach((l) => l());
    },
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    openTab: (_user, _ws, itemId) => opened.push(itemId),
  });
  return { current: () => current, opened };
}

const path = () => window.location.hash.replace(/^#/, "");
const toasts = () => screen.queryAllByTestId("toast").map((t) => [t.textContent, t.getAttribute("data-tone")]);

/** A signed-in, unlocked user with two workspaces, "First" and "Second" (made in that order). */
async function userWithTwoWorkspaces() {
  const email = uniqueEmail("route");
  await svc.dev("POST", "/dev/users", { email, password: "correct horse 1" });
  const account = freshAccount(svc.url, { openUserValues: memoryUserValues().open });
  await signIn(email, "correct horse 1");
  const userId = useSessionStore.getState().user!.id;
  await completeEncryptionSetup(await getServices().keyOps.generate(userId, "a long enough passphrase"));
  const services = workspaceServicesOf(getServices());
  const first = await createWorkspace(services, userId, "First");
  const second = await createWorkspace(services, userId, "Second");
  return { account, userId, first: first.id, second: second.id };
}

function openAt(route: string, bridge: ReturnType<typeof freshAccount>["bridge"]) {
  window.location.hash = route;
  render(<AppRoot bridge={bridge} queryClient={createQueryClient()} />);
}

describe("the workspace route", () => {
  it("opens the workbench of a listed workspace and remembers it for the next start", async () => {
    const { account, userId, second } = await userWithTwoWorkspaces();
    openAt(`/w/${second}`, account.bridge);
    expect(await screen.findByTestId("workbench")).toBeInTheDocument();
    expect(localStorage.getItem(`vl.lastWorkspace.${userId}`)).toBe(second);

    cleanup();
    openAt("/home", account.bridge);
    await screen.findByTestId("workbench");
    expect(path()).toBe(`/w/${second}`);
  });

  it("a workspace deleted while it is shown: one notice, and home opens another", async () => {
    const { account, userId, first, second } = await userWithTwoWorkspaces();
    openAt(`/w/${second}`, account.bridge);
    await waitFor(() => expect(screen.getByTestId("statusbar-sync")).toHaveAttribute("data-status", "idle"));

    await getServices().api.workspaces.delete(second);
    // The next pull finds the workspace gone, and the list is fetched again.
    fireEvent.focus(window);
    await waitFor(() => expect(path()).toBe(`/w/${first}`));
    await screen.findByTestId("workbench");
    expect(toasts()).toEqual([["You no longer have access to this workspace", "warning"]]);
    expect(localStorage.getItem(`vl.lastWorkspace.${userId}`)).toBe(first);
  });

  it("a workspace that was never listed goes home without a notice", async () => {
    const { account, first } = await userWithTwoWorkspaces();
    openAt(`/w/${newId()}`, account.bridge);
    await waitFor(() => expect(path()).toBe(`/w/${first}`));
    await screen.findByTestId("workbench");
    expect(toasts()).toEqual([]);
  });
});

describe("home with a waiting shared-item link", () => {
  it("goes to the link's workspace rather than the last one", async () => {
    const { account, userId, first, second } = await userWithTwoWorkspaces();
    localStorage.setItem(`vl.lastWorkspace.${userId}`, first);
    const link = waitingLink({ workspaceId: second, itemId: newId() });
    openAt("/home", account.bridge);
    await waitFor(() => expect(path()).toBe(`/w/${second}`));
    await screen.findByTestId("workbench");
    // The workbench took the link; its item is gone, so it says so after one pull.
    await waitFor(() => expect(link.current()).toBeNull());
    expect(await screen.findByText("This link's item was deleted or you don't have access to it")).toBeInTheDocument();
  });

  it.each([
    ["opens a link to a workspace joined since the list was fetched", true],
    ["drops a link to a workspace the user is not in, with one notice", false],
  ])("%s, once the list is fetched again", async (_name, joined) => {
    const { account, userId, first } = await userWithTwoWorkspaces();
    const queryClient = createQueryClient();
    window.location.hash = `/w/${first}`;
    render(<AppRoot bridge={account.bridge} queryClient={queryClient} />);
    await screen.findByTestId("workbench");
    // Made on another device: not in the list this window holds, which is no longer fresh.
    const third = joined ? (await createWorkspace(workspaceServicesOf(getServices()), userId, "Third")).id : newId();
    await queryClient.invalidateQueries({ queryKey: workspaceQueryKeys.list(userId), refetchType: "none" });
    // Every route on the way, including those the program replaces.
    const visited: string[] = [];
    const record = () => visited.push(path());
    window.addEventListener("hashchange", record);
    const replace = history.replaceState.bind(history);
    const replaced = vi.spyOn(history, "replaceState").mockImplementation((...args) => (replace(...args), record()));
    try {
      const link = waitingLink({ workspaceId: third, itemId: newId() });
      window.location.hash = "/home";
      await waitFor(() => expect(link.current()).toBeNull());
      await screen.findByTestId("workbench");
      expect(visited).toEqual(["/home", joined ? `/w/${third}` : `/w/${first}`]);
      // The workbench of the link's workspace took it; its item is not there.
      if (joined) expect(await screen.findByText("This link's item was deleted or you don't have access to it")).toBeInTheDocument();
      else expect(toasts()).toEqual([["You don't have access to the workspace this link points to", "warning"]]);
    } finally {
      window.removeEventListener("hashchange", record);
      replaced.mockRestore();
    }
  });

  it("drops a link to a workspace the user is not in, with one notice, and goes on as usual", async () => {
    const { account, userId, first } = await userWithTwoWorkspaces();
    localStorage.setItem(`vl.lastWorkspace.${userId}`, first);
    const link = waitingLink({ workspaceId: newId(), itemId: newId() });
    openAt("/home", account.bridge);
    await waitFor(() => expect(path()).toBe(`/w/${first}`));
    await screen.findByTestId("workbench");
    expect(link.current()).toBeNull();
    expect(toasts()).toEqual([["You don't have access to the workspace this link points to", "warning"]]);
  });
});

describe("the workbench of an owner", () => {
  /** Another user, with a public key, who accepts an invitation to the workspace and waits for its key. */
  async function waitingMember(workspaceId: string) {
    const email = uniqueEmail("member");
    const publicKey = toBase64(sodium().crypto_box_keypair().publicKey);
    await svc.dev("POST", "/dev/users", { email, password: "correct horse 1", publicKey });
    await getServices().api.invites.create(workspaceId, { email, role: "editor" });
    const tokens = memoryTokens();
    const api = createApiClient({ baseUrl: svc.url, tokenStore: tokens.store, deviceId: () => "0190a000-0000-7000-8000-0000000000d2" });
    const session = await api.auth.login({ email, password: "correct horse 1", device: { deviceId: "0190a000-0000-7000-8000-0000000000d2", name: "Other", platform: "linux", appVersion: "0.11.4" } });
    if (isMfaChallenge(session)) throw new Error("unexpected two-factor challenge");
    await tokens.store.setTokens(session.tokens);
    const [invite] = (await api.invites.listMine()).invites;
    await api.invites.accept(invite!.id);
    return api;
  }

  it("shares the key with a member waiting for it, and says so", async () => {
    const { account, second } = await userWithTwoWorkspaces();
    const member = await waitingMember(second);
    expect((await member.workspaceKeys.getMine(second)).keys).toEqual([]);
    openAt(`/w/${second}`, account.bridge);
    await screen.findByTestId("workbench");
    await waitFor(() => expect(toasts()).toContainEqual(["Shared access with 1 new member", "success"]));
    expect((await member.workspaceKeys.getMine(second)).keys).toHaveLength(1);
  });
});
