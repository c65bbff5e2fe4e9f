import { useState } from "react";
import { errorMessage } from "../../account/errorMessage";
import { keyRing } from "../../crypto/keyRing";
import type { Workspace } from "../../shared/api/records";
import { Button } from "../../shared/ui/Button";
import { Dialog } from "../../shared/ui/Dialog";
import { Tabs } from "../../shared/ui/Tabs";
import { TextField } from "../../shared/ui/TextField";
import { useToast } from "../../shared/ui/Toast";
import { dialogActions } from "../dialogs";
import {
  canManageWorkspace,
  isOwner,
  useMemberActions,
  useRenameWorkspace,
  WORKSPACE_NAME_MAX,
  workspaceName,
} from "../workspaces";
import { InvitesSection } from "./InvitesSection";
import { MembersSection } from "./MembersSection";
import { useLeaveWorkspace } from "./useLeaveWorkspace";

export type WorkspaceSettingsTab = "general" | "members" | "invites";

export interface WorkspaceSettingsDialogProps {
  workspace: Workspace;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  initialTab?: WorkspaceSettingsTab;
}

/** The workspace's settings; each opening starts on `initialTab`. */
export function WorkspaceSettingsDialog(props: WorkspaceSettingsDialogProps) {
  return props.open ? <OpenSettingsDialog {...props} /> : null;
}

function OpenSettingsDialog({ workspace, open, onOpenChange, initialTab = "general" }: WorkspaceSettingsDialogProps) {
  const [tab, setTab] = useState<WorkspaceSettingsTab>(initialTab);
  const manager = canManageWorkspace(workspace.role);
  const shown = tab === "invites" && !manager ? "general" : tab;

  return (
    <Dialog open={open} onOpenChange={onOpenChange} title="Workspace settings" size="lg" testId="workspace-settings">
      <Tabs
        value={shown}
        onChange={setTab}
        ariaLabel="Workspace settings sections"
        items={[
          { value: "general", label: "General", testId: "ws-tab-general" },
          { value: "members", label: "Members", testId: "ws-tab-members" },
          ...(manager ? [{ value: "invites" as const, label: "Invites", testId: "ws-tab-invites" }] : []),
        ]}
      />
      <div className="vl-ws-settings-body">
        {shown === "general" && <GeneralSection workspace={workspace} onOpenChange={onOpenChange} />}
        {shown === "members" && <MembersSection workspace={workspace} onOpenChange={onOpenChange} />}
        {shown === "invites" && <InvitesSection workspace={workspace} />}
      </div>
    </Dialog>
  );
}

function GeneralSection({ workspace, onOpenChange }: { workspace: Workspace; onOpenChange: (open: boolean) => void }) {
  const current = workspaceName(workspace, keyRing);
  const [deleting, setDeleting] = useState(false);
  const exportWorkspace = () => {
    onOpenChange(false);
    dialogActions.openExport({ kind: "workspace" });
  };

  return (
    <div className="vl-ws-section">
      {/* A new name from the service starts the field afresh. */}
      <NameRow key={current} workspace={workspace} current={current} />
      <section className="vl-ws-box" data-testid="ws-export-section">
        <h3 className="vl-ws-box-title">Export workspace</h3>
        <p className="vl-ws-box-text">Every collection and environment in a Velloran file, optionally encrypted with a passphrase. Import it into any workspace.</p>
        <div>
          <Button data-testid="ws-export" onClick={exportWorkspace}>
            Export workspace…
          </Button>
        </div>
      </section>
      {isOwner(workspace.role) && (
        <section className="vl-ws-box vl-ws-danger" data-testid="ws-danger-zone">
          <h3 className="vl-ws-box-title">Delete workspace</h3>
          <p className="vl-ws-box-text">Deletes every collection, request and environment in it for everyone. This can't be undone.</p>
          <div>
            <Button variant="danger" data-testid="ws-delete" onClick={() => setDeleting(true)}>
              Delete workspace
            </Button>
          </div>
        </section>
      )}
      <DeleteWorkspaceDialog workspace={workspace} name={current} open={deleting} onOpenChange={setDeleting} onDeleted={onOpenChange} />
    </div>
  );
}

function NameRow({ workspace, current }: { workspace: Workspace; current: string }) {
  const { toast } = useToast();
  const rename = useRenameWorkspace();
  const [name, setName] = useState(current);
  const manager = canManageWorkspace(workspace.role);
  const unchanged = name.trim() === "" || name.trim() === current;
  const save = () =>
    rename.mutateAsync({ id: workspace.id, name }).then(
      () => toast("Workspace renamed", "success"),
      (error: unknown) => toast(errorMessage(error), "danger"),
    );
  return (
    <div className="vl-ws-name-row">
      <TextField
        label="Name"
        maxLength={WORKSPACE_NAME_MAX}
        readOnly={!manager}
        data-testid="ws-general-name"
        value={name}
        onChange={(e) => setName(e.target.value)}
      />
      {manager && (
        <Button variant="primary" loading={rename.isPending} disabled={unchanged} data-testid="ws-general-save" onClick={() => void save()}>
          Save
        </Button>
      )}
    </div>
  );
}

interface DeleteDialogProps {
  workspace: Workspace;
  name: string;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** Closes the settings. */
  onDeleted: (settingsOpen: boolean) => void;
}

function DeleteWorkspaceDialog(props: DeleteDialogProps) {
  return props.open ? <OpenDeleteDialog {...props} /> : null;
}

function OpenDeleteDialog({
  workspace,
  name,
  open,
  onOpenChange,
  onDeleted,
}: DeleteDialogProps) {
  const { toast } = useToast();
  const actions = useMemberActions(workspace.id);
  const leave = useLeaveWorkspace(workspace.id, onDeleted);
  const [typed, setTyped] = useState("");
  const [busy, setBusy] = useState(false);

  const confirm = async () => {
    setBusy(true);
    try {
      await actions.deleteWorkspace();
      onOpenChange(false);
      leave("Workspace deleted");
    } catch (error) {
      toast(errorMessage(error), "danger");
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog
      open={open}
      onOpenChange={onOpenChange}
      title="Delete workspace?"
      busy={busy}
      testId="ws-delete-dialog"
      footer={
        <>
          <Button variant="secondary" disabled={busy} onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button variant="danger" loading={busy} disabled={typed !== name} data-testid="ws-delete-confirm" onClick={() => void confirm()}>
            Delete
          </Button>
        </>
      }
    >
      <p className="vl-ws-box-text">Type “{name}” to confirm.</p>
      <TextField label="Workspace name" autoComplete="off" data-testid="ws-delete-name" value={typed} onChange={(e) => setTyped(e.target.value)} />
    </Dialog>
  );
}
