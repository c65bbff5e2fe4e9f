import { useEffect, useRef } from "react";
import { Navigate } from "react-router-dom";
import { Banner } from "../shared/ui/Banner";
import { Button } from "../shared/ui/Button";
import { Spinner } from "../shared/ui/Spinner";
import { AuthLayout } from "../account/AuthLayout";
import { useSessionStore } from "../account/sessionStore";
import { chooseWorkspace, readLastWorkspace } from "./workspaceChoice";
import { useToast } from "../shared/ui/Toast";
import { usePendingLink, useWorkspaces, type PendingLink } from "../workspace/workspaces";

export const LINK_WORKSPACE_UNAVAILABLE = "You don't have access to the workspace this link points to";

export function HomeRedirect() {
  const userId = useSessionStore((s) => s.user?.id ?? "");
  const workspaces = useWorkspaces();
  const { toast } = useToast();
  const { link, clear: clearLink } = usePendingLink();
  const list = workspaces.data;
  const linkListed = !!link && !!list?.some((w) => w.id === link.workspaceId);
  // Not decided against a list still being fetched: the one shown may be this device's older copy,
  // without a workspace the user has joined since.
  const awaitingList = !!link && !linkListed && workspaces.isFetching;
  // A link to a workspace the user is not in is dropped once, with its notice.
  const dropped = useRef<PendingLink | null>(null);
  useEffect(() => {
    if (!link || !list || linkListed || awaitingList || dropped.current === link) return;
    dropped.current = link;
    clearLink();
    toast(LINK_WORKSPACE_UNAVAILABLE, "warning");
  }, [link, list, linkListed, awaitingList, clearLink, toast]);

  if (workspaces.isError)
    return (
      <AuthLayout>
        <Banner
          tone="danger"
          action={
            <Button size="sm" onClick={() => void workspaces.refetch()}>
              Retry
            </Button>
          }
        >
          Can't load your workspaces.
        </Banner>
      </AuthLayout>
    );
  if (workspaces.isLoading || !workspaces.data || awaitingList)
    return (
      <AuthLayout>
        <Spinner size={24} />
      </AuthLayout>
    );
  // The link is opened by the workbench of its workspace.
  if (link && linkListed) return <Navigate to={`/w/${link.workspaceId}`} replace />;
  const chosen = chooseWorkspace(workspaces.data, readLastWorkspace(userId));
  return <Navigate to={chosen ? `/w/${chosen}` : "/onboarding/workspace"} replace />;
}
