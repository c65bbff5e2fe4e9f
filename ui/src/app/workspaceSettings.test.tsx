// @vitest-environment jsdom
// The workspace settings dialog in the real program against the development service.
import "../crypto/jsdomRealm.testkit";
import "@testing-library/jest-dom/vitest";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { getServices } from "../account/session";
import { safetyCode } from "../crypto/userKeys";
import { resetStartLinksForTests } from "../platform/desktopBridge";
import { dialogActions, useDialogStore } from "../workspace/dialogs";
import { suiteService, type KeyedUser } from "../workspace/workspaces/workspaces.testkit";
import { byId, joinAll, namedUsers, openAs, openMenu, path, sessionInviter, toasts } from "./workspaceSession.testkit";

const suite = suiteService("settings");
beforeAll(() => {
  // Radix's select scrolls its chosen option into view and captures the pointer; jsdom has neither.
  Element.prototype.scrollIntoView ??= () => undefined;
  Element.prototype.hasPointerCapture ??= () => false;
});
beforeEach(() => {
  resetStartLinksForTests();
  localStorage.clear();
  dialogActions.close();
});
afterEach(async () => {
  cleanup();
  await suite.service.dev("DELETE", "/dev/faults");
});

const settings = () => byId("workspace-settings");
async function openSettings(tab?: "members" | "invites") {
  openMenu("header-workspace-switcher");
  fireEvent.click(await screen.findByTestId("header-workspace-settings"));
  await screen.findByTestId("workspace-settings");
  if (tab) fireEvent.mouseDown(byId(`ws-tab-${tab}`));
  if (tab) await screen.findByTestId(tab === "members" ? "ws-members" : "ws-invites");
}
const closeSettings = () => fireEvent.click(within(settings()).getByTestId("dialog-close"));
const rowOf = (user: { id: string }) => byId(`ws-member-${user.id}`);
const confirmButton = () => byId("ws-confirm-confirm");

describe("General", () => {
  it("renames, hands over to the export dialog, and deletes after the exact name is typed", async () => {
    await openAs(suite.service, "owner", "Team space");
    await openSettings();
    expect(within(settings()).getByText("Workspace settings")).toBeInTheDocument();
    expect(["ws-tab-general", "ws-tab-members", "ws-tab-invites"].map((id) => screen.queryByTestId(id) !== null)).toEqual([true, true, true]);
    const name = byId("ws-general-name");
    expect(name).toHaveValue("Team space");
    expect(byId("ws-general-save")).toBeDisabled();
    fireEvent.change(name, { target: { value: " Team space " } });
    expect(byId("ws-general-save")).toBeDisabled();
    fireEvent.change(name, { target: { value: "Platform" } });
    fireEvent.click(byId("ws-general-save"));
    await waitFor(() => expect(toasts()).toContain("Workspace renamed"));
    await waitFor(() => expect(byId("header-workspace-switcher")).toHaveTextContent("Platform"));

    expect(byId("ws-export-section")).toHaveTextContent("Every collection and environment in a Velloran file, optionally encrypted with a passphrase.");
    fireEvent.click(byId("ws-export"));
    await waitFor(() => expect(screen.queryByTestId("workspace-settings")).toBeNull());
    expect(useDialogStore.getState().exportTarget).toEqual({ kind: "workspace" });

    // Each opening starts on General.
    await openSettings("members");
    closeSettings();
    await openSettings();
    expect(byId("ws-tab-general")).toHaveAttribute("data-state", "active");

    expect(byId("ws-danger-zone")).toHaveTextContent("Deletes every collection, request and environment in it for everyone. This can't be undone.");
    fireEvent.click(byId("ws-delete"));
    const dialog = await screen.findByTestId("ws-delete-dialog");
    expect(dialog).toHaveTextContent("Delete workspace?");
    expect(dialog).toHaveTextContent("Type “Platform” to confirm.");
    expect(within(dialog).getByLabelText("Workspace name")).toBe(byId("ws-delete-name"));
    for (const typed of ["platform", "Platform ", "Platfor"]) {
      fireEvent.change(byId("ws-delete-name"), { target: { value: typed } });
      expect(byId("ws-delete-confirm")).toBeDisabled();
    }
    fireEvent.change(byId("ws-delete-name"), { target: { value: "Platform" } });
    await suite.service.dev("POST", "/dev/faults", { faults: [{ method: "DELETE", path: "/v1/workspaces/", status: 500, message: "Busy" }] });
    fireEvent.click(byId("ws-delete-confirm"));
    await waitFor(() => expect(toasts()).toContain("Busy"));
    fireEvent.click(byId("ws-delete-confirm"));
    await waitFor(() => expect(path()).toBe("/onboarding/workspace"));
    expect(toasts()).toContain("Workspace deleted");
    expect(screen.queryByTestId("workspace-settings")).toBeNull();
    expect((await getServices().api.workspaces.list()).workspaces).toEqual([]);
  });

  it("shows an editor the name read-only, without save, danger zone or invites", async () => {
    await openAs(suite.service, "editor");
    await openSettings();
    expect(byId("ws-general-name")).toHaveAttribute("readonly");
    expect(screen.queryByTestId("ws-general-save")).toBeNull();
    expect(screen.queryByTestId("ws-danger-zone")).toBeNull();
    expect(screen.queryByTestId("ws-tab-invites")).toBeNull();
    expect(byId("ws-export")).toBeEnabled();
  });
});

