import { useState } from "react";
import { useNavigate } from "react-router-dom";
import { AuthLayout } from "../../account/AuthLayout";
import { signOut } from "../../account/session";
import { Button } from "../../shared/ui/Button";
import { SettingsDialog } from "../../workspace/settings";
import { useResumeOnline } from "../useResumeOnline";

/** Stands in for a screen whose own work lands later. */
export function Placeholder({ title, testId }: { title: string; testId: string }) {
  return (
    <AuthLayout testId={testId}>
      <div className="vl-card">
        <h1 className="vl-card-title">{title}</h1>
      </div>
    </AuthLayout>
  );
}

/**
 * Stands in for the workbench of a signed-in, unlocked user: it brings an offline session back
 * online, opens the settings and signs out, as the workbench will.
 */
export function SignedInPlaceholder({ title, testId }: { title: string; testId: string }) {
  const navigate = useNavigate();
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [leaving, setLeaving] = useState(false);
  useResumeOnline();
  const leave = () => {
    setLeaving(true);
    void signOut().then(() => navigate("/sign-in", { replace: true }));
  };
  const actions = (
    <div style={{ display: "flex", gap: "var(--vl-space-8)" }}>
      <Button variant="ghost" size="sm" data-testid="workbench-settings" onClick={() => setSettingsOpen(true)}>
        Settings
      </Button>
      <Button variant="ghost" size="sm" loading={leaving} data-testid="workbench-signout" onClick={leave}>
        Sign out
      </Button>
    </div>
  );
  return (
    <AuthLayout testId={testId} topRight={actions}>
      <div className="vl-card">
        <h1 className="vl-card-title">{title}</h1>
      </div>
      <SettingsDialog open={settingsOpen} onOpenChange={setSettingsOpen} />
    </AuthLayout>
  );
}
