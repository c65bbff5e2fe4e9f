import { useEffect, useRef, useState, type DragEvent } from "react";
import { createStore, useStore, type StoreApi } from "zustand";
import { getServices } from "../../account/session";
import { Banner } from "../../shared/ui/Banner";
import { Button } from "../../shared/ui/Button";
import { Dialog } from "../../shared/ui/Dialog";
import { PasswordField } from "../../shared/ui/PasswordField";
import { Tabs } from "../../shared/ui/Tabs";
import { useToast, type ShowToast } from "../../shared/ui/Toast";
import { useWorkbench } from "../context";
import { dialogActions, useDialogStore } from "../dialogs";
import { tabActions } from "../tabs";
import { createImportedItems, type ImportEngine } from "../../transfer/createImportedItems";
import { chosenFileEntries } from "../../transfer/importFiles";
import {
  counted,
  detectImportEntry,
  errorText,
  IMPORT_FORMAT_LABELS,
  importSummary,
  PASTED_TEXT,
  unlockEntry,
  type ImportEntry,
} from "../../transfer/importDetection";

export const VIEWER_NOTE = "You can view this workspace but not add to it.";
type Source = "file" | "text";
type ReadyEntry = Extract<ImportEntry, { state: "ready" }>;

export interface ImportRun {
  engine: ImportEngine;
  userId: string;
  workspaceId: string;
  progress: (done: number, total: number) => void;
}

/** Imports the ready entries in order; answers the toast to show and the draft tab to activate. */
export async function importEntries(entries: readonly ImportEntry[], run: ImportRun): Promise<{ message: string; tone: "success" | "warning"; draftId: string | null }> {
  const ready = entries.filter((entry): entry is ReadyEntry => entry.state === "ready");
  const count = (entry: ReadyEntry) => (entry.result.kind === "request" ? 0 : (entry.held?.counts.items ?? entry.result.items.length));
  const total = ready.reduce((sum, entry) => sum + count(entry), 0);
  let done = 0;
  let created = 0;
  let skipped = 0;
  let draftId: string | null = null;
  run.progress(0, total);
  for (const entry of ready) {
    const before = done;
    const outcome = await createImportedItems(
      run.engine,
      entry.held ? { kind: entry.result.kind, held: entry.held } : entry.result,
      { userId: run.userId, workspaceId: run.workspaceId, openDraft: tabActions.openDraft },
      (count) => run.progress(before + count, total),
    );
    done += count(entry);
    created += outcome.created;
    skipped += outcome.skipped;
    if (outcome.draftId) draftId = outcome.draftId;
  }
  // Files that could not be read, or stayed locked, were left out too: the toast says so.
  const filesLeft = entries.length - ready.length;
  const left = [skipped > 0 && `${skipped} skipped`, filesLeft > 0 && `${counted(filesLeft, "file")} skipped`].filter(Boolean);
  const extra = left.length > 0 ? ` (${left.join(", ")})` : "";
  if (created > 0) return { message: `Imported ${counted(created, "item")}${extra}`, tone: "success", draftId };
  if (draftId) return { message: `Imported from cURL${extra}`, tone: "success", draftId };
  return { message: "Nothing was imported", tone: "warning", draftId };
}

export function ImportDialog() {
  const open = useDialogStore((s) => s.importOpen);
  // A fresh form each time it opens: File tab, no entries, no text, no progress, no passphrases.
  return open ? <ImportForm /> : null;
}

