import { useEffect } from "react";
import { useNavigate, useParams } from "react-router-dom";
import { AuthLayout } from "../../account/AuthLayout";
import { Spinner } from "../../shared/ui/Spinner";
import { setPendingLink } from "./pendingLinkStore";

/** The in-app form of a shared-item link: keeps the item as the pending link, then goes home. */
export function OpenLinkScreen() {
  const { workspaceId, itemId } = useParams();
  const navigate = useNavigate();
  useEffect(() => {
    if (workspaceId && itemId) setPendingLink({ workspaceId, itemId });
    void navigate("/home", { replace: true });
  }, [workspaceId, itemId, navigate]);
  return (
    <AuthLayout testId="open-link-screen">
      <div className="vl-card vl-open-link">
        <Spinner size={24} label="Opening link" />
        <p className="vl-open-link-text">Opening link…</p>
      </div>
    </AuthLayout>
  );
}
