// @vitest-environment jsdom
// The workspace header in the real program against the development service.
import "../crypto/jsdomRealm.testkit";
import "@testing-library/jest-dom/vitest";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { AppRoot } from "./AppRoot";
import { createQueryClient } from "./queryClient";
import { getServices } from "../account/session";
import { keyRing } from "../crypto/keyRing";
import { resetStartLinksForTests } from "../platform/desktopBridge";
import { dialogActions, useDialogStore } from "../workspace/dialogs";
import { useSearchPaletteStore } from "../workspace/search";
import { createWorkspace } from "../workspace/workspaces/workspaceData";
import { keyedUser, suiteService } from "../workspace/workspaces/workspaces.testkit";
import { sessionUser } from "../account/account.testkit";
import { byId, openAs, openMenu, path, sessionServices, toasts } from "./workspaceSession.testkit";

const suite = suiteService("header");
beforeEach(() => {
  resetStartLinksForTests();
  localStorage.clear();
  useSearchPaletteStore.setState({ open: false });
  dialogActions.close();
});
afterEach(async () => {
  cleanup();
  await suite.service.dev("DELETE", "/dev/faults");
});

describe("the workspace switcher", () => {
  it("lists the workspaces with the current one checked, opens another, and creates one", async () => {
    const { workspaceId } = await openAs(suite.service, "owner", "First");
    openMenu("header-workspace-switcher");
    const current = await screen.findByTestId(`header-workspace-item-${workspaceId}`);
    expect(within(current).getByLabelText("Current workspace")).toBeInTheDocument();
    expect(current).toHaveTextContent("First");
    expect(byId("header-workspace-create")).toHaveTextContent("Create workspace");
    expect(byId("header-workspace-rename")).toBeInTheDocument();
    expect(byId("header-workspace-import")).toHaveTextContent("Import…");
    fireEvent.click(byId("header-workspace-create"));

    const dialog = await screen.findByTestId("create-workspace-dialog");
    expect(within(dialog).getByText("Create workspace")).toBeInTheDocument();
    expect(byId("create-workspace-submit")).toBeDisabled();
    expect(byId("create-workspace-name")).toHaveAttribute("maxlength", "80");
    await suite.service.dev("POST", "/dev/faults", { faults: [{ method: "POST", path: "/v1/workspaces", status: 500, message: "Not now" }] });
    fireEvent.change(byId("create-workspace-name"), { target: { value: "Third" } });
    fireEvent.click(byId("create-workspace-submit"));
    expect(await screen.findByTestId("create-workspace-error")).toHaveTextContent("Not now");
    fireEvent.click(byId("create-workspace-submit"));
    await waitFor(() => expect(byId("header-workspace-switcher")).toHaveTextContent("Third"));
    expect(screen.queryByTestId("create-workspace-dialog")).toBeNull();
    expect(path()).not.toBe(`/w/${workspaceId}`);

    openMenu("header-workspace-switcher");
    fireEvent.click(await screen.findByTestId(`header-workspace-item-${workspaceId}`));
    await waitFor(() => expect(path()).toBe(`/w/${workspaceId}`));
    await waitFor(() => expect(byId("header-workspace-switcher")).toHaveTextContent("First"));
  });

  it("lists the workspaces by name, whatever the service's order", async () => {
    await openAs(suite.service, "owner", "Mango", async () => {
      const meId = (await getServices().api.me.get()).id;
      for (const name of ["zebra", "Apple"]) await createWorkspace(sessionServices(), meId, name);
    });
    openMenu("header-workspace-switcher");
    await screen.findByTestId("header-workspace-create");
    const names = screen.getAllByTestId(/^header-workspace-item-/).map((item) => item.textContent);
    expect(names).toEqual(["Apple", "Mango", "zebra"]);
  });

  it("renames the workspace for owners and admins", async () => {
    await openAs(suite.service, "admin", "Old name");
    openMenu("header-workspace-switcher");
    fireEvent.click(await screen.findByTestId("header-workspace-rename"));
    expect(await screen.findByTestId("rename-workspace-name")).toHaveValue("Old name");
    fireEvent.change(byId("rename-workspace-name"), { target: { value: "  " } });
    expect(byId("rename-workspace-submit")).toBeDisabled();
    fireEvent.change(byId("rename-workspace-name"), { target: { value: "New name" } });
    fireEvent.click(byId("rename-workspace-submit"));
    await waitFor(() => expect(byId("header-workspace-switcher")).toHaveTextContent("New name"));
    expect(screen.queryByTestId("rename-workspace-dialog")).toBeNull();
  });

  it("lists a workspace whose keys can't be loaded as encrypted, and doesn't open it", async () => {
    const me = await sessionUser(suite.service, "me");
    const readable = await createWorkspace(sessionServices(), me.id, "Readable");
    const locked = await createWorkspace(sessionServices(), me.id, "Locked away");
    keyRing.forget(locked.id);
    await suite.service.dev("POST", "/dev/faults", { faults: [{ method: "GET", path: `/v1/workspaces/${locked.id}/keys/me`, status: 500, times: 10 }] });
    window.location.hash = `/w/${locked.id}`;
    render(<AppRoot bridge={me.bridge} queryClient={createQueryClient()} />);
    await screen.findByTestId("workbench");
    await waitFor(() => expect(path()).toBe(`/w/${readable.id}`));
    openMenu("header-workspace-switcher");
    const item = await screen.findByTestId(`header-workspace-item-${locked.id}`);
    expect(item).toHaveTextContent("Encrypted workspace");
    expect(item).toHaveAttribute("data-disabled");
    fireEvent.click(item);
    expect(path()).toBe(`/w/${readable.id}`);
  });

  it("shows a viewer the View only badge and neither rename nor import", async () => {
    await openAs(suite.service, "viewer");
    expect(byId("header-view-only")).toHaveTextContent("View only");
    openMenu("header-workspace-switcher");
    expect(await screen.findByTestId("header-workspace-create")).toBeInTheDocument();
    expect(screen.queryByTestId("header-workspace-rename")).toBeNull();
    expect(screen.queryByTestId("header-workspace-import")).toBeNull();
    expect(byId("header-workspace-settings")).toBeInTheDocument();
  });

  it("shows an editor import but not rename, and no View only badge", async () => {
    await openAs(suite.service, "editor");
    expect(screen.queryByTestId("header-view-only")).toBeNull();
    openMenu("header-workspace-switcher");
    expect(await screen.findByTestId("header-workspace-import")).toBeInTheDocument();
    expect(screen.queryByTestId("header-workspace-rename")).toBeNull();
    fireEvent.click(byId("header-workspace-import"));
    expect(useDialogStore.getState().importOpen).toBe(true);
  });
});

