import { useState, type ClipboardEvent, type KeyboardEvent } from "react";
import { X } from "lucide-react";
import { errorMessage } from "../../account/errorMessage";
import { isApiError } from "../../shared/api/apiError";
import type { AssignableRole, Workspace } from "../../shared/api/records";
import { Banner } from "../../shared/ui/Banner";
import { Button } from "../../shared/ui/Button";
import { cx } from "../../shared/ui/classNames";
import { Dialog } from "../../shared/ui/Dialog";
import { Select } from "../../shared/ui/Select";
import { useToast } from "../../shared/ui/Toast";
import { assignableRoles, ROLE_LABELS, useMemberActions } from "../workspaces";
import { checkAddresses, committed, inviteAddresses, isValidEmail, pasted, typed, type ChipField } from "./inviteAddresses";

const EMPTY: ChipField = { chips: [], text: "" };

/** Sends an invitation to each address in turn; answers the failures, each with its sentence. */
async function sendEach(addresses: readonly string[], send: (address: string) => Promise<unknown>) {
  const failures: { address: string; message: string }[] = [];
  for (const address of addresses) {
    try {
      await send(address);
    } catch (error) {
      const message = isApiError(error, "CONFLICT") ? `${address} is already a member or already invited` : `${address}: ${errorMessage(error)}`;
      failures.push({ address, message });
    }
  }
  return failures;
}

interface InviteDialogProps {
  workspace: Workspace;
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

/** Invitations to one or more addresses with one role; each opening starts afresh. */
export function InviteDialog(props: InviteDialogProps) {
  return props.open ? <OpenInviteDialog {...props} /> : null;
}

function OpenInviteDialog({ workspace, open, onOpenChange }: InviteDialogProps) {
  const { toast } = useToast();
  const actions = useMemberActions(workspace.id);
  const roles = assignableRoles(workspace.role);
  const [field, setField] = useState<ChipField>(EMPTY);
  const [role, setRole] = useState<AssignableRole>("editor");
  const [problems, setProblems] = useState<string[]>([]);
  const [busy, setBusy] = useState(false);

  const addresses = inviteAddresses(field);
  const check = checkAddresses(addresses);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      setField(committed(field.chips, field.text));
    } else if (event.key === "Backspace" && field.text === "" && field.chips.length > 0) {
      event.preventDefault();
      setField({ chips: field.chips.slice(0, -1), text: "" });
    }
  };
  const onPaste = (event: ClipboardEvent<HTMLInputElement>) => {
    event.preventDefault();
    setField(pasted(field.chips, field.text, event.clipboardData.getData("text")));
  };

  const send = async () => {
    if (!check.sendable || busy) return;
    setBusy(true);
    const failures = await sendEach(addresses, (email) => actions.invite(email, role));
    setBusy(false);
    const sent = addresses.length - failures.length;
    if (sent > 0) toast(`${sent} ${sent === 1 ? "invite" : "invites"} sent`, "success");
    if (failures.length === 0) {
      onOpenChange(false);
      return;
    }
    setProblems(failures.map((f) => f.message));
    setField({ chips: failures.map((f) => f.address), text: "" });
  };

  return (
    <Dialog
      open={open}
      onOpenChange={onOpenChange}
      title="Invite people"
      description="They'll see the invitation in Velloran after signing in with that email address."
      size="md"
      busy={busy}
      testId="ws-invite-dialog"
      footer={
        <>
          <Button variant="secondary" disabled={busy} onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button variant="primary" loading={busy} disabled={!check.sendable} data-testid="ws-invite-send" onClick={() => void send()}>
            Send invites
          </Button>
        </>
      }
    >
      <div className="vl-dialog-form">
        <div className="vl-field">
          <label className="vl-field-label" htmlFor="ws-invite-emails">
            Email addresses
          </label>
          <div className="vl-input vl-chips-input">
            {field.chips.map((chip) => (
              <span key={chip} className={cx("vl-chip", !isValidEmail(chip) && "vl-chip-invalid")} data-invalid={!isValidEmail(chip) || undefined} data-testid={`ws-invite-chip-${chip}`}>
                {chip}
                <button
                  type="button"
                  className="vl-chip-remove"
                  aria-label={`Remove ${chip}`}
                  disabled={busy}
                  onClick={() => setField({ chips: field.chips.filter((c) => c !== chip), text: field.text })}
                >
                  <X size={12} />
                </button>
              </span>
            ))}
            <input
              id="ws-invite-emails"
              autoFocus
              autoComplete="off"
              disabled={busy}
              data-testid="ws-invite-emails"
              placeholder={field.chips.length === 0 ? "name@example.com, …" : undefined}
              value={field.text}
              onChange={(e) => setField(typed(field.chips, e.target.value))}
              onKeyDown={onKeyDown}
              onPaste={onPaste}
              onBlur={() => setField(committed(field.chips, field.text))}
            />
          </div>
          {check.invalid.length > 0 && (
            <div className="vl-field-error" data-testid="ws-invite-invalid">
              Not a valid email: {check.invalid.join(", ")}
            </div>
          )}
          {check.tooMany && <div className="vl-field-error">At most 20 at a time.</div>}
        </div>
        <div className="vl-field">
          <span className="vl-field-label">Role</span>
          <Select<AssignableRole>
            value={role}
            onChange={setRole}
            ariaLabel="Role"
            testId="ws-invite-role"
            options={roles.map((r) => ({ value: r, label: ROLE_LABELS[r], testId: `ws-invite-role-${r}` }))}
          />
        </div>
        {problems.length > 0 && (
          <Banner tone="danger" testId="ws-invite-problems">
            <ul className="vl-plain-list">
              {problems.map((p) => (
                <li key={p}>{p}</li>
              ))}
            </ul>
          </Banner>
        )}
      </div>
    </Dialog>
  );
}
