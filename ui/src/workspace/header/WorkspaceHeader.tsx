import { useState } from "react";
import { useNavigate } from "react-router-dom";
import { DropdownMenu as Menu } from "radix-ui";
import { Check, ChevronDown, Search, Zap } from "lucide-react";
import { errorMessage } from "../../account/errorMessage";
import { signOut } from "../../account/session";
import { useSessionStore } from "../../account/sessionStore";
import { keyRing } from "../../crypto/keyRing";
import type { Workspace } from "../../shared/api/records";
import { Button } from "../../shared/ui/Button";
import { DropdownMenu } from "../../shared/ui/DropdownMenu";
import { useToast } from "../../shared/ui/Toast";
import { useWorkbench } from "../context";
import { EnvironmentSelector } from "../environments/EnvironmentSelector";
import { modKey } from "../shortcuts";
import { useShortcuts } from "../useShortcuts";
import {
  ROLE_LABELS,
  useCreateWorkspace,
  useInvitationActions,
  useMyInvites,
  isOpenable,
  useRenameWorkspace,
  workspaceName,
} from "../workspaces";
import { lazyPart } from "../../shared/ui/lazyPart";
import { dialogActions } from "../dialogs/dialogStore";
import { useSearchPaletteStore } from "../search/paletteStore";
import { ShownName } from "../../shared/ui/ShownName";

// Dialogs: their code comes after the workbench's first frame.
const NameDialog = lazyPart(() => import("./NameDialog"), "NameDialog", { held: true });
const WorkspaceSettingsDialog = lazyPart(() => import("../settings/WorkspaceSettingsDialog"), "WorkspaceSettingsDialog", { held: true });


/** The upper-cased initials of first and last name, or "?". */
export function accountInitials(user: { firstName: string; lastName: string } | null): string {
  const initials = [user?.firstName, user?.lastName].map((part) => [...(part?.trim() ?? "")][0] ?? "").join("");
  return initials.toUpperCase() || "?";
}

type NameDialogKind = "create" | "rename" | null;

/** The bar at the top of the workbench: brand, workspace switcher, search, account. */
export function WorkspaceHeader() {
  const { workspace, workspaces, canEditItems, canManageWorkspace } = useWorkbench();
  const navigate = useNavigate();
  const [nameDialog, setNameDialog] = useState<NameDialogKind>(null);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const create = useCreateWorkspace();
  const rename = useRenameWorkspace();
  const openSearch = useSearchPaletteStore((s) => s.setOpen);
  useShortcuts({ search: () => openSearch(true) });

  const currentName = workspaceName(workspace, keyRing);
  return (
    <header className="vl-header" data-testid="workspace-header">
      <div className="vl-header-brand">
        <span className="vl-brand-mark" aria-hidden="true">
          <Zap size={15} />
        </span>
        <span className="vl-header-brand-name">Velloran</span>
      </div>
      <WorkspaceSwitcher
        current={workspace}
        currentName={currentName}
        workspaces={workspaces}
        onOpen={(id) => void navigate(`/w/${id}`)}
        onSettings={() => setSettingsOpen(true)}
        onImport={canEditItems ? dialogActions.openImport : null}
        onCreate={() => setNameDialog("create")}
        onRename={canManageWorkspace ? () => setNameDialog("rename") : null}
      />
      {workspace.role === "viewer" && (
        <span className="vl-header-badge" data-testid="header-view-only">
          View only
        </span>
      )}
      <div className="vl-header-spacer" />
      <button type="button" className="vl-header-search" data-testid="header-search" onClick={() => openSearch(true)}>
        <Search size={14} aria-hidden="true" />
        <span>Search</span>
        <kbd className="vl-kbd">{modKey("K")}</kbd>
      </button>
      <EnvironmentSelector />
      <AccountMenu />

      <NameDialog
        open={nameDialog === "create"}
        onOpenChange={(open) => !open && setNameDialog(null)}
        title="Create workspace"
        submitLabel="Create"
        testPrefix="create-workspace"
        initialName=""
        onSubmit={async (name) => {
          const made = await create.mutateAsync(name);
          void navigate(`/w/${made.id}`);
        }}
      />
      <NameDialog
        open={nameDialog === "rename"}
        onOpenChange={(open) => !open && setNameDialog(null)}
        title="Rename workspace"
        submitLabel="Save"
        testPrefix="rename-workspace"
        initialName={currentName}
        onSubmit={async (name) => void (await rename.mutateAsync({ id: workspace.id, name }))}
      />
      <WorkspaceSettingsDialog workspace={workspace} open={settingsOpen} onOpenChange={setSettingsOpen} />
    </header>
  );
}

interface SwitcherProps {
  current: Workspace;
  currentName: string;
  workspaces: readonly Workspace[];
  onOpen: (workspaceId: string) => void;
  onSettings: () => void;
  onImport: (() => void) | null;
  onCreate: () => void;
  onRename: (() => void) | null;
}

