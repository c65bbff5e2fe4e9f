import { useState } from "react";
import { MoreHorizontal, ShieldCheck } from "lucide-react";
import { errorMessage } from "../../account/errorMessage";
import { safetyCode } from "../../crypto/userKeys";
import type { AssignableRole, Member, Workspace } from "../../shared/api/records";
import { Button } from "../../shared/ui/Button";
import { ConfirmDialog } from "../../shared/ui/ConfirmDialog";
import { DropdownMenu } from "../../shared/ui/DropdownMenu";
import { IconButton } from "../../shared/ui/IconButton";
import type { MenuEntry } from "../../shared/ui/menuEntries";
import { Select } from "../../shared/ui/Select";
import { Spinner } from "../../shared/ui/Spinner";
import { useToast } from "../../shared/ui/Toast";
import { Tooltip } from "../../shared/ui/Tooltip";
import {
  assignableRoles,
  canLeave,
  canManageMember,
  canManageWorkspace,
  memberInitials,
  memberName,
  ROLE_LABELS,
  sortMembers,
  useMemberActions,
  useMembers,
  useUnlockedUserId,
} from "../workspaces";
import { InviteDialog } from "./InviteDialog";
import { useLeaveWorkspace } from "./useLeaveWorkspace";
import { ShownName } from "../../shared/ui/ShownName";

type Confirmation = { action: "remove" | "transfer"; member: Member } | { action: "leave" };

function safetyCodeOf(publicKey: string | null): string | null {
  if (!publicKey) return null;
  try {
    return safetyCode(publicKey);
  } catch {
    return null;
  }
}

export function MembersSection({ workspace, onOpenChange }: { workspace: Workspace; onOpenChange: (open: boolean) => void }) {
  const { toast } = useToast();
  const userId = useUnlockedUserId();
  const members = useMembers(workspace.id);
  const actions = useMemberActions(workspace.id);
  const leaveWorkspace = useLeaveWorkspace(workspace.id, onOpenChange);
  const [inviting, setInviting] = useState(false);
  const [confirming, setConfirming] = useState<Confirmation | null>(null);
  const [busy, setBusy] = useState(false);
  const role = workspace.role;

  const changeRole = (member: Member, next: AssignableRole) =>
    actions.updateRole(member.userId, next).catch((error: unknown) => toast(errorMessage(error), "danger"));

  const confirm = async () => {
    if (!confirming) return;
    setBusy(true);
    try {
      if (confirming.action === "leave") {
        await actions.leave();
        setConfirming(null);
        leaveWorkspace("You left the workspace");
        return;
      }
      const name = memberName(confirming.member);
      if (confirming.action === "remove") {
        await actions.remove(confirming.member.userId);
        toast(`${name} was removed`, "success");
      } else {
        await actions.transfer(confirming.member.userId);
        toast(`${name} is now the owner`, "success");
      }
      setConfirming(null);
    } catch (error) {
      toast(errorMessage(error), "danger");
    } finally {
      setBusy(false);
    }
  };

  const entriesFor = (member: Member): MenuEntry[] => [
    ...(role === "owner" && member.role === "admin" && member.status === "active"
      ? [{ label: "Transfer ownership", testId: "ws-member-transfer", onSelect: () => setConfirming({ action: "transfer", member }) }]
      : []),
    ...(canManageMember(role, member.role)
      ? [{ label: "Remove from workspace", danger: true, testId: "ws-member-remove", onSelect: () => setConfirming({ action: "remove", member }) }]
      : []),
  ];

  return (
    <div className="vl-ws-section" data-testid="ws-members">
      {canManageWorkspace(role) && (
        <div>
          <Button variant="primary" data-testid="ws-invite-open" onClick={() => setInviting(true)}>
            Invite people
          </Button>
        </div>
      )}
      {members.isPending && <Spinner size={16} />}
      {members.isError && <p className="vl-ws-box-text">{errorMessage(members.error)}</p>}
      <ul className="vl-member-list">
        {sortMembers(members.data ?? []).map((member) => {
          const own = member.userId === userId;
          const name = memberName(member);
          const manage = !own && canManageMember(role, member.role) && assignableRoles(role).length > 0;
          const code = safetyCodeOf(member.publicKey);
          const entries = own ? [] : entriesFor(member);
          return (
            <li key={member.userId} className="vl-member-row" data-testid={`ws-member-${member.userId}`}>
              <span className="vl-avatar" aria-hidden="true">
                {memberInitials(member)}
              </span>
              <div className="vl-member-who">
                <span className="vl-member-name">
                  <ShownName name={name} />
                  {own && " (you)"}
                </span>
                <span className="vl-member-email">{member.email}</span>
                {member.status === "pending_key" && (
                  <span className="vl-member-pending" data-testid={`ws-member-pending-${member.userId}`}>
                    Waiting for access
                  </span>
                )}
                {code && (
                  <span className="vl-member-safety">
                    <Tooltip content="Safety code">
                      <ShieldCheck size={13} tabIndex={0} aria-label="Safety code" />
                    </Tooltip>
                    <code data-testid={`ws-member-safety-${member.userId}`}>{code}</code>
                    <span>Compare it with {own ? "what others see for you" : "theirs"} to check nobody swapped the encryption key.</span>
                  </span>
                )}
              </div>
              {manage ? (
                <Select<AssignableRole>
                  value={member.role as AssignableRole}
                  onChange={(next) => next !== member.role && void changeRole(member, next)}
                  ariaLabel={`Role of ${name}`}
                  testId={`ws-member-role-${member.userId}`}
                  width={104}
                  options={assignableRoles(role).map((r) => ({ value: r, label: ROLE_LABELS[r], testId: `ws-role-option-${r}` }))}
                />
              ) : (
                <span className="vl-member-role" data-testid={`ws-member-role-${member.userId}`}>
                  {ROLE_LABELS[member.role]}
                </span>
              )}
              <div className="vl-member-actions">
                {own && canLeave(role) && (
                  <Button size="sm" data-testid="ws-leave" onClick={() => setConfirming({ action: "leave" })}>
                    Leave
                  </Button>
                )}
                {entries.length > 0 && (
                  <DropdownMenu
                    align="end"
                    trigger={<IconButton label="Member actions" icon={<MoreHorizontal size={16} />} data-testid={`ws-member-menu-${member.userId}`} />}
                    entries={entries}
                  />
                )}
              </div>
            </li>
          );
        })}
      </ul>
      <InviteDialog workspace={workspace} open={inviting} onOpenChange={setInviting} />
      <ConfirmDialog
        open={confirming !== null}
        onOpenChange={(open) => !open && !busy && setConfirming(null)}
        busy={busy}
        testId="ws-confirm"
        {...confirmText(confirming)}
        onConfirm={() => void confirm()}
      />
    </div>
  );
}

function confirmText(confirming: Confirmation | null): { title: string; message: string; confirmLabel: string; tone?: "primary" | "danger" } {
  if (!confirming) return { title: "", message: "", confirmLabel: "" };
  switch (confirming.action) {
    case "remove":
      return { title: "Remove member?", message: `${memberName(confirming.member)} will lose access to this workspace right away.`, confirmLabel: "Remove" };
    case "transfer":
      return { title: "Transfer ownership?", message: `${memberName(confirming.member)} becomes the owner and you become an admin.`, confirmLabel: "Transfer", tone: "primary" };
    case "leave":
      return { title: "Leave workspace?", message: "You'll lose access to this workspace. Someone will have to invite you again.", confirmLabel: "Leave" };
    default: {
      const never: never = confirming;
      return never;
    }
  }
}
