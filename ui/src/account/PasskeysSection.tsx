import { useState, type FormEvent } from "react";
import { useQuery } from "@tanstack/react-query";
import { KeyRound, Pencil, RefreshCw, Trash2 } from "lucide-react";
import { useBridge } from "../platform/BridgeContext";
import type { Passkey } from "../shared/api/records";
import { Banner } from "../shared/ui/Banner";
import { Button } from "../shared/ui/Button";
import { ConfirmDialog } from "../shared/ui/ConfirmDialog";
import { Dialog } from "../shared/ui/Dialog";
import { IconButton } from "../shared/ui/IconButton";
import { TextField } from "../shared/ui/TextField";
import { useToast } from "../shared/ui/Toast";
import { refreshUser } from "./accountActions";
import { errorMessage } from "./errorMessage";
import { AuthForm } from "./formParts";
import { listDate } from "./securityRules";
import { SettingsSection } from "./SettingsSection";
import { useServices } from "./useServices";

const NAME_MAX = 80;

/** The page of the service's web address where a passkey is added, signed in by the hand-off code. */
export function passkeyPageUrl(baseUrl: string, code: string): string {
  return `${baseUrl.replace(/\/+$/, "")}/auth/passkeys/new?handoff=${encodeURIComponent(code)}`;
}

function RenameDialog({ passkey, onClose, onRenamed }: { passkey: Passkey; onClose: () => void; onRenamed: () => void }) {
  const services = useServices();
  const { toast } = useToast();
  const [name, setName] = useState(passkey.name);
  const [busy, setBusy] = useState(false);
  const trimmed = name.trim();
  const ready = trimmed.length >= 1 && trimmed.length <= NAME_MAX;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!ready || busy) return;
    setBusy(true);
    try {
      await services.api.me.passkeys.rename(passkey.id, trimmed);
      onRenamed();
    } catch (e) {
      toast(errorMessage(e), "danger");
      setBusy(false);
    }
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()} busy={busy} title="Rename passkey" testId="passkey-rename-dialog">
      <AuthForm onSubmit={submit}>
        <TextField
          label="Name"
          autoFocus
          maxLength={NAME_MAX}
          data-testid="passkey-rename-input"
          value={name}
          disabled={busy}
          onChange={(e) => setName(e.target.value)}
        />
        <div className="vl-account-buttons vl-account-buttons-end">
          <Button variant="secondary" disabled={busy} onClick={onClose}>
            Cancel
          </Button>
          <Button type="submit" variant="primary" loading={busy} disabled={!ready} data-testid="passkey-rename-save">
            Save
          </Button>
        </div>
      </AuthForm>
    </Dialog>
  );
}

export function PasskeysSection() {
  const services = useServices();
  const bridge = useBridge();
  const { toast } = useToast();
  // Fetched when the section shows and whenever the window regains focus: a passkey added in
  // the browser shows up on coming back.
  const query = useQuery({
    queryKey: ["me", "passkeys"],
    queryFn: async () => (await services.api.me.passkeys.list()).passkeys,
    staleTime: 0,
    retry: false,
    refetchOnWindowFocus: "always",
  });
  const passkeys = query.data ?? null;
  const [renaming, setRenaming] = useState<Passkey | null>(null);
  const [removing, setRemoving] = useState<Passkey | null>(null);
  const [removeBusy, setRemoveBusy] = useState(false);
  const [adding, setAdding] = useState(false);

  const changed = async () => {
    await query.refetch();
    await refreshUser(services);
  };

  const remove = async (passkey: Passkey) => {
    setRemoveBusy(true);
    try {
      await services.api.me.passkeys.remove(passkey.id);
      setRemoving(null);
      toast("Passkey removed", "success");
      await changed();
    } catch (e) {
      toast(errorMessage(e), "danger");
    } finally {
      setRemoveBusy(false);
    }
  };

  const add = async () => {
    setAdding(true);
    try {
      const { code } = await services.api.auth.webHandoff();
      await bridge.browser.open(passkeyPageUrl(services.baseUrl, code));
      toast("Finish adding the passkey in your browser", "info");
    } catch (e) {
      toast(errorMessage(e), "danger");
    } finally {
      setAdding(false);
    }
  };

  return (
    <SettingsSection
      title="Passkeys"
      intro="Sign in with Touch ID, Windows Hello, your phone or a security key instead of a password."
      testId="passkeys-section"
      actions={
        <IconButton label="Refresh" icon={<RefreshCw size={14} />} data-testid="passkeys-refresh" onClick={() => void query.refetch()} />
      }
    >
      {query.isError && !query.isFetching && (
        <Banner tone="danger" testId="passkeys-error">
          {errorMessage(query.error)}
        </Banner>
      )}
      {passkeys?.length === 0 && (
        <p className="vl-account-empty" data-testid="passkeys-empty">
          No passkeys yet.
        </p>
      )}
      {passkeys && passkeys.length > 0 && (
        <ul className="vl-account-list" data-testid="passkeys-list">
          {passkeys.map((passkey) => (
            <li key={passkey.id} className="vl-account-list-item" data-testid={`passkey-${passkey.id}`}>
              <KeyRound size={18} className="vl-account-list-icon" aria-hidden="true" />
              <div className="vl-account-list-text">
                <div className="vl-account-list-name">
                  {passkey.name}
                  {passkey.backedUp && <span className="vl-account-badge">Synced</span>}
                </div>
                <div className="vl-account-list-line">
                  Added {listDate(passkey.createdAt)} · Last used {listDate(passkey.lastUsedAt)}
                </div>
              </div>
              <IconButton label="Rename" icon={<Pencil size={14} />} data-testid={`passkey-rename-${passkey.id}`} onClick={() => setRenaming(passkey)} />
              <IconButton label="Remove" icon={<Trash2 size={14} />} data-testid={`passkey-delete-${passkey.id}`} onClick={() => setRemoving(passkey)} />
            </li>
          ))}
        </ul>
      )}
      <div>
        <Button loading={adding} data-testid="passkeys-add" onClick={() => void add()}>
          Add passkey
        </Button>
      </div>
      {renaming && (
        <RenameDialog
          passkey={renaming}
          onClose={() => setRenaming(null)}
          onRenamed={() => {
            setRenaming(null);
            void changed();
          }}
        />
      )}
      <ConfirmDialog
        open={removing !== null}
        onOpenChange={(open) => !open && setRemoving(null)}
        title="Remove passkey?"
        message={`“${removing?.name ?? ""}” will no longer sign you in. Remove it from your password manager or device too.`}
        confirmLabel="Remove"
        busy={removeBusy}
        testId="passkey-remove"
        onConfirm={() => removing && void remove(removing)}
      />
    </SettingsSection>
  );
}