function WorkspaceSwitcher({ current, currentName, workspaces, onOpen, onSettings, onImport, onCreate, onRename }: SwitcherProps) {
  const { toast } = useToast();
  const invites = useMyInvites().data ?? [];
  const actions = useInvitationActions();
  const accept = (inviteId: string) =>
    actions.accept(inviteId).then(
      (joined) => onOpen(joined.id),
      (error: unknown) => toast(errorMessage(error), "danger"),
    );
  const decline = (inviteId: string) => actions.decline(inviteId).catch((error: unknown) => toast(errorMessage(error), "danger"));
  const byName = workspaces
    .map((workspace) => ({ workspace, name: workspaceName(workspace, keyRing) }))
    .sort((a, b) => a.name.localeCompare(b.name));

  return (
    <Menu.Root>
      <Menu.Trigger asChild>
        <button type="button" className="vl-header-switcher" aria-label="Switch workspace" data-testid="header-workspace-switcher">
          <ShownName className="vl-header-switcher-name" name={currentName} />
          {invites.length > 0 && (
            <span className="vl-count-badge" data-testid="header-invites-badge">
              {invites.length}
            </span>
          )}
          <ChevronDown size={14} aria-hidden="true" />
        </button>
      </Menu.Trigger>
      <Menu.Portal>
        <Menu.Content className="vl-menu vl-switcher-menu" align="start" sideOffset={4}>
          {invites.length > 0 && (
            <>
              <Menu.Label className="vl-menu-label">Invitations</Menu.Label>
              {invites.map((invite) => (
                <div key={invite.id} className="vl-invite-row" data-testid={`invite-row-${invite.id}`}>
                  <span className="vl-invite-text">
                    <ShownName name={invite.invitedBy.name || invite.invitedBy.email} /> invited you as {ROLE_LABELS[invite.role].toLowerCase()}
                  </span>
                  <Menu.Item asChild onSelect={() => void accept(invite.id)}>
                    <Button size="sm" variant="primary" data-testid={`invite-accept-${invite.id}`}>
                      Accept
                    </Button>
                  </Menu.Item>
                  <Menu.Item asChild onSelect={() => void decline(invite.id)}>
                    <Button size="sm" variant="ghost" data-testid={`invite-decline-${invite.id}`}>
                      Decline
                    </Button>
                  </Menu.Item>
                </div>
              ))}
              <Menu.Separator className="vl-menu-separator" />
            </>
          )}
          {byName.map(({ workspace: w, name }) => (
            <Menu.Item
              key={w.id}
              className="vl-menu-item"
              disabled={!isOpenable(w)}
              data-testid={`header-workspace-item-${w.id}`}
              onSelect={() => w.id !== current.id && onOpen(w.id)}
            >
              <ShownName className="vl-menu-text" name={name} />
              {w.id === current.id && <Check size={14} className="vl-menu-check" aria-label="Current workspace" />}
            </Menu.Item>
          ))}
          <Menu.Separator className="vl-menu-separator" />
          <MenuAction label="Workspace settings" testId="header-workspace-settings" onSelect={onSettings} />
          {onImport && <MenuAction label="Import…" testId="header-workspace-import" onSelect={onImport} />}
          <MenuAction label="Create workspace" testId="header-workspace-create" onSelect={onCreate} />
          {onRename && <MenuAction label="Rename workspace" testId="header-workspace-rename" onSelect={onRename} />}
        </Menu.Content>
      </Menu.Portal>
    </Menu.Root>
  );
}

function MenuAction({ label, testId, onSelect }: { label: string; testId: string; onSelect: () => void }) {
  return (
    <Menu.Item className="vl-menu-item" data-testid={testId} onSelect={onSelect}>
      <span className="vl-menu-text">{label}</span>
    </Menu.Item>
  );
}

function AccountMenu() {
  const navigate = useNavigate();
  const { openSettings } = useWorkbench();
  const user = useSessionStore((s) => s.user);
  const displayName = `${user?.firstName ?? ""} ${user?.lastName ?? ""}`.trim();
  const leave = () => void signOut().then(() => navigate("/sign-in", { replace: true }));
  return (
    <DropdownMenu
      align="end"
      trigger={
        <button type="button" className="vl-avatar vl-header-account" aria-label="Account" data-testid="header-account">
          {accountInitials(user)}
        </button>
      }
      entries={[
        { kind: "label", label: displayName, className: "vl-menu-label-title" },
        { kind: "label", label: `@${user?.username ?? ""}`, testId: "header-username" },
        { kind: "label", label: user?.email ?? "" },
        { kind: "separator" },
        { label: "Settings", shortcut: modKey(","), onSelect: openSettings, testId: "header-settings" },
        { label: "Sign out", onSelect: leave, testId: "header-signout" },
      ]}
    />
  );
}