describe("Members", () => {
  it("as an admin: sorted, roles to give on editors and viewers only, safety codes, role change, removal, leaving", async () => {
    const [zed, amy, vic, ada, pat] = (await namedUsers(suite.service, ["Zed Editor", "Amy Editor", "Vic Viewer", "Ada Admin", "Pat Pending"], ["Pat Pending"])) as KeyedUser[];
    const { me, owner } = await openAs(suite.service, "admin", "Team", ({ owner, workspaceId }) =>
      joinAll(owner!, workspaceId, [
        [zed!, "editor"],
        [amy!, "editor"],
        [vic!, "viewer"],
        [ada!, "admin"],
        [pat!, "viewer", false],
      ]),
    );
    await openSettings("members");
    await screen.findByTestId(`ws-member-${pat!.id}`);
    const order = screen.getAllByTestId(/^ws-member-[0-9a-f-]{36}$/).map((row) => row.dataset.testid!.slice("ws-member-".length));
    expect(order).toEqual([owner!.id, ada!.id, me.id, amy!.id, zed!.id, pat!.id, vic!.id]);

    // Role selectors on editors and viewers only, offering editor and viewer.
    const selects = order.filter((id) => byId(`ws-member-role-${id}`).tagName === "BUTTON");
    expect(selects).toEqual([amy!.id, zed!.id, pat!.id, vic!.id]);
    expect(byId(`ws-member-role-${ada!.id}`)).toHaveTextContent("Admin");
    expect(byId(`ws-member-role-${zed!.id}`)).toHaveAccessibleName("Role of Zed Editor");
    openMenu(`ws-member-role-${zed!.id}`);
    const options = await screen.findAllByTestId(/^ws-role-option-/);
    expect(options.map((o) => o.dataset.testid)).toEqual(["ws-role-option-editor", "ws-role-option-viewer"]);
    fireEvent.click(byId("ws-role-option-viewer"));
    await waitFor(() => expect(byId(`ws-member-role-${zed!.id}`)).toHaveTextContent("Viewer"));
    expect((await zed!.api.workspaces.list()).workspaces[0]!.role).toBe("viewer");

    expect(byId(`ws-member-pending-${pat!.id}`)).toHaveTextContent("Waiting for access");
    expect(byId(`ws-member-safety-${vic!.id}`)).toHaveTextContent(safetyCode(vic!.publicKey));
    expect(rowOf(vic!)).toHaveTextContent("Compare it with theirs to check nobody swapped the encryption key.");
    expect(rowOf(me)).toHaveTextContent("Dev User (you)");
    expect(rowOf(me)).toHaveTextContent("Compare it with what others see for you to check nobody swapped the encryption key.");
    expect(byId(`ws-member-safety-${me.id}`)).toHaveTextContent(safetyCode(getServices().keys.unlockedKeys().publicKey));

    // No actions on the owner or another admin; removal only, no transfer, on an editor.
    expect(within(rowOf(owner!)).queryByTestId(`ws-member-menu-${owner!.id}`)).toBeNull();
    expect(within(rowOf(ada!)).queryByTestId(`ws-member-menu-${ada!.id}`)).toBeNull();
    openMenu(`ws-member-menu-${amy!.id}`);
    await screen.findByTestId("ws-member-remove");
    expect(screen.queryByTestId("ws-member-transfer")).toBeNull();
    fireEvent.click(byId("ws-member-remove"));
    expect(await screen.findByTestId("ws-confirm")).toHaveTextContent("Remove member?");
    expect(byId("ws-confirm")).toHaveTextContent("Amy Editor will lose access to this workspace right away.");
    fireEvent.click(confirmButton());
    await waitFor(() => expect(toasts()).toContain("Amy Editor was removed"));
    await waitFor(() => expect(screen.queryByTestId(`ws-member-${amy!.id}`)).toBeNull());
    expect((await amy!.api.workspaces.list()).workspaces).toEqual([]);

    fireEvent.click(byId("ws-leave"));
    expect(await screen.findByTestId("ws-confirm")).toHaveTextContent("You'll lose access to this workspace. Someone will have to invite you again.");
    fireEvent.click(confirmButton());
    await waitFor(() => expect(path()).toBe("/onboarding/workspace"));
    expect(toasts()).toContain("You left the workspace");
    expect(toasts()).not.toContain("You no longer have access to this workspace");
  });

  it("as the owner: transfer only to an active admin and no leaving; after the transfer, an admin who may leave", async () => {
    const [ada, eve, ben] = await namedUsers(suite.service, ["Ada Admin", "Eve Editor", "Ben Waiting"], ["Ben Waiting"]);
    const { me } = await openAs(suite.service, "owner", "Mine", ({ workspaceId }) =>
      joinAll(sessionInviter(), workspaceId, [
        [ada!, "admin"],
        [eve!, "editor"],
        [ben!, "admin", false],
      ]),
    );
    await openSettings("members");
    await screen.findByTestId(`ws-member-${eve!.id}`);
    expect(within(rowOf(me)).queryByTestId("ws-leave")).toBeNull();
    expect(byId(`ws-member-role-${ada!.id}`).tagName).toBe("BUTTON");
    openMenu(`ws-member-role-${ada!.id}`);
    expect((await screen.findAllByTestId(/^ws-role-option-/)).map((o) => o.dataset.testid)).toEqual([
      "ws-role-option-admin",
      "ws-role-option-editor",
      "ws-role-option-viewer",
    ]);
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });

    for (const [member, transfer] of [
      [ben!, false],
      [eve!, false],
      [ada!, true],
    ] as const) {
      openMenu(`ws-member-menu-${member.id}`);
      await screen.findByTestId("ws-member-remove");
      expect(screen.queryByTestId("ws-member-transfer") !== null).toBe(transfer);
      fireEvent.keyDown(document.activeElement!, { key: "Escape" });
      await waitFor(() => expect(screen.queryByTestId("ws-member-remove")).toBeNull());
    }

    openMenu(`ws-member-menu-${ada!.id}`);
    fireEvent.click(await screen.findByTestId("ws-member-transfer"));
    expect(await screen.findByTestId("ws-confirm")).toHaveTextContent("Transfer ownership?");
    expect(byId("ws-confirm")).toHaveTextContent("Ada Admin becomes the owner and you become an admin.");
    fireEvent.click(confirmButton());
    await waitFor(() => expect(toasts()).toContain("Ada Admin is now the owner"));
    await waitFor(() => expect(byId(`ws-member-role-${ada!.id}`)).toHaveTextContent("Owner"));
    expect(await within(rowOf(me)).findByTestId("ws-leave")).toBeInTheDocument();
    expect(byId("ws-tab-invites")).toBeInTheDocument();
    expect(screen.queryByTestId("ws-danger-zone")).toBeNull();
  });
});

