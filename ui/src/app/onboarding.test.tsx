// @vitest-environment jsdom
import "../crypto/jsdomRealm.testkit";
import "@testing-library/jest-dom/vitest";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { AppRoot } from "./AppRoot";
import { createQueryClient } from "./queryClient";
import { getServices } from "../account/session";
import { keyRing } from "../crypto/keyRing";
import { loadCrypto } from "../crypto/sodium";
import { resetStartLinksForTests } from "../platform/desktopBridge";
import { type DevService, startDevService } from "../shared/api/devService.testkit";
import { workspaceName } from "../workspace/workspaces/workspaceData";
import { sessionUser } from "../account/account.testkit";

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
afterEach(cleanup);

const path = () => window.location.hash.replace(/^#/, "");
const byId = (id: string) => screen.getByTestId(id);

/** A new user, signed in with encryption set up, and the program open at home. */
async function newUserAtHome() {
  const account = await sessionUser(svc, "onboard");
  window.location.hash = "/home";
  render(<AppRoot bridge={account.bridge} queryClient={createQueryClient()} />);
  await screen.findByTestId("onboarding-screen");
  return account;
}

describe("onboarding", () => {
  it("creates the first workspace and opens it", async () => {
    await newUserAtHome();
    expect(path()).toBe("/onboarding/workspace");
    expect(screen.getByText("Create your workspace")).toBeInTheDocument();
    const name = byId("onboarding-workspace-name");
    expect(name).toHaveValue("My Workspace");
    expect(name).toHaveAttribute("maxlength", "80");
    fireEvent.change(name, { target: { value: "   " } });
    expect(byId("onboarding-workspace-submit")).toBeDisabled();
    fireEvent.change(name, { target: { value: " Acme API " } });
    fireEvent.click(byId("onboarding-workspace-submit"));
    await waitFor(() => expect(path()).toMatch(/^\/w\/[0-9a-f-]{36}$/));
    const id = path().slice(3);
    const listed = (await getServices().api.workspaces.list()).workspaces;
    expect(listed.map((w) => [w.id, workspaceName(w, keyRing)])).toEqual([[id, "Acme API"]]);
  });

  it("shows a refused creation in a banner and stays", async () => {
    await newUserAtHome();
    await svc.dev("POST", "/dev/faults", { faults: [{ method: "POST", path: "/v1/workspaces", status: 500, message: "The database is busy" }] });
    fireEvent.click(byId("onboarding-workspace-submit"));
    expect(await screen.findByTestId("onboarding-error")).toHaveTextContent("The database is busy");
    expect(path()).toBe("/onboarding/workspace");
    expect(byId("onboarding-workspace-submit")).toBeEnabled();
  });

  it("signs out to the sign-in screen", async () => {
    const { host } = await newUserAtHome();
    fireEvent.click(byId("onboarding-signout"));
    expect(await screen.findByTestId("sign-in-screen")).toBeInTheDocument();
    expect([...host.credentials.keys()].filter((k) => k.startsWith("vl.userPrivateKey."))).toEqual([]);
  });
});
