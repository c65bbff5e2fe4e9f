// What an owner or admin does with members and invitations, and what a user does with the
// invitations sent to them; each action reloads the queries it changes and hands failures to its caller.
import { useMemo } from "react";
import { useQuery, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { useSessionStore } from "../../account/sessionStore";
import type { AssignableRole } from "../../shared/api/records";
import { forgetWorkspace } from "./forgetWorkspace";
import { cacheWorkspace, reloadWorkspaces, useUnlockedUserId, useWorkspaceServices, workspaceQueryKeys as keys } from "./queries";

export const MY_INVITES_POLL_MS = 60_000;

/**
 * After the user left or deleted a workspace: the cached list is emptied without fetching it, so
 * the workspace's route shows its spinner rather than noticing a lost workspace; `goHome` moves
 * on, the next screen fetches the list afresh, and the device forgets the workspace.
 */
export function dropWorkspace(queryClient: QueryClient, userId: string, workspaceId: string, goHome: () => void): Promise<void> {
  queryClient.getQueryCache().find({ queryKey: keys.list(userId), exact: true })?.reset();
  goHome();
  return forgetWorkspace(userId, workspaceId);
}

export function useMembers(workspaceId: string) {
  const s = useWorkspaceServices();
  return useQuery({ queryKey: keys.members(workspaceId), queryFn: async () => (await s.api.members.list(workspaceId)).members });
}

export function useWorkspaceInvites(workspaceId: string, enabled: boolean) {
  const s = useWorkspaceServices();
  return useQuery({
    queryKey: keys.invites(workspaceId),
    queryFn: async () => (await s.api.invites.listForWorkspace(workspaceId)).invites.filter((i) => i.status === "pending"),
    enabled,
  });
}

export function useMemberActions(workspaceId: string) {
  const s = useWorkspaceServices();
  const userId = useUnlockedUserId();
  const queryClient = useQueryClient();
  return useMemo(() => {
    const reload = (...queryKeys: (readonly unknown[])[]) =>
      Promise.all(queryKeys.map((queryKey) => queryClient.invalidateQueries({ queryKey }))).then(() => undefined);
    const members = keys.members(workspaceId);
    const invites = keys.invites(workspaceId);
    return {
      async updateRole(memberId: string, role: AssignableRole) {
        const member = await s.api.members.updateRole(workspaceId, memberId, role);
        await reload(members, invites);
        return member;
      },
      async remove(memberId: string) {
        await s.api.members.remove(workspaceId, memberId);
        await reload(members);
      },
      /** Ends the user's own membership; the caller leaves the workspace and then calls `dropWorkspace`. */
      async leave() {
        if (!userId) throw new Error("Not signed in");
        await s.api.members.remove(workspaceId, userId);
      },
      async transfer(memberId: string) {
        await s.api.workspaces.transferOwnership(workspaceId, memberId);
        await reload(members, invites, keys.list(userId ?? ""));
      },
      async invite(email: string, role: AssignableRole) {
        const invite = await s.api.invites.create(workspaceId, { email, role });
        void reload(invites);
        return invite;
      },
      async revoke(inviteId: string) {
        await s.api.invites.revoke(workspaceId, inviteId);
        await reload(invites);
      },
      /** Deletes the workspace for everyone; the caller leaves it and then calls `dropWorkspace`. */
      async deleteWorkspace() {
        await s.api.workspaces.delete(workspaceId);
      },
    };
  }, [s, queryClient, userId, workspaceId]);
}

/** The invitations sent to the signed-in user: while online, every minute and when the window gets focus. */
export function useMyInvites() {
  const s = useWorkspaceServices();
  const userId = useUnlockedUserId();
  const offline = useSessionStore((state) => state.offline);
  return useQuery({
    queryKey: keys.myInvites(userId ?? ""),
    queryFn: async () => (await s.api.invites.listMine()).invites,
    enabled: userId !== null && !offline,
    refetchInterval: MY_INVITES_POLL_MS,
    refetchOnWindowFocus: "always",
  });
}

export function useInvitationActions() {
  const s = useWorkspaceServices();
  const userId = useUnlockedUserId();
  const queryClient = useQueryClient();
  return useMemo(() => {
    const reloadMine = () => queryClient.invalidateQueries({ queryKey: keys.myInvites(userId ?? "") });
    return {
      /** Joins the workspace; it is in the cached list at once, the lists reload behind it. */
      async accept(inviteId: string) {
        const workspace = await s.api.invites.accept(inviteId);
        if (userId) {
          await cacheWorkspace(s, queryClient, userId, workspace);
          void reloadWorkspaces(queryClient, userId);
        }
        void reloadMine();
        return workspace;
      },
      async decline(inviteId: string) {
        await s.api.invites.decline(inviteId);
        await reloadMine();
      },
    };
  }, [s, queryClient, userId]);
}