function ImportForm() {
  const { store, userId, workspace, canEditItems } = useWorkbench();
  const { toast } = useToast();
  const [source, setSource] = useState<Source>("file");
  const [entries, setEntries] = useState<ImportEntry[]>([]);
  const [text, setText] = useState("");
  const [passphrases, setPassphrases] = useState<Record<string, string>>({});
  // The bar alone renders for each batch: the figures are kept apart from the form's state.
  const [progress] = useState(() => createStore<Progress>(() => ({ done: 0, total: 0 })));
  const [busy, setBusy] = useState(false);
  const [unlocking, setUnlocking] = useState<ReadonlySet<string>>(() => new Set());
  const [dragging, setDragging] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  // Files chosen or dropped since the dialog opened: each file's position among them is in its key.
  const filesTaken = useRef(0);
  const listCleared = useRef(0);
  // Ends the workers that hold the items of the entries listed, when the list is cleared or the
  // dialog closes.
  const releases = useRef<(() => void)[]>([]);
  const releaseAll = () => {
    for (const release of releases.current.splice(0)) release();
  };
  useEffect(() => releaseAll, []);
  const canImport = canEditItems && !busy && entries.some((entry) => entry.state === "ready");

  const switchSource = (next: Source) => {
    // Files still being read belong to the list this switch clears.
    listCleared.current++;
    releaseAll();
    setSource(next);
    setEntries([]);
    setText("");
  };
  const addFiles = async (files: readonly File[]) => {
    if (files.length === 0) return;
    const first = filesTaken.current;
    filesTaken.current += files.length;
    const list = listCleared.current;
    const { entries: added, release } = await chosenFileEntries(files, first);
    if (list !== listCleared.current) return release();
    releases.current.push(release);
    setEntries((current) => [...current, ...added]);
  };
  const changeText = (value: string) => {
    setText(value);
    setEntries(value.trim() === "" ? [] : [detectImportEntry("text", PASTED_TEXT, value)]);
  };
  const unlock = async (index: number) => {
    const entry = entries[index];
    const passphrase = entry ? (passphrases[entry.key] ?? "") : "";
    // A file's own key settings can make one run take seconds: one run at a time per entry.
    if (!entry || passphrase === "" || unlocking.has(entry.key)) return;
    setUnlocking((current) => new Set(current).add(entry.key));
    const next = await unlockEntry(entry, passphrase, getServices().keyOps);
    setEntries((current) => current.map((e) => (e.key === entry.key ? next : e)));
    setUnlocking((current) => {
      const rest = new Set(current);
      rest.delete(entry.key);
      return rest;
    });
  };
  const drop = (event: DragEvent) => {
    event.preventDefault();
    setDragging(false);
    void addFiles(Array.from(event.dataTransfer.files));
  };

  const submit = async () => {
    if (!canImport) return;
    setBusy(true);
    await runImport(entries, { engine: store, userId, workspaceId: workspace.id, progress: (done, total) => progress.setState({ done, total }) }, toast);
  };

  return (
    <Dialog
      open
      onOpenChange={(next) => !next && !busy && dialogActions.close()}
      title="Import"
      description="Postman collections and environments, OpenAPI 3, cURL, or a Velloran export."
      size="lg"
      busy={busy}
      testId="import-dialog"
      className="vl-import-dialog"
      footer={
        <>
          <Button variant="secondary" disabled={busy} onClick={dialogActions.close}>
            Cancel
          </Button>
          <Button variant="primary" data-testid="import-submit" disabled={!canImport} onClick={() => void submit()}>
            Import
          </Button>
        </>
      }
    >
      {!canEditItems && (
        <Banner tone="warning" testId="import-viewer-note">
          {VIEWER_NOTE}
        </Banner>
      )}
      <Tabs<Source>
        value={source}
        onChange={switchSource}
        ariaLabel="Import from"
        items={[
          { value: "file", label: "File", testId: "import-tab-file" },
          { value: "text", label: "Raw text", testId: "import-tab-text" },
        ]}
      />
      {source === "file" ? (
        <div
          className={`vl-import-drop${dragging ? " is-over" : ""}`}
          data-testid="import-drop"
          onDragOver={(event) => {
            event.preventDefault();
            setDragging(true);
          }}
          onDragLeave={() => setDragging(false)}
          onDrop={drop}
        >
          <span>Drop files here</span>
          <Button variant="secondary" data-testid="import-choose" onClick={() => input.current?.click()}>
            Choose files
          </Button>
          <input
            ref={input}
            type="file"
            multiple
            accept=".json,.yaml,.yml,.txt,.sh"
            hidden
            data-testid="import-file-input"
            onChange={(event) => {
              const files = Array.from(event.target.files ?? []);
              // Reset, so choosing the same file again is a change.
              event.target.value = "";
              void addFiles(files);
            }}
          />
        </div>
      ) : (
        <textarea
          className="vl-import-text"
          data-testid="import-raw-text"
          aria-label="Text to import"
          placeholder="Paste a cURL command, or Postman / OpenAPI JSON or YAML"
          value={text}
          spellCheck={false}
          onChange={(event) => changeText(event.target.value)}
        />
      )}
      {entries.length > 0 && (
        <ul className="vl-import-preview" data-testid="import-preview">
          {entries.map((entry, index) => (
            <EntryRow
              key={entry.key}
              entry={entry}
              index={index}
              passphrase={passphrases[entry.key] ?? ""}
              unlocking={unlocking.has(entry.key)}
              onPassphrase={(value) => setPassphrases((current) => ({ ...current, [entry.key]: value }))}
              onUnlock={() => void unlock(index)}
            />
          ))}
        </ul>
      )}
      {busy && <ImportProgress progress={progress} />}
    </Dialog>
  );
}

