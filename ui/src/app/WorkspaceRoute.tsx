import { useEffect } from "react";
import { Navigate, useParams } from "react-router-dom";
import { Spinner } from "../shared/ui/Spinner";
import { Placeholder, SignedInPlaceholder } from "./screens/Placeholder";
import { useSessionStore } from "../account/sessionStore";
import { writeLastWorkspace } from "./workspaceChoice";
import { useWorkspaces } from "./workspaces";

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
  if (!workspace) return <Navigate to="/home" replace />;
  if (workspace.membership === "pending_key") return <Placeholder title="Waiting for access" testId="pending-access-screen" />;
  return <SignedInPlaceholder key={workspace.id} title="Workbench" testId="workbench" />;
}
