import { useState } from "react";
import { EncryptionSection } from "../../account/EncryptionSection";
import { Dialog } from "../../shared/ui/Dialog";
import { AboutSection } from "./AboutPage";
import { AppearancePage } from "./AppearancePage";
import { RequestsPage } from "./RequestsPage";

const PAGES = [
  { id: "account", label: "Account" },
  { id: "appearance", label: "Appearance" },
  { id: "requests", label: "Requests" },
  { id: "security", label: "Security" },
  { id: "encryption", label: "Encryption" },
  { id: "about", label: "About" },
] as const;
type PageId = (typeof PAGES)[number]["id"];

/** A page whose sections land with their own work: for now only its heading. */
function HeadingPage({ title }: { title: string }) {
  return (
    <div className="vl-settings-page">
      <h2 className="vl-settings-heading">{title}</h2>
    </div>
  );
}

function Page({ id }: { id: PageId }) {
  switch (id) {
    case "account":
      return <HeadingPage title="Account" />;
    case "appearance":
      return <AppearancePage />;
    case "requests":
      return <RequestsPage />;
    case "security":
      return <HeadingPage title="Security" />;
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
        <Page id={page} />
      </div>
    </Dialog>
  );
}
