// @vitest-environment jsdom
// A member who joined waits for the key on its own screen, against the development service.
import "../crypto/jsdomRealm.testkit";
import "@testing-library/jest-dom/vitest";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import { AppRoot } from "./AppRoot";
import { createQueryClient } from "./queryClient";
import { getServices } from "../account/session";
import { resetStartLinksForTests } from "../platform/desktopBridge";
import { recordingFetch } from "../shared/api/devService.testkit";
import { grantPendingKeys } from "../workspace/workspaces/keyGrants";
import { createWorkspace } from "../workspace/workspaces/workspaceData";
import { keyedUser, until, suiteService } from "../workspace/workspaces/workspaces.testkit";
import { sessionUser } from "../account/account.testkit";

const suite = suiteService("pending");
beforeEach(() => {
  resetStartLinksForTests();
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("waiting for access", () => {
  it("checks for the key every 10 seconds and opens the workbench at the first check after the grant", async () => {
    const owner = await keyedUser(suite.service, "owner");
    const ws = (await createWorkspace(owner.services, owner.id, "Shared")).id;
    const recorder = recordingFetch();
    const guest = await sessionUser(suite.service, "guest", { fetch: recorder.fetch });
    const invite = await owner.api.invites.create(ws, { email: guest.email, role: "viewer" });
    await getServices().api.invites.accept(invite.id);

    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    window.location.hash = `/w/${ws}`;
    render(<AppRoot bridge={guest.bridge} queryClient={createQueryClient()} />);
    const waiting = await screen.findByTestId("ws-pending-screen");
    expect(waiting).toHaveTextContent("Waiting for access…");
    expect(waiting).toHaveTextContent("Checking every few seconds");
    expect(screen.getByTestId("ws-pending-back")).toHaveTextContent("Go to another workspace");

    // One ask when the list loaded the workspace's keys, one when the screen came up.
    const checks = () => recorder.count("GET", `/v1/workspaces/${ws}/keys/me`);
    await until(() => expect(checks()).toBe(2));
    await vi.advanceTimersByTimeAsync(9_999);
    expect(checks()).toBe(2);
    await vi.advanceTimersByTimeAsync(1);
    await until(() => expect(checks()).toBe(3));
    expect(screen.getByTestId("ws-pending-screen")).toBeInTheDocument();

    expect(await grantPendingKeys(owner.services, ws)).toBe(1);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(await screen.findByTestId("workbench")).toBeInTheDocument();
    expect(screen.queryByTestId("ws-pending-screen")).toBeNull();
  });

  it("keeps checking when a check fails", async () => {
    const owner = await keyedUser(suite.service, "owner2");
    const ws = (await createWorkspace(owner.services, owner.id, "Flaky")).id;
    const guest = await sessionUser(suite.service, "guest2");
    const invite = await owner.api.invites.create(ws, { email: guest.email, role: "editor" });
    await getServices().api.invites.accept(invite.id);

    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    window.location.hash = `/w/${ws}`;
    render(<AppRoot bridge={guest.bridge} queryClient={createQueryClient()} />);
    await screen.findByTestId("ws-pending-screen");
    await suite.service.dev("POST", "/dev/faults", { faults: [{ method: "GET", path: `/v1/workspaces/${ws}/keys/me`, status: 500 }] });
    await grantPendingKeys(owner.services, ws);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(screen.getByTestId("ws-pending-screen")).toBeInTheDocument();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(await screen.findByTestId("workbench")).toBeInTheDocument();
  });
});
