// The program signed in against the development service and open on a workspace, for the tests
// of the workspace header and settings.
import { expect } from "vitest";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { getServices } from "../account/session";
import type { AssignableRole } from "../shared/api/records";
import { signedInUser, type RestartableService, type SignedInUser } from "../sync/syncService.testkit";
import { grantPendingKeys } from "../workspace/workspaces/keyGrants";
import { workspaceServicesOf } from "../workspace/workspaces/queries";
import { createWorkspace } from "../workspace/workspaces/workspaceData";
import { keyedUser, type KeyedUser } from "../workspace/workspaces/workspaces.testkit";
import { sessionUser } from "../account/account.testkit";
import { AppRoot } from "./AppRoot";
import { createQueryClient } from "./queryClient";

export const byId = (id: string) => screen.getByTestId(id);
export const path = () => window.location.hash.replace(/^#/, "");
/** Opens a menu or a select from its trigger, as the keyboard does. */
export const openMenu = (id: string) => fireEvent.keyDown(byId(id), { key: "Enter" });
export const sessionServices = () => workspaceServicesOf(getServices());
export const toasts = () => screen.queryAllByTestId("toast").map((t) => t.textContent);

/** Whoever sends the invitation and shares the key: a user of its own device, or the session. */
export type Inviter = Pick<KeyedUser, "api" | "services">;
export const sessionInviter = (): Inviter => ({ api: getServices().api, services: sessionServices() });

/** `member` joins `owner`'s workspace as `role`; with `grant`, the owner shares the key with it. */
export async function joinAs(
  owner: Inviter,
  workspaceId: string,
  member: { email: string; accept: (inviteId: string) => Promise<unknown> },
  role: AssignableRole,
  grant = true,
) {
  const invite = await owner.api.invites.create(workspaceId, { email: member.email, role });
  await member.accept(invite.id);
  if (grant) await grantPendingKeys(owner.services, workspaceId);
}

/**
 * Users on devices of their own, named as given ("First Last"), made side by side. Those named in
 * `keyless` never set up encryption: nobody can share a key with them, so they stay waiting.
 */
export function namedUsers(service: RestartableService, names: readonly string[], keyless: readonly string[] = []): Promise<SignedInUser[]> {
  return Promise.all(
    names.map(async (name) => {
      const user = keyless.includes(name) ? await signedInUser(service, "member") : await keyedUser(service, "member");
      const [firstName, lastName = ""] = name.split(" ");
      await user.api.me.update({ firstName: firstName!, lastName });
      return user;
    }),
  );
}

/** Joins each user to the workspace as its role, in order; those with `grant` false join after the last grant. */
export async function joinAll(inviter: Inviter, workspaceId: string, members: readonly [SignedInUser, AssignableRole, boolean?][]) {
  for (const [member, role, grant = true] of members) {
    await joinAs(inviter, workspaceId, { email: member.email, accept: (id) => member.api.invites.accept(id) }, role, grant);
  }
}

/** The session user as `role` in a workspace named `name`, and the program open on it. */
export async function openAs(service: RestartableService, role: "owner" | AssignableRole, name = "Team space", before?: (ws: { owner: KeyedUser | null; workspaceId: string }) => Promise<void>) {
  const me = await sessionUser(service, "me");
  let workspaceId: string;
  let owner: KeyedUser | null = null;
  if (role === "owner") {
    workspaceId = (await createWorkspace(sessionServices(), me.id, name)).id;
  } else {
    owner = await keyedUser(service, "owner");
    workspaceId = (await createWorkspace(owner.services, owner.id, name)).id;
    await joinAs(owner, workspaceId, { email: me.email, accept: (id) => getServices().api.invites.accept(id) }, role);
  }
  await before?.({ owner, workspaceId });
  window.location.hash = `/w/${workspaceId}`;
  render(<AppRoot bridge={me.bridge} queryClient={createQueryClient()} />);
  await screen.findByTestId("workbench");
  await waitFor(() => expect(byId("header-workspace-switcher")).toHaveTextContent(name));
  return { me, owner, workspaceId };
}
