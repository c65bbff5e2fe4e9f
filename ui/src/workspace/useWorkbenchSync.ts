import { useEffect } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { resumeOnline } from "../account/session";
import { useSessionStore } from "../account/sessionStore";
import type { Workspace } from "../shared/api/records";
import { useToast } from "../shared/ui/Toast";
import { useStoreValue } from "./useStoreSnapshot";
import type { WorkspaceStore } from "../sync/workspaceStore";
import { useKeyGrants, useOpenPendingLink, workspaceQueryKeys } from "./workspaces";

export const workspacePullIntervalMs = 30_000;

export const sharedAccessMessage = (n: number) => `Shared access with ${n} new ${n === 1 ? "member" : "members"}`;

const tryResumeOnline = () => void resumeOnline().catch(() => undefined);

/**
 * What the workbench does for its workspace while it is shown: opens a shared-item link waiting
 * for it, pulls on focus and every 30 s while the document has focus, reports refused changes,
 * notices a lost workspace, brings an offline session back online, and shares the key with
 * members waiting for it.
 */
export function useWorkbenchSync(store: WorkspaceStore, workspace: Workspace, userId: string): void {
  const { toast } = useToast();
  const queryClient = useQueryClient();
  // The workbench renders again only when the workspace is lost, not at each change of the sync
  // status (a large import's batches change it several times a second).
  const workspaceLost = useStoreValue(store, (s) => s.lastErrorCode === "WORKSPACE_NOT_FOUND");
  const offline = useSessionStore((s) => s.offline);

  useOpenPendingLink(store, userId, workspace.id);

  useEffect(() => {
    const pull = () => void store.pull().catch(() => undefined);
    const timer = setInterval(() => {
      if (document.hasFocus()) pull();
    }, workspacePullIntervalMs);
    window.addEventListener("focus", pull);
    return () => {
      clearInterval(timer);
      window.removeEventListener("focus", pull);
    };
  }, [store]);

  useEffect(
    () =>
      store.onError((error) => {
        toast(error.name ? `Couldn't save your change to “${error.name}”: ${error.message}` : `Couldn't save your change: ${error.message}`, "danger");
        // Refused for lack of rights: the role changed, and the screens follow it at once.
        if (error.code === "FORBIDDEN") {
          void queryClient.invalidateQueries({ queryKey: workspaceQueryKeys.list(userId) });
          void queryClient.invalidateQueries({ queryKey: workspaceQueryKeys.members(workspace.id) });
        }
      }),
    [store, toast, queryClient, userId, workspace.id],
  );

  useEffect(() => {
    if (workspaceLost) void queryClient.invalidateQueries({ queryKey: workspaceQueryKeys.list(userId) });
  }, [workspaceLost, queryClient, userId]);

  useEffect(() => {
    if (!offline) return;
    window.addEventListener("online", tryResumeOnline);
    window.addEventListener("focus", tryResumeOnline);
    return () => {
      window.removeEventListener("online", tryResumeOnline);
      window.removeEventListener("focus", tryResumeOnline);
    };
  }, [offline]);

  // While offline, each time the store comes back to idle.
  useEffect(() => {
    if (!offline) return;
    let idle = false;
    const check = () => {
      const now = store.getSnapshot().status === "idle";
      if (now && !idle) tryResumeOnline();
      idle = now;
    };
    check();
    return store.subscribe(check);
  }, [offline, store]);

  useKeyGrants(workspace, (n) => {
    if (n <= 0) return;
    void queryClient.invalidateQueries({ queryKey: workspaceQueryKeys.members(workspace.id) });
    toast(sharedAccessMessage(n), "success");
  });
}