describe("Invites", () => {
  it("lists none, turns typing into chips, limits to 20, sends three with two failing, and revokes", async () => {
    const [eve] = await namedUsers(suite.service, ["Eve Editor"]);
    const { workspaceId } = await openAs(suite.service, "owner", "Hub", ({ workspaceId }) => joinAll(sessionInviter(), workspaceId, [[eve!, "editor"]]));
    await openSettings("invites");
    expect(await screen.findByTestId("ws-invites-empty")).toHaveTextContent("No pending invites.");
    fireEvent.click(within(byId("ws-invites")).getByTestId("ws-invite-open"));
    const dialog = await screen.findByTestId("ws-invite-dialog");
    expect(dialog).toHaveTextContent("They'll see the invitation in Velloran after signing in with that email address.");
    const emails = byId("ws-invite-emails");
    expect(emails).toHaveAttribute("placeholder", "name@example.com, …");
    expect(byId("ws-invite-role")).toHaveTextContent("Editor");
    expect(byId("ws-invite-send")).toBeDisabled();

    fireEvent.change(emails, { target: { value: "Ann@Example.io, bo" } });
    expect(byId("ws-invite-chip-ann@example.io")).toBeInTheDocument();
    expect(emails).toHaveValue("bo");
    expect(emails).not.toHaveAttribute("placeholder");
    fireEvent.keyDown(emails, { key: "Enter" });
    expect(byId("ws-invite-chip-bo")).toHaveAttribute("data-invalid", "true");
    expect(byId("ws-invite-invalid")).toHaveTextContent("Not a valid email: bo");
    expect(byId("ws-invite-send")).toBeDisabled();
    fireEvent.keyDown(emails, { key: "Backspace" });
    expect(screen.queryByTestId("ws-invite-chip-bo")).toBeNull();
    expect(byId("ws-invite-send")).toBeEnabled();
    fireEvent.click(screen.getByLabelText("Remove ann@example.io"));

    fireEvent.paste(emails, { clipboardData: { getData: () => Array.from({ length: 21 }, (_, i) => `p${i}@example.io`).join("; ") } });
    expect(screen.getByText("At most 20 at a time.")).toBeInTheDocument();
    expect(byId("ws-invite-send")).toBeDisabled();
    fireEvent.click(within(dialog).getByText("Cancel"));
    await waitFor(() => expect(screen.queryByTestId("ws-invite-dialog")).toBeNull());

    // Three at once: one refused by a fault, one already a member, one sent.
    fireEvent.click(within(byId("ws-invites")).getByTestId("ws-invite-open"));
    await screen.findByTestId("ws-invite-dialog");
    fireEvent.paste(byId("ws-invite-emails"), { clipboardData: { getData: () => `first@example.io ${eve!.email}, sent@example.io` } });
    await suite.service.dev("POST", "/dev/faults", {
      faults: [{ method: "POST", path: `/v1/workspaces/${workspaceId}/invites`, status: 500, message: "Mail is down" }],
    });
    fireEvent.click(byId("ws-invite-send"));
    await waitFor(() => expect(toasts()).toContain("1 invite sent"));
    const problems = byId("ws-invite-problems");
    expect(within(problems).getAllByRole("listitem").map((li) => li.textContent)).toEqual([
      "first@example.io: Mail is down",
      `${eve!.email} is already a member or already invited`,
    ]);
    expect(screen.getAllByTestId(/^ws-invite-chip-/).map((c) => c.dataset.testid)).toEqual([
      "ws-invite-chip-first@example.io",
      `ws-invite-chip-${eve!.email}`,
    ]);
    expect(byId("ws-invite-emails")).toHaveValue("");
    fireEvent.click(within(byId("ws-invite-dialog")).getByText("Cancel"));

    const row = await screen.findByText("sent@example.io");
    const invite = row.closest("[data-testid^='ws-invite-']") as HTMLElement;
    expect(invite).toHaveTextContent(/Invited by Dev User · expires \S+/);
    expect(invite).toHaveTextContent("Editor");
    const inviteId = invite.dataset.testid!.slice("ws-invite-".length);
    await suite.service.dev("POST", "/dev/faults", { faults: [{ method: "DELETE", path: `/v1/workspaces/${workspaceId}/invites/`, status: 500, message: "Not now" }] });
    fireEvent.click(byId(`ws-invite-revoke-${inviteId}`));
    await waitFor(() => expect(toasts()).toContain("Not now"));
    fireEvent.click(byId(`ws-invite-revoke-${inviteId}`));
    expect(await screen.findByTestId("ws-invites-empty")).toBeInTheDocument();
  });
});
