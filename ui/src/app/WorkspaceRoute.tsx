import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { useNavigate, useParams } from "react-router-dom";
import { useSessionStore } from "../account/sessionStore";
import { Spinner } from "../shared/ui/Spinner";
import { useToast } from "../shared/ui/Toast";
import { Workbench } from "../workspace";
import { forgetWorkspace, PendingAccessScreen, useWorkspaces } from "../workspace/workspaces";
import { writeLastWorkspace } from "./workspaceChoice";

export function WorkspaceRoute() {
  const { workspaceId = "" } = useParams();
  const userId = useSessionStore((s) => s.user?.id ?? "");
  const navigate = useNavigate();
  const { toast } = useToast();
  const list = useWorkspaces().data;
  const listed = list?.find((w) => w.id === workspaceId);
  // A workspace whose keys could not be loaded can't be opened: home chooses another.
  const workspace = listed?.readable ? listed : undefined;
  // The workspace this route has shown as active: when it leaves the list, the user lost access.
  const remembered = useRef<string | null>(null);
  useEffect(() => {
    if (workspace?.memberStatus === "active") remembered.current = workspace.id;
  }, [workspace]);

  useEffect(() => {
    if (workspace) writeLastWorkspace(userId, workspace.id);
  }, [userId, workspace]);

  useEffect(() => {
    if (!list || workspace) return;
    if (!listed && remembered.current === workspaceId) {
      remembered.current = null;
      toast("You no longer have access to this workspace", "warning");
      void forgetWorkspace(userId, workspaceId);
    }
    void navigate("/home", { replace: true });
  }, [list, listed, workspace, workspaceId, userId, navigate, toast]);

  if (!list || !workspace)
    return (
      <div className="vl-fill-center">
        <Spinner size={24} />
      </div>
    );
  if (workspace.memberStatus === "pending_key") return <PendingAccessScreen workspace={workspace} />;
  return (
    <InOneGo key={workspace.id}>
      <Workbench workspace={workspace} workspaces={list} />
    </InOneGo>
  );
}

/**
 * Renders its children once it is on screen, in a render of their own that runs before the frame
 * is drawn. A route change is a transition, which React renders in slices between the page's
 * other work (a workspace's items being read, say) and starts again when anything else updates:
 * a screen as large as the workbench then takes many times its own render to come. Rendered here
 * in one go, it comes with the route's first frame.
 */
function InOneGo({ children }: { children: ReactNode }) {
  const [shown, setShown] = useState(false);
  // The second render is the point: it runs at once, outside the transition.
  // eslint-disable-next-line react-hooks/set-state-in-effect
  useLayoutEffect(() => setShown(true), []);
  return shown ? children : null;
}
