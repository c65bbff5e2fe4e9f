import { useEffect } from "react";
import { useNavigate } from "react-router-dom";
import { useQueryClient } from "@tanstack/react-query";
import { KeyRound } from "lucide-react";
import { AuthCard } from "../../account/AuthCard";
import { AuthLayout } from "../../account/AuthLayout";
import type { Workspace } from "../../shared/api/records";
import { Button } from "../../shared/ui/Button";
import { Spinner } from "../../shared/ui/Spinner";
import { reloadWorkspaces, useUnlockedUserId, useWorkspaceServices } from "./queries";

export const PENDING_ACCESS_POLL_MS = 10_000;

/**
 * Shown for a workspace the user joined before anyone shared its key with them. Asks for the
 * user's keys at once and every 10 seconds (a failed check counts as none); once there are some,
 * the workspace list is reloaded, and with it the route opens the workbench.
 */
export function PendingAccessScreen({ workspace }: { workspace: Pick<Workspace, "id"> }) {
  const navigate = useNavigate();
  const queryClient = useQueryClient();
  const s = useWorkspaceServices();
  const userId = useUnlockedUserId();
  const workspaceId = workspace.id;

  useEffect(() => {
    if (!userId) return;
    let live = true;
    const check = () =>
      void s.api.workspaceKeys.getMine(workspaceId).then(
        ({ keys }) => live && keys.length > 0 && void reloadWorkspaces(queryClient, userId),
        () => undefined,
      );
    check();
    const timer = setInterval(check, PENDING_ACCESS_POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [s, queryClient, userId, workspaceId]);

  return (
    <AuthLayout testId="ws-pending-screen">
      <AuthCard
        center
        title={
          <span className="vl-pending-title">
            <KeyRound size={20} aria-hidden="true" /> Waiting for access…
          </span>
        }
        subtitle="You joined this workspace. Its contents are end-to-end encrypted, so an owner or admin's app has to share the key with you. That happens automatically the next time one of them has Velloran open."
      >
        <div className="vl-pending-check">
          <Spinner size={14} /> Checking every few seconds
        </div>
        <Button variant="secondary" data-testid="ws-pending-back" onClick={() => void navigate("/home")}>
          Go to another workspace
        </Button>
      </AuthCard>
    </AuthLayout>
  );
}
