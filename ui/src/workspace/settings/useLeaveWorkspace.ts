import { useNavigate } from "react-router-dom";
import { useQueryClient } from "@tanstack/react-query";
import { useToast } from "../../shared/ui/Toast";
import { dropWorkspace, useUnlockedUserId } from "../workspaces";

/** After leaving or deleting the workspace: the dialog closes, the toast says so, and the user goes home. */
export function useLeaveWorkspace(workspaceId: string, onOpenChange: (open: boolean) => void) {
  const navigate = useNavigate();
  const queryClient = useQueryClient();
  const userId = useUnlockedUserId();
  const { toast } = useToast();
  return (message: string) => {
    onOpenChange(false);
    toast(message, "success");
    const goHome = () => void navigate("/home", { replace: true });
    if (userId) void dropWorkspace(queryClient, userId, workspaceId, goHome);
    else goHome();
  };
}
