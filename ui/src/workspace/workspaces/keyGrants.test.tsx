// @vitest-environment jsdom
// The periodic key grants of an owner's or admin's device, against the development service.
import "../../crypto/jsdomRealm.testkit";
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, render } from "@testing-library/react";
import { getServices } from "../../account/session";
import type { Workspace } from "../../shared/api/records";
import { recordingFetch } from "../../shared/api/devService.testkit";
import { KEY_GRANT_INTERVAL_MS, useKeyGrants } from "./keyGrants";
import { workspaceServicesOf } from "./queries";
import { createWorkspace } from "./workspaceData";
import { keyedUser, until, suiteService } from "./workspaces.testkit";
import { sessionUser } from "../../account/account.testkit";

const suite = suiteService("grants");
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function Grants({ workspace, onGranted }: { workspace: Workspace; onGranted: (n: number) => void }) {
  useKeyGrants(workspace, onGranted);
  return null;
}

async function ownerWithWorkspace(name: string) {
  const recorder = recordingFetch();
  const owner = await sessionUser(suite.service, name, { fetch: recorder.fetch });
  const workspace = await createWorkspace(workspaceServicesOf(getServices()), owner.id, "Team");
  const memberCalls = () => recorder.count("GET", `/v1/workspaces/${workspace.id}/members`);
  return { owner, workspace, memberCalls };
}

async function joinAs(workspaceId: string, name: string) {
  const member = await keyedUser(suite.service, name);
  const invite = await getServices().api.invites.create(workspaceId, { email: member.email, role: "editor" });
  await member.api.invites.accept(invite.id);
  return member;
}

describe("key grants while the workspace is shown", () => {
  it("run at once and every minute, and report the members they served", async () => {
    const { workspace, memberCalls } = await ownerWithWorkspace("granter");
    const early = await joinAs(workspace.id, "early");
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const granted: number[] = [];
    render(<Grants workspace={workspace} onGranted={(n) => granted.push(n)} />);
    await until(() => expect(granted).toEqual([1]));
    expect((await early.api.workspaceKeys.getMine(workspace.id)).keys).toHaveLength(1);

    const late = await joinAs(workspace.id, "late");
    await vi.advanceTimersByTimeAsync(KEY_GRANT_INTERVAL_MS - 1);
    expect(memberCalls()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    await until(() => expect(granted).toEqual([1, 1]));
    expect((await late.api.workspaceKeys.getMine(workspace.id)).keys).toHaveLength(1);

    // A pass that finds nobody waiting says nothing.
    await vi.advanceTimersByTimeAsync(KEY_GRANT_INTERVAL_MS);
    await until(() => expect(memberCalls()).toBe(3));
    expect(granted).toEqual([1, 1]);
  });

  it.each<[string, Partial<Workspace>]>([
    ["an editor", { role: "editor" }],
    ["an owner still waiting for the key", { memberStatus: "pending_key" }],
  ])("never run for %s", async (_label, change) => {
    const { workspace, memberCalls } = await ownerWithWorkspace("quiet");
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    render(<Grants workspace={{ ...workspace, ...change }} onGranted={() => undefined} />);
    await vi.advanceTimersByTimeAsync(KEY_GRANT_INTERVAL_MS * 2);
    expect(memberCalls()).toBe(0);
  });
});
