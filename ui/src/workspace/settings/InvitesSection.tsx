import { useState } from "react";
import { errorMessage } from "../../account/errorMessage";
import type { Workspace } from "../../shared/api/records";
import { Button } from "../../shared/ui/Button";
import { Spinner } from "../../shared/ui/Spinner";
import { useToast } from "../../shared/ui/Toast";
import { ROLE_LABELS, useMemberActions, useWorkspaceInvites } from "../workspaces";
import { InviteDialog } from "./InviteDialog";
import { ShownName } from "../../shared/ui/ShownName";

/** The workspace's open invitations, for owners and admins. */
export function InvitesSection({ workspace }: { workspace: Workspace }) {
  const { toast } = useToast();
  const invites = useWorkspaceInvites(workspace.id, true);
  const actions = useMemberActions(workspace.id);
  const [inviting, setInviting] = useState(false);
  const [revoking, setRevoking] = useState<ReadonlySet<string>>(new Set());

  const revoke = async (inviteId: string) => {
    setRevoking((ids) => new Set(ids).add(inviteId));
    try {
      await actions.revoke(inviteId);
    } catch (error) {
      toast(errorMessage(error), "danger");
    } finally {
      setRevoking((ids) => {
        const next = new Set(ids);
        next.delete(inviteId);
        return next;
      });
    }
  };

  return (
    <div className="vl-ws-section" data-testid="ws-invites">
      <div>
        <Button variant="primary" data-testid="ws-invite-open" onClick={() => setInviting(true)}>
          Invite people
        </Button>
      </div>
      {invites.isPending && <Spinner size={16} />}
      {invites.isError && <p className="vl-ws-box-text">{errorMessage(invites.error)}</p>}
      {invites.data?.length === 0 && (
        <p className="vl-ws-box-text" data-testid="ws-invites-empty">
          No pending invites.
        </p>
      )}
      <ul className="vl-member-list">
        {invites.data?.map((invite) => (
          <li key={invite.id} className="vl-member-row" data-testid={`ws-invite-${invite.id}`}>
            <div className="vl-member-who">
              <span className="vl-member-name">{invite.email}</span>
              <span className="vl-member-email">
                Invited by <ShownName name={invite.invitedBy.name || invite.invitedBy.email} /> · expires {new Date(invite.expiresAt).toLocaleDateString()}
              </span>
            </div>
            <span className="vl-member-role">{ROLE_LABELS[invite.role]}</span>
            <div className="vl-member-actions">
              <Button size="sm" loading={revoking.has(invite.id)} data-testid={`ws-invite-revoke-${invite.id}`} onClick={() => void revoke(invite.id)}>
                Revoke
              </Button>
            </div>
          </li>
        ))}
      </ul>
      <InviteDialog workspace={workspace} open={inviting} onOpenChange={setInviting} />
    </div>
  );
}