describe("deleting the account from the workbench", () => {
  it("says only that the account was deleted, and goes to sign-in", async () => {
    await openAs(suite.service, "owner");
    openMenu("header-account");
    fireEvent.click(await screen.findByTestId("header-settings"));
    fireEvent.click(await screen.findByTestId("delete-account-open"));
    fireEvent.change(byId("delete-account-confirm-text"), { target: { value: "DELETE" } });
    fireEvent.change(byId("delete-account-password"), { target: { value: "correct horse 1" } });
    fireEvent.click(byId("delete-account-confirm"));
    expect(await screen.findByTestId("sign-in-screen")).toBeInTheDocument();
    await waitFor(() => expect(toasts()).toContain("Your account was deleted"));
    // Whatever the workbench still had in flight when the account went must not end a session again.
    await new Promise((settled) => setTimeout(settled, 500));
    expect(toasts()).toEqual(["Your account was deleted"]);
  });
});

describe("the workbench's dialogs", () => {
  it("close when the user is moved to another workspace, and do not come back there", async () => {
    let otherId = "";
    const { workspaceId } = await openAs(suite.service, "owner", "First", async () => {
      otherId = (await createWorkspace(sessionServices(), (await getServices().api.me.get()).id, "Second")).id;
    });
    openMenu("header-workspace-switcher");
    fireEvent.click(await screen.findByTestId("header-workspace-settings"));
    fireEvent.click(await screen.findByTestId("ws-export"));
    expect(await screen.findByTestId("export-submit")).toBeInTheDocument();

    window.location.hash = `/w/${otherId}`;
    await waitFor(() => expect(byId("header-workspace-switcher")).toHaveTextContent("Second"));
    expect(screen.queryByTestId("export-submit")).toBeNull();
    expect(useDialogStore.getState().exportTarget).toBeNull();
    window.location.hash = `/w/${workspaceId}`;
    await waitFor(() => expect(byId("header-workspace-switcher")).toHaveTextContent("First"));
    expect(screen.queryByTestId("export-submit")).toBeNull();
  });
});