interface Progress {
  done: number;
  total: number;
}

function ImportProgress({ progress }: { progress: StoreApi<Progress> }) {
  const { done, total } = useStore(progress);
  return <progress className="vl-import-progress" data-testid="import-progress" max={Math.max(total, 1)} value={done} aria-label="Import progress" />;
}

async function runImport(entries: readonly ImportEntry[], run: ImportRun, toast: ShowToast) {
  try {
    const { message, tone, draftId } = await importEntries(entries, run);
    if (draftId) tabActions.activate(run.userId, run.workspaceId, draftId);
    toast(message, tone);
  } catch (error) {
    toast(errorText(error), "danger");
  }
  dialogActions.close();
}

function EntryRow({
  entry,
  index,
  passphrase,
  unlocking,
  onPassphrase,
  onUnlock,
}: {
  entry: ImportEntry;
  index: number;
  passphrase: string;
  unlocking: boolean;
  onPassphrase: (value: string) => void;
  onUnlock: () => void;
}) {
  const name = entry.state === "ready" ? entry.result.name : entry.source;
  // An entry in error is named by its source already: its message stands in for the line.
  const line =
    entry.state === "ready"
      ? `${IMPORT_FORMAT_LABELS[entry.format]} · ${importSummary(entry.result, entry.held?.counts)}`
      : entry.state === "locked"
        ? IMPORT_FORMAT_LABELS["native-encrypted"]
        : null;
  return (
    <li className={`vl-import-entry is-${entry.state}`} data-testid={`import-entry-${index}`}>
      <div className="vl-import-entry-name">{name}</div>
      {line !== null && (
        <div className="vl-import-entry-type" data-testid={`import-entry-type-${index}`}>
          {line}
        </div>
      )}
      {entry.state === "error" && (
        <div className="vl-import-entry-error" role="alert" data-testid={`import-entry-error-${index}`}>
          {entry.error}
        </div>
      )}
      {entry.state === "ready" && entry.result.warnings.length > 0 && (
        <details className="vl-import-entry-warnings" data-testid={`import-entry-warnings-${index}`}>
          <summary>{counted(entry.result.warnings.length, "warning")}</summary>
          <ul>
            {entry.result.warnings.map((warning) => (
              <li key={warning}>{warning}</li>
            ))}
          </ul>
        </details>
      )}
      {entry.state === "locked" && (
        <form
          className="vl-import-unlock"
          onSubmit={(event) => {
            event.preventDefault();
            onUnlock();
          }}
        >
          <PasswordField
            label="Export passphrase"
            value={passphrase}
            error={entry.error}
            autoComplete="off"
            data-testid={`import-passphrase-${index}`}
            onChange={(event) => onPassphrase(event.target.value)}
          />
          <Button type="submit" variant="secondary" loading={unlocking} data-testid={`import-unlock-${index}`}>
            Unlock
          </Button>
        </form>
      )}
    </li>
  );
}
