import { useState } from "react";
import { EncryptionSection } from "../../account/EncryptionSection";
import { Dialog } from "../../shared/ui/Dialog";
import { AboutSection } from "./AboutPage";
import { AccountPage } from "./AccountPage";
import { AppearancePage } from "./AppearancePage";
import { RequestsPage } from "./RequestsPage";
import { SecurityPage } from "./SecurityPage";

const PAGES = [
  { id: "account", label: "Account" },
  { id: "appearance", label: "Appearance" },
  { id: "requests", label: "Requests" },
  { id: "security", label: "Security" },
  { id: "encryption", label: "Encryption" },
  { id: "about", label: "About" },
] as const;
type PageId = (typeof PAGES)[number]["id"];

function Page({ id, onClose }: { id: PageId; onClose: () => void }) {
  switch (id) {
    case "account":
      return <AccountPage onAccountDeleted={onClose} />;
    case "appearance":
      return <AppearancePage />;
    case "requests":
      return <RequestsPage />;
    case "security":
      return <SecurityPage />;
    case "encryption":
      return <EncryptionSection />;
    case "about":
      return <AboutSection />;
    default: {
      const never: never = id;
      return never;
    }
  }
}

export interface SettingsDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

/** Mounted by the workbench, so the chosen page stays while the workbench is open. */
export function SettingsDialog({ open, onOpenChange }: SettingsDialogProps) {
  const [page, setPage] = useState<PageId>("account");
  return (
    <Dialog open={open} onOpenChange={onOpenChange} title="Settings" size="lg" testId="settings-dialog" className="vl-settings-dialog">
      <div className="vl-settings">
        <nav className="vl-settings-nav" aria-label="Settings">
          {PAGES.map((p) => (
            <button
              key={p.id}
              type="button"
              className="vl-settings-nav-item"
              data-testid={`settings-nav-${p.id}`}
              aria-current={page === p.id ? "page" : undefined}
              onClick={() => setPage(p.id)}
            >
              {p.label}
            </button>
          ))}
        </nav>
        <Page id={page} onClose={() => onOpenChange(false)} />
      </div>
    </Dialog>
  );
}