describe("invitations in the switcher", () => {
  it("counts them, accepts one into the list and opens it, declines another, and shows a failure", async () => {
    const { me } = await openAs(suite.service, "owner", "Mine");
    const alice = await keyedUser(suite.service, "alice");
    const bob = await keyedUser(suite.service, "bob");
    const aliceWs = (await createWorkspace(alice.services, alice.id, "Alice's")).id;
    const bobWs = (await createWorkspace(bob.services, bob.id, "Bob's")).id;
    const fromAlice = await alice.api.invites.create(aliceWs, { email: me.email, role: "editor" });
    const fromBob = await bob.api.invites.create(bobWs, { email: me.email, role: "viewer" });
    // Invitations are fetched on focus as well.
    fireEvent.focus(window);
    expect(await screen.findByTestId("header-invites-badge")).toHaveTextContent("2");

    openMenu("header-workspace-switcher");
    expect(await screen.findByText("Invitations")).toBeInTheDocument();
    expect(byId(`invite-row-${fromAlice.id}`)).toHaveTextContent("Dev User invited you as editor");
    expect(byId(`invite-row-${fromBob.id}`)).toHaveTextContent("invited you as viewer");
    await suite.service.dev("POST", "/dev/faults", { faults: [{ method: "POST", path: `/v1/invites/${fromBob.id}/decline`, status: 500, message: "Try later" }] });
    fireEvent.click(byId(`invite-decline-${fromBob.id}`));
    await waitFor(() => expect(screen.getAllByTestId("toast").map((t) => t.textContent)).toContain("Try later"));

    openMenu("header-workspace-switcher");
    fireEvent.click(await screen.findByTestId(`invite-decline-${fromBob.id}`));
    await waitFor(() => expect(byId("header-invites-badge")).toHaveTextContent("1"));

    openMenu("header-workspace-switcher");
    fireEvent.click(await screen.findByTestId(`invite-accept-${fromAlice.id}`));
    await waitFor(() => expect(path()).toBe(`/w/${aliceWs}`));
    expect(await screen.findByTestId("ws-pending-screen")).toBeInTheDocument();
    expect((await getServices().api.invites.listMine()).invites).toEqual([]);
  });
});

describe("search and the account menu", () => {
  it("opens the search palette from the button and with Ctrl+K", async () => {
    await openAs(suite.service, "owner");
    expect(byId("header-search")).toHaveTextContent("SearchCtrl K");
    fireEvent.click(byId("header-search"));
    expect(useSearchPaletteStore.getState().open).toBe(true);
    useSearchPaletteStore.setState({ open: false });
    fireEvent.keyDown(window, { key: "k", code: "KeyK", ctrlKey: true });
    expect(useSearchPaletteStore.getState().open).toBe(true);
  });

  it("shows the user, opens the settings and signs out", async () => {
    const { me } = await openAs(suite.service, "owner");
    const account = byId("header-account");
    expect(account).toHaveAccessibleName("Account");
    expect(account).toHaveTextContent(/^DU$/);
    openMenu("header-account");
    const username = await screen.findByTestId("header-username");
    expect(username.textContent).toMatch(/^@[a-z]/);
    expect(screen.getByText("Dev User")).toBeInTheDocument();
    expect(screen.getByText(me.email)).toBeInTheDocument();
    expect(byId("header-settings")).toHaveTextContent("SettingsCtrl ,");
    fireEvent.click(byId("header-settings"));
    expect(await screen.findByTestId("settings-dialog")).toBeInTheDocument();
    fireEvent.click(within(byId("settings-dialog")).getByTestId("dialog-close"));
    await waitFor(() => expect(screen.queryByTestId("settings-dialog")).toBeNull());

    openMenu("header-account");
    fireEvent.click(await screen.findByTestId("header-signout"));
    expect(await screen.findByTestId("sign-in-screen")).toBeInTheDocument();
  });
});
