// The workspace list and its changes as cached queries, for the signed-in user.
import { useMemo } from "react";
import { useMutation, useQuery, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { useSessionStore } from "../../account/sessionStore";
import type { Services } from "../../account/services";
import { useServices } from "../../account/useServices";
import { keyRing } from "../../crypto/keyRing";
import type { Workspace } from "../../shared/api/records";
import {
  createWorkspace,
  fetchWorkspaceList,
  renameWorkspace,
  withWorkspace,
  type ListedWorkspace,
  type WorkspaceServices,
} from "./workspaceData";

export const workspaceQueryKeys = {
  list: (userId: string) => ["workspaces", userId] as const,
  members: (workspaceId: string) => ["members", workspaceId] as const,
  invites: (workspaceId: string) => ["invites", workspaceId] as const,
  myInvites: (userId: string) => ["invites", "mine", userId] as const,
};

/** The workspace operations over the session's services, with the program's key ring. */
export const workspaceServicesOf = (s: Services): WorkspaceServices => ({ api: s.api, keys: s.keys, offlineCache: s.offlineCache, keyRing });

/** The workspace operations over the services of the view. */
export function useWorkspaceServices(): WorkspaceServices {
  const s = useServices();
  return useMemo(() => workspaceServicesOf(s), [s]);
}

/** The id of the signed-in user whose keys are unlocked, else null. */
export function useUnlockedUserId(): string | null {
  return useSessionStore((s) => (s.status === "signedIn" && s.encryption === "unlocked" ? (s.user?.id ?? null) : null));
}

/** The signed-in user's workspaces, each with its keys loaded (or marked unreadable). */
export function useWorkspaces() {
  const s = useWorkspaceServices();
  const userId = useUnlockedUserId();
  return useQuery({
    queryKey: workspaceQueryKeys.list(userId ?? ""),
    queryFn: () => fetchWorkspaceList(s, userId!),
    enabled: userId !== null,
  });
}

/** Puts a workspace the service answered with into the cached list, and the list into the device's copy. */
export function cacheWorkspace(s: WorkspaceServices, queryClient: QueryClient, userId: string, workspace: Workspace): Promise<void> {
  const list = queryClient.setQueryData<ListedWorkspace[]>(workspaceQueryKeys.list(userId), (old) => withWorkspace(old, workspace));
  return s.offlineCache.saveWorkspaces(userId, { workspaces: list ?? [] });
}

export function reloadWorkspaces(queryClient: QueryClient, userId: string): Promise<void> {
  return queryClient.invalidateQueries({ queryKey: workspaceQueryKeys.list(userId) });
}

function signedIn(userId: string | null): string {
  if (!userId) throw new Error("Not signed in");
  return userId;
}

export function useCreateWorkspace() {
  const s = useWorkspaceServices();
  const userId = useUnlockedUserId();
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: (name: string) => createWorkspace(s, signedIn(userId), name),
    onSuccess: (workspace) => userId && cacheWorkspace(s, queryClient, userId, workspace),
  });
}

export function useRenameWorkspace() {
  const s = useWorkspaceServices();
  const userId = useUnlockedUserId();
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: ({ id, name }: { id: string; name: string }) => renameWorkspace(s, id, name),
    onSuccess: (workspace) => userId && cacheWorkspace(s, queryClient, userId, workspace),
  });
}
