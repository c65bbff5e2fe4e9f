import { Navigate } from "react-router-dom";
import { Banner } from "../shared/ui/Banner";
import { Button } from "../shared/ui/Button";
import { Spinner } from "../shared/ui/Spinner";
import { AuthLayout } from "../account/AuthLayout";
import { useSessionStore } from "../account/sessionStore";
import { chooseWorkspace, readLastWorkspace } from "./workspaceChoice";
import { useWorkspaces } from "../workspace/workspaces";

export function HomeRedirect() {
  const userId = useSessionStore((s) => s.user?.id ?? "");
  const workspaces = useWorkspaces();

  if (workspaces.isError)
    return (
      <AuthLayout>
        <Banner
          tone="danger"
          action={
            <Button size="sm" onClick={() => workspaces.refetch()}>
              Retry
            </Button>
          }
        >
          Can't load your workspaces.
        </Banner>
      </AuthLayout>
    );
  if (workspaces.isLoading || !workspaces.data)
    return (
      <AuthLayout>
        <Spinner size={24} />
      </AuthLayout>
    );
  const chosen = chooseWorkspace(workspaces.data, readLastWorkspace(userId));
  return <Navigate to={chosen ? `/w/${chosen}` : "/onboarding/workspace"} replace />;
}
