// @vitest-environment jsdom
import "../crypto/jsdomRealm.testkit";
import "@testing-library/jest-dom/vitest";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { freshAccount } from "../account/account.testkit";
import { memoryUserValues } from "../sync/userValues.testkit";
import { completeEncryptionSetup } from "../account/encryption";
import { getServices, signIn } from "../account/session";
import { useSessionStore } from "../account/sessionStore";
import { loadCrypto } from "../crypto/sodium";
import { type DevService, startDevService, uniqueEmail } from "../shared/api/devService.testkit";
import { workspaceServicesOf } from "../workspace/workspaces/queries";
import { createWorkspace, fetchWorkspaceList, renameWorkspace, workspaceName, type ListedWorkspace } from "../workspace/workspaces/workspaceData";
import { AppRoot } from "./AppRoot";
import { openWorkbenchEarly, readSignedInScreens } from "./openEarly";
import { createQueryClient } from "./queryClient";
import { lastWorkspaceKey } from "./workspaceChoice";

let svc: DevService;
beforeAll(async () => {
  // The screens' code is read first, as a start reads it while the service answers.
  await Promise.all([loadCrypto(), readSignedInScreens()]);
  svc = await startDevService();
}, 60_000);
afterAll(() => svc?.stop());
beforeEach(() => localStorage.clear());
afterEach(() => cleanup());

/**
 * A user with the workspaces "First" and "Second", signed in again as a restart finds them: the
 * session still booting, the calls to the service from then on written down.
 */
async function restartingUser() {
  const calls: string[] = [];
  const recorded: typeof fetch = (input, init) => {
    const url = new URL(input instanceof Request ? input.url : String(input));
    calls.push(`${init?.method ?? "GET"} ${url.pathname}`);
    return fetch(input, init);
  };
  const email = uniqueEmail("early");
  await svc.dev("POST", "/dev/users", { email, password: "correct horse 1" });
  const account = freshAccount(svc.url, { openUserValues: memoryUserValues().open }, { fetch: recorded });
  await signIn(email, "correct horse 1");
  const userId = useSessionStore.getState().user!.id;
  await completeEncryptionSetup(await getServices().keyOps.generate(userId, "a long enough passphrase"));
  const services = workspaceServicesOf(getServices());
  const first = (await createWorkspace(services, userId, "First")).id;
  const second = (await createWorkspace(services, userId, "Second")).id;
  const signedIn = useSessionStore.getState();
  useSessionStore.setState({ status: "booting", encryption: null });
  calls.length = 0;
  return { account, userId, services, first, second, calls, signIn: () => useSessionStore.setState(signedIn) };
}

const itemsOf = (workspaceId: string) => (call: string) => call.startsWith(`GET /v1/workspaces/${workspaceId}/items`);

describe("a signed-in start", () => {
  it("fetches the list and the last workspace's items once unlocked, and the screens use both", async () => {
    const user = await restartingUser();
    localStorage.setItem(lastWorkspaceKey(user.userId), user.second);
    const queryClient = createQueryClient();
    const stop = openWorkbenchEarly(queryClient);
    try {
      useSessionStore.setState({ status: "signedIn", encryption: "locked" });
      await new Promise((done) => setTimeout(done, 50));
      expect(user.calls).toEqual([]);

      user.signIn();
      await waitFor(() => expect(user.calls.some(itemsOf(user.second))).toBe(true));
      expect(user.calls.some(itemsOf(user.first))).toBe(false);

      window.location.hash = "/home";
      render(<AppRoot bridge={user.account.bridge} queryClient={queryClient} />);
      await screen.findByTestId("workbench");
      expect(window.location.hash).toBe(`#/w/${user.second}`);
      expect(user.calls.filter((c) => c === "GET /v1/workspaces")).toHaveLength(1);
      expect(user.calls.filter(itemsOf(user.second))).toHaveLength(1);
    } finally {
      stop();
    }
  });

  it("loads no workspace's items without a last workspace, or once the user has gone", async () => {
    const user = await restartingUser();
    const queryClient = createQueryClient();
    const stop = openWorkbenchEarly(queryClient);
    try {
      user.signIn();
      await waitFor(() => expect(user.calls).toContain("GET /v1/workspaces"));
      // The list's keys are fetched before the choice; after them nothing follows.
      await waitFor(() => expect(queryClient.getQueryData(["workspaces", user.userId])).toHaveLength(2));
      await new Promise((done) => setTimeout(done, 50));
      expect(user.calls.filter((c) => c.includes("/items"))).toEqual([]);
    } finally {
      stop();
    }

    const again = await restartingUser();
    localStorage.setItem(lastWorkspaceKey(again.userId), again.first);
    const laterClient = createQueryClient();
    const stopAgain = openWorkbenchEarly(laterClient);
    try {
      again.signIn();
      useSessionStore.setState({ status: "signedOut", user: null, encryption: null });
      await waitFor(() => expect(laterClient.getQueryData(["workspaces", again.userId])).toHaveLength(2));
      await new Promise((done) => setTimeout(done, 50));
      expect(again.calls.filter((c) => c.includes("/items"))).toEqual([]);
    } finally {
      stopAgain();
    }
  });

  it("shows the list saved on this device while the service's is fetched, and opens the last workspace's store meanwhile", async () => {
    const user = await restartingUser();
    localStorage.setItem(lastWorkspaceKey(user.userId), user.second);
    // The last start's list, kept on the device; then renamed elsewhere.
    await fetchWorkspaceList(user.services, user.userId);
    await renameWorkspace(user.services, user.second, "Renamed");
    user.calls.length = 0;
    await svc.dev("POST", "/dev/faults", { faults: [{ method: "GET", path: "/v1/workspaces", delayMs: 1000 }] });
    const queryClient = createQueryClient();
    const stop = openWorkbenchEarly(queryClient);
    const names = () => queryClient.getQueryData<ListedWorkspace[]>(["workspaces", user.userId])?.map((w) => workspaceName(w, user.services.keyRing));
    try {
      user.signIn();
      await waitFor(() => expect(names()).toEqual(["First", "Second"]));
      expect(queryClient.getQueryState(["workspaces", user.userId])?.fetchStatus).toBe("fetching");
      await waitFor(() => expect(user.calls.some(itemsOf(user.second))).toBe(true));
      await waitFor(() => expect(names()).toEqual(["First", "Renamed"]), { timeout: 5000 });
      expect(user.calls.filter((c) => c === "GET /v1/workspaces")).toHaveLength(1);
    } finally {
      stop();
    }
  });
});
