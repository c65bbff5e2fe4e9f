import { useEffect } from "react";
import { Navigate, useParams } from "react-router-dom";
import { Spinner } from "../shared/ui/Spinner";
import { SignedInPlaceholder } from "./screens/Placeholder";
import { useSessionStore } from "../account/sessionStore";
import { writeLastWorkspace } from "./workspaceChoice";
import { PendingAccessScreen, useWorkspaces } from "../workspace/workspaces";

export function WorkspaceRoute() {
  const { workspaceId = "" } = useParams();
  const userId = useSessionStore((s) => s.user?.id ?? "");
  const workspaces = useWorkspaces();
  const workspace = workspaces.data?.find((w) => w.id === workspaceId);

  useEffect(() => {
    if (workspace) writeLastWorkspace(userId, workspace.id);
  }, [userId, workspace]);

  if (workspaces.isLoading || !workspaces.data)
    return (
      <div className="vl-fill-center">
        <Spinner size={24} />
      </div>
    );
  if (!workspace || !workspace.readable) return <Navigate to="/home" replace />;
  if (workspace.memberStatus === "pending_key") return <PendingAccessScreen workspace={workspace} />;
  return <SignedInPlaceholder key={workspace.id} title="Workbench" testId="workbench" />;
}
