import { useMemo, useState } from "react";
import { Clock, MoreHorizontal, Search } from "lucide-react";
import { sendSources } from "../send";
import { ConfirmDialog } from "../../shared/ui/ConfirmDialog";
import { DropdownMenu } from "../../shared/ui/DropdownMenu";
import { EmptyState } from "../../shared/ui/EmptyState";
import { IconButton } from "../../shared/ui/IconButton";
import { MethodBadge } from "../../shared/ui/MethodBadge";
import { Skeleton } from "../../shared/ui/Skeleton";
import { TextField } from "../../shared/ui/TextField";
import { useToast } from "../../shared/ui/Toast";
import { cx } from "../../shared/ui/classNames";
import type { HistoryEntry } from "../../sync/localStoreTypes";
import { useWorkbench } from "../context";
import { DRAFT_LIMIT_MESSAGE } from "../tabs";
import { historyActions, useHistoryStore } from "./historyStore";
import { groupHistory, historyDayLabel, historyEntryUrl, historyTime, historyUrlParts } from "./historyRoutines";
import { leftOutMessage, openHistoryEntry } from "./openEntry";

function HistoryRow({ entry, onOpen, onSave, onDelete }: { entry: HistoryEntry; onOpen: () => void; onSave: (() => void) | null; onDelete: () => void }) {
  const url = historyEntryUrl(entry);
  const { host, path } = historyUrlParts(url);
  const bad = entry.status === null || entry.status >= 400;
  return (
    <div className="vl-history-row" data-testid={`history-row-${entry.id}`}>
      <button
        type="button"
        className="vl-history-open"
        title={url}
        onClick={onOpen}
      >
        <MethodBadge method={entry.method} />
        <span className="vl-history-url">
          <span className="vl-history-host">{host}</span>
          <span className="vl-history-path">{path}</span>
        </span>
        <span className={cx("vl-history-status", bad ? "vl-history-bad" : "vl-history-good")}>{entry.status ?? "Error"}</span>
        <span className="vl-history-time">{historyTime(entry.createdAt)}</span>
      </button>
      <DropdownMenu
        align="end"
        trigger={<IconButton icon={<MoreHorizontal size={14} />} label="History entry actions" tooltip={false} data-testid={`history-menu-${entry.id}`} />}
        entries={[
          { label: "Open in new tab", onSelect: onOpen, testId: "history-open" },
          ...(onSave ? [{ label: "Save to collection", onSelect: onSave, testId: "history-save" }] : []),
          { kind: "separator" as const },
          { label: "Delete", danger: true, onSelect: onDelete, testId: "history-delete" },
        ]}
      />
    </div>
  );
}

/** The requests sent in this workspace on this device, by day. */
export function HistoryPanel() {
  const { workspace, userId, canEditItems } = useWorkbench();
  const { entries, loaded } = useHistoryStore();
  const [filter, setFilter] = useState("");
  const [confirming, setConfirming] = useState(false);
  const groups = useMemo(() => groupHistory(entries, filter), [entries, filter]);
  const now = new Date();
  const { toast } = useToast();
  const open = (entry: HistoryEntry) => {
    const { tabId, leftOut } = openHistoryEntry(userId, workspace.id, entry);
    const note = tabId === null ? DRAFT_LIMIT_MESSAGE : leftOutMessage(leftOut);
    if (note) toast(note, "warning");
    return tabId;
  };
  const openSave = sendSources().openSave;
  const save =
    canEditItems && openSave
      ? (entry: HistoryEntry) => {
          const tabId = open(entry);
          if (tabId !== null) openSave(tabId);
        }
      : null;

  let body;
  if (!loaded) {
    body = (
      <div className="vl-history-loading" aria-busy="true">
        <Skeleton />
        <Skeleton />
        <Skeleton />
      </div>
    );
  } else if (entries.length === 0) {
    body = <EmptyState icon={<Clock size={20} />} title="No history yet" description="Requests you send appear here. History stays on this device." testId="history-empty" />;
  } else if (groups.length === 0) {
    body = <p className="vl-history-none">No history matches “{filter.trim()}”.</p>;
  } else {
    body = groups.map((group) => (
      <section key={group.key} className="vl-history-group" data-testid={`history-group-${group.key}`}>
        <h3 className="vl-history-day">{historyDayLabel(group.key, now)}</h3>
        {group.entries.map((entry) => (
          <HistoryRow
            key={entry.id}
            entry={entry}
            onOpen={() => open(entry)}
            onSave={save && (() => save(entry))}
            onDelete={() => void historyActions.remove(userId, entry.id)}
          />
        ))}
      </section>
    ));
  }

  return (
    <div className="vl-history-panel" data-testid="history-panel">
      <header className="vl-panel-header">
        <h2 className="vl-panel-title">History</h2>
        {entries.length > 0 && (
          <button type="button" className="vl-history-clear" data-testid="history-clear" onClick={() => setConfirming(true)}>
            Clear all history
          </button>
        )}
      </header>
      <div className="vl-history-filter">
        <TextField
          leftIcon={<Search size={14} />}
          placeholder="Filter by URL or method"
          aria-label="Filter history"
          data-testid="history-filter"
          value={filter}
          onChange={(event) => setFilter(event.target.value)}
        />
      </div>
      <div className="vl-history-list">{body}</div>
      <ConfirmDialog
        open={confirming}
        onOpenChange={setConfirming}
        title="Clear all history?"
        message="Every history entry for this workspace on this device will be deleted. This can't be undone."
        confirmLabel="Clear all"
        tone="danger"
        onConfirm={() => {
          setConfirming(false);
          void historyActions.clear(userId, workspace.id);
        }}
      />
    </div>
  );
}
