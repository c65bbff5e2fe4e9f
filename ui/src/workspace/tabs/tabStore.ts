// The open tabs of each workspace, the drafts they edit, the editors' chosen sections and the
// conflict marks. The open list is kept in local storage; the contents of draft tabs (requests
// that exist only on this device, often with tokens and passwords in them) and the unsaved edits
// of saved items are kept in the user's local store, whose key-value rows are encrypted, so they
// come back after a restart or a crash.
import { create } from "zustand";
import type { ItemType } from "../../shared/records/enums";
import { validatePayload, type ItemPayload } from "../../shared/records/payloadSchemas";
import { RequestPayloadSchema, type RequestPayload } from "../../shared/records/requestPayload";
import { parseRecord, validateRecord } from "../../shared/records/validation";
import { deepEqual } from "../../sync/outbox";
import { newId } from "../../shared/variables/ids";
import type { UserValues } from "../../sync/localStoreTypes";
import { draftStorage } from "./draftStorage";
import { resetOnSignOut } from "../../shared/signOutResets";

export interface WorkspaceTabs {
  open: string[];
  active: string | null;
}

export interface TabStoreState {
  byWorkspace: Record<string, WorkspaceTabs>;
  /** The edited payload of a tab: a request payload for draft tabs, the item's payload record otherwise. */
  drafts: Record<string, ItemPayload>;
  /** An editor's chosen section, by tab id (or tab id and suffix, "<tab id>:scripts"). */
  subTabs: Record<string, string>;
  conflicts: Record<string, true>;
  /** Workspaces whose draft tabs could not be stored on this device, with the failure's text. */
  draftWriteErrors: Record<string, string>;
}

const EMPTY_TABS: WorkspaceTabs = { open: [], active: null };
const initialState = (): TabStoreState => ({ byWorkspace: {}, drafts: {}, subTabs: {}, conflicts: {}, draftWriteErrors: {} });

export const useTabStore = create<TabStoreState>(initialState);

export const MAX_DRAFT_TABS = 50;
export const DRAFT_PREFIX = "draft:";
export const DRAFT_LIMIT_MESSAGE = `You can have up to ${MAX_DRAFT_TABS} unsaved requests. Save or close some first.`;

/** Edits of a draft tab are written to the device once this long has passed without another. */
export const DRAFT_WRITE_QUIET_MS = 300;

export const isDraftId = (tabId: string): boolean => tabId.startsWith(DRAFT_PREFIX);

export const openTabsKey = (userId: string, workspaceId: string) => `vl.tabs.${userId}.${workspaceId}`;
/** The key-value row (of the user's local store) that holds a workspace's draft tabs. */
export const draftsRowName = (workspaceId: string) => `drafts.${workspaceId}`;

interface Owner {
  userId: string;
  workspaceId: string;
}

/** A saved tab's stored payload, as the workbench reads it (the item's type and payload). */
export interface SavedTab {
  type: ItemType;
  payload: ItemPayload;
}

/** What the workbench of a workspace gives to read the saved payload of a tab. */
export type SavedLookup = (tabId: string) => SavedTab | undefined;
const savedLookups = new Map<string, SavedLookup>();

/**
 * What one signed-in stretch holds besides the state: who owns each draft tab, which workspaces
 * were hydrated and the loads of their stored drafts. Sign-out starts a new one, so a load or a
 * write still running for the previous user never reaches the next.
 */
interface Memory {
  owners: Map<string, Owner>;
  /**
   * For the tabs of saved items with an edit: what was saved when the user last edited, so that a
   * newer version from someone else (after a restart too) shows as a conflict.
   */
  bases: Map<string, SavedTab>;
  /** The user each hydrated workspace's tabs belong to. */
  users: Map<string, string>;
  loads: Map<string, Promise<void>>;
  writes: Map<string, Promise<void>>;
  /** Users and workspaces whose stored drafts could not be read: they are never overwritten. */
  unread: Set<string>;
  /** Users and workspaces whose stored drafts have been read and merged in. */
  loaded: Set<string>;
  /** Edits waiting for the quiet time before they are written. */
  quiet: Map<string, { owner: Owner; timer: ReturnType<typeof setTimeout> }>;
  /** The record last written for each user and workspace: the same record is not written again. */
  written: Map<string, string>;
  /** Each user's opened key-value rows, so the last edits still go out at sign-out. */
  values: Map<string, UserValues>;
}
const newMemory = (): Memory => ({
  owners: new Map(),
  bases: new Map(),
  users: new Map(),
  loads: new Map(),
  writes: new Map(),
  unread: new Set(),
  loaded: new Set(),
  quiet: new Map(),
  written: new Map(),
  values: new Map(),
});
let memory = newMemory();

const ownerKey = (userId: string, workspaceId: string) => `${userId}:${workspaceId}`;
const tabsOf = (workspaceId: string): WorkspaceTabs => useTabStore.getState().byWorkspace[workspaceId] ?? EMPTY_TABS;

/** An unsaved edit of a saved item as it is stored: the edit and what was saved when it was made. */
interface StoredEdit {
  type: ItemType;
  payload: ItemPayload;
  base: ItemPayload;
}

const isObject = (value: unknown): value is Record<string, unknown> => value !== null && typeof value === "object" && !Array.isArray(value);

function readStoredEdit(value: unknown): StoredEdit | null {
  if (!isObject(value) || typeof value.type !== "string") return null;
  const type = value.type as ItemType;
  const payload = validatePayload(type, value.payload);
  const base = validatePayload(type, value.base);
  return payload.ok && base.ok ? { type, payload: payload.value, base: base.value } : null;
}

export interface StoredDrafts {
  /** Draft tabs by id. */
  drafts: Map<string, RequestPayload>;
  /** Unsaved edits of saved items, by tab id. */
  edits: Map<string, StoredEdit>;
}

/**
 * A record of stored drafts read leniently: draft ids with a valid request payload, and other tab
 * ids with an edit and its base that are valid payloads of the type they name.
 */
export function readStoredDrafts(text: string | null): StoredDrafts {
  const kept: StoredDrafts = { drafts: new Map(), edits: new Map() };
  if (text === null) return kept;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return kept;
  }
  if (!isObject(value)) return kept;
  for (const [id, payload] of Object.entries(value)) {
    if (isDraftId(id)) {
      const parsed = validateRecord(RequestPayloadSchema, payload);
      if (parsed.ok) kept.drafts.set(id, parsed.value);
      continue;
    }
    const edit = readStoredEdit(payload);
    if (edit) kept.edits.set(id, edit);
  }
  return kept;
}

/** The stored open list, or null when there is none or it cannot be read. */
function readOpenTabs(userId: string, workspaceId: string): { open: string[]; active: string | null } | null {
  try {
    const text = localStorage.getItem(openTabsKey(userId, workspaceId));
    if (text === null) return null;
    const value = JSON.parse(text) as unknown;
    if (value === null || typeof value !== "object") return null;
    const { openItemIds, activeItemId } = value as Record<string, unknown>;
    if (!Array.isArray(openItemIds)) return null;
    const open = [...new Set(openItemIds.filter((id): id is string => typeof id === "string"))];
    return { open, active: typeof activeItemId === "string" ? activeItemId : null };
  } catch {
    return null;
  }
}

function storeOpenTabs(userId: string, workspaceId: string): void {
  // Before hydration the stored list has not been read yet, and must not be overwritten.
  if (!memory.loads.has(ownerKey(userId, workspaceId))) return;
  const { open, active } = tabsOf(workspaceId);
  try {
    localStorage.setItem(openTabsKey(userId, workspaceId), JSON.stringify({ openItemIds: open, activeItemId: active }));
  } catch {
    // the state stays in memory
  }
}

function setTabs(userId: string, workspaceId: string, tabs: WorkspaceTabs): void {
  useTabStore.setState((s) => ({ byWorkspace: { ...s.byWorkspace, [workspaceId]: tabs } }));
  storeOpenTabs(userId, workspaceId);
}

function setDraftError(workspaceId: string, message: string | null): void {
  useTabStore.setState((s) => {
    if (message === null && !(workspaceId in s.draftWriteErrors)) return s;
    const draftWriteErrors = { ...s.draftWriteErrors };
    if (message === null) delete draftWriteErrors[workspaceId];
    else draftWriteErrors[workspaceId] = message;
    return { draftWriteErrors };
  });
}

/** The tabs of a user in a workspace that have an edit, as the stored record holds them. */
function ownedDrafts(mem: Memory, owner: Owner): Record<string, ItemPayload | StoredEdit> {
  const { drafts } = useTabStore.getState();
  const record: Record<string, ItemPayload | StoredEdit> = {};
  for (const [id, o] of mem.owners) {
    if (o.userId !== owner.userId || o.workspaceId !== owner.workspaceId) continue;
    const draft = drafts[id];
    if (!draft) continue;
    if (isDraftId(id)) record[id] = draft;
    else {
      const base = mem.bases.get(id);
      if (base) record[id] = { type: base.type, payload: draft, base: base.payload };
    }
  }
  return record;
}

const countOwned = (owner: Owner) =>
  [...memory.owners].filter(([id, o]) => isDraftId(id) && o.userId === owner.userId && o.workspaceId === owner.workspaceId).length;

/** Who a tab's edits belong to: its draft owner, else the user of the hydrated workspace that has it open. */
function ownerOf(tabId: string): Owner | undefined {
  const owner = memory.owners.get(tabId);
  if (owner || isDraftId(tabId)) return owner;
  for (const [workspaceId, tabs] of Object.entries(useTabStore.getState().byWorkspace)) {
    const userId = memory.users.get(workspaceId);
    if (userId !== undefined && tabs.open.includes(tabId)) return { userId, workspaceId };
  }
  return undefined;
}

/** Forgets the stored edits of tabs that close; true when any of them had one kept. */
function forgetEdits(tabIds: Iterable<string>): boolean {
  let kept = false;
  for (const id of tabIds) {
    kept = memory.owners.delete(id) || kept;
    memory.bases.delete(id);
  }
  return kept;
}

/** The user's key-value rows, opened anew for each use; the last ones opened are kept for sign-out. */
async function valuesOf(mem: Memory, userId: string): Promise<UserValues> {
  const values = await draftStorage().values(userId);
  mem.values.set(userId, values);
  return values;
}

/** Queues the write of `text` (the record, or what gives it when the write's turn comes). */
function queueWrite(mem: Memory, owner: Owner, text: () => string | null): void {
  const key = ownerKey(owner.userId, owner.workspaceId);
  const previous = mem.writes.get(key) ?? Promise.resolve();
  const write = previous
    .then(() => mem.loads.get(key))
    .then(async () => {
      if (mem.unread.has(key)) throw new Error("the stored unsaved requests could not be read");
      const record = text();
      if (record === null || mem.written.get(key) === record) return;
      // At sign-out the rows already open are used: the store may no longer open.
      const values = mem === memory ? await valuesOf(mem, owner.userId) : mem.values.get(owner.userId);
      if (!values) return;
      await values.set(draftsRowName(owner.workspaceId), record);
      mem.written.set(key, record);
      if (mem === memory) setDraftError(owner.workspaceId, null);
    })
    .catch((error: unknown) => {
      if (mem === memory) setDraftError(owner.workspaceId, error instanceof Error ? error.message : String(error));
    });
  mem.writes.set(key, write);
}

/**
 * Queues a write of the whole drafts record now, in place of any edit waiting for its quiet
 * time. Each write waits for the stored drafts to be loaded (so it never drops drafts that were
 * stored but not yet read) and for the write before it, and is skipped when the record is the
 * one written last. A failure is kept in the state for the tab bar to show, until a later write
 * succeeds.
 */
function storeDrafts(owner: Owner): void {
  const mem = memory;
  const key = ownerKey(owner.userId, owner.workspaceId);
  const waiting = mem.quiet.get(key);
  if (waiting) {
    clearTimeout(waiting.timer);
    mem.quiet.delete(key);
  }
  queueWrite(mem, owner, () => (mem === memory ? JSON.stringify(ownedDrafts(mem, owner)) : null));
}

/** An edit of a draft tab: written once the user has paused, so typing does not write every key. */
function storeDraftsWhenQuiet(owner: Owner): void {
  const mem = memory;
  const key = ownerKey(owner.userId, owner.workspaceId);
  const waiting = mem.quiet.get(key);
  if (waiting) clearTimeout(waiting.timer);
  const timer = setTimeout(() => {
    if (mem === memory && mem.quiet.get(key)?.timer === timer) storeDrafts(owner);
  }, DRAFT_WRITE_QUIET_MS);
  mem.quiet.set(key, { owner, timer });
}

/** Writes every edit that waits for its quiet time at once. */
function writeWaitingEdits(): void {
  for (const { owner } of [...memory.quiet.values()]) storeDrafts(owner);
}

/** Reads the stored drafts and merges them in; drafts edited meanwhile win over stored ones. */
function loadDrafts(mem: Memory, owner: Owner): Promise<void> {
  return (async () => {
    let stored: StoredDrafts = { drafts: new Map(), edits: new Map() };
    let readFailed = false;
    let sessionOnly = false;
    try {
      const values = await valuesOf(mem, owner.userId);
      sessionOnly = values.sessionOnly === true;
      const text = await values.get(draftsRowName(owner.workspaceId));
      stored = readStoredDrafts(text);
      if (text !== null) mem.written.set(ownerKey(owner.userId, owner.workspaceId), text);
    } catch {
      // Nothing could be read: no stored drafts this run, but their tabs stay listed for the next.
      readFailed = true;
    }
    if (mem !== memory) return;
    if (!readFailed) mem.loaded.add(ownerKey(owner.userId, owner.workspaceId));
    const { drafts } = useTabStore.getState();
    const tabs = tabsOf(owner.workspaceId);
    const added: Record<string, ItemPayload> = {};
    for (const [id, payload] of stored.drafts) {
      if (!mem.owners.has(id)) mem.owners.set(id, owner);
      if (!drafts[id]) added[id] = payload;
    }
    // Edits of saved items come back to their tabs, when those are still open.
    for (const [id, edit] of stored.edits) {
      if (drafts[id] || !tabs.open.includes(id)) continue;
      mem.owners.set(id, owner);
      mem.bases.set(id, { type: edit.type, payload: edit.base });
      added[id] = edit.payload;
    }
    useTabStore.setState((s) => ({ drafts: { ...s.drafts, ...added } }));
    // A stored draft edited before it was read, or an edit whose tab is gone: what is kept changed.
    if (Object.keys(added).length !== stored.drafts.size + stored.edits.size) storeDrafts(owner);
    if (readFailed) mem.unread.add(ownerKey(owner.userId, owner.workspaceId));
    // The open list loses the draft tabs whose content is gone. Neither a failed read nor a store
    // that keeps nothing beyond this session says that: their tabs stay listed for the next.
    if (readFailed || sessionOnly) return;
    const current = useTabStore.getState().drafts;
    const open = tabs.open.filter((id) => !isDraftId(id) || current[id] !== undefined);
    if (open.length !== tabs.open.length) {
      const active = tabs.active !== null && open.includes(tabs.active) ? tabs.active : (open[0] ?? null);
      setTabs(owner.userId, owner.workspaceId, { open, active });
    }
  })();
}

const draftPayload = (fields: Partial<RequestPayload>): RequestPayload =>
  parseRecord(RequestPayloadSchema, { name: "Untitled Request", ...fields });

function closeMany(userId: string, workspaceId: string, tabIds: readonly string[]): void {
  const tabs = tabsOf(workspaceId);
  const closing = new Set(tabIds.filter((id) => tabs.open.includes(id)));
  if (closing.size === 0) return;
  const open = tabs.open.filter((id) => !closing.has(id));
  let active = tabs.active;
  if (active !== null && closing.has(active)) {
    const at = tabs.open.indexOf(active);
    const right = tabs.open.slice(at + 1).find((id) => !closing.has(id));
    const left = tabs.open
      .slice(0, at)
      .reverse()
      .find((id) => !closing.has(id));
    active = right ?? left ?? null;
  }
  setTabs(userId, workspaceId, { open, active });
  useTabStore.setState((s) => {
    const drafts = { ...s.drafts };
    const conflicts = { ...s.conflicts };
    for (const id of closing) {
      delete drafts[id];
      delete conflicts[id];
    }
    return { drafts, conflicts };
  });
  if (forgetEdits(closing)) storeDrafts({ userId, workspaceId });
}

export const tabActions = {
  /**
   * Once per workspace until sign-out. The open list comes back at once; the stored draft tabs
   * follow when the local store has read them, and draft tabs whose content it no longer has then
   * close.
   */
  hydrate(userId: string, workspaceId: string): Promise<void> {
    // Nobody to hydrate for until the session knows its user.
    if (!userId) return Promise.resolve();
    const key = ownerKey(userId, workspaceId);
    const loading = memory.loads.get(key);
    if (loading) return loading;
    memory.users.set(workspaceId, userId);
    const stored = readOpenTabs(userId, workspaceId) ?? EMPTY_TABS;
    const held = useTabStore.getState().byWorkspace[workspaceId];
    // Tabs opened before this (a shared link, say) stay, after the stored ones.
    const open = held ? [...stored.open, ...held.open.filter((id) => !stored.open.includes(id))] : stored.open;
    const wanted = held?.active ?? stored.active;
    const active = wanted !== null && open.includes(wanted) ? wanted : (open[0] ?? null);
    useTabStore.setState((s) => ({ byWorkspace: { ...s.byWorkspace, [workspaceId]: { open, active } } }));
    const load = loadDrafts(memory, { userId, workspaceId });
    memory.loads.set(key, load);
    if (held) storeOpenTabs(userId, workspaceId);
    return load;
  },

  open(userId: string, workspaceId: string, tabId: string): void {
    const tabs = tabsOf(workspaceId);
    setTabs(userId, workspaceId, { open: tabs.open.includes(tabId) ? tabs.open : [...tabs.open, tabId], active: tabId });
  },

  /** A new draft tab, opened and active; null when the user already has the most draft tabs here. */
  openDraft(userId: string, workspaceId: string, fields: Partial<RequestPayload> = {}): string | null {
    const owner = { userId, workspaceId };
    if (countOwned(owner) >= MAX_DRAFT_TABS) return null;
    // Checked before the slot is taken: fields a request cannot hold make no tab.
    const draft = draftPayload(fields);
    const id = `${DRAFT_PREFIX}${newId()}`;
    memory.owners.set(id, owner);
    useTabStore.setState((s) => ({ drafts: { ...s.drafts, [id]: draft } }));
    tabActions.open(userId, workspaceId, id);
    storeDrafts(owner);
    return id;
  },

  /** After a draft tab was saved as an item: the item's tab takes its place. */
  convertDraft(userId: string, workspaceId: string, draftId: string, itemId: string): void {
    const tabs = tabsOf(workspaceId);
    const open = tabs.open.includes(draftId)
      ? tabs.open.filter((id) => id !== itemId).map((id) => (id === draftId ? itemId : id))
      : tabs.open.includes(itemId)
        ? tabs.open
        : [...tabs.open, itemId];
    const active = tabs.active === draftId ? itemId : tabs.active;
    setTabs(userId, workspaceId, { open, active });
    memory.owners.delete(draftId);
    useTabStore.setState((s) => {
      const drafts = { ...s.drafts };
      const subTabs = { ...s.subTabs };
      const conflicts = { ...s.conflicts };
      delete drafts[draftId];
      delete conflicts[draftId];
      for (const [key, value] of Object.entries(s.subTabs)) {
        if (key !== draftId && !key.startsWith(`${draftId}:`)) continue;
        delete subTabs[key];
        subTabs[itemId + key.slice(draftId.length)] = value;
      }
      return { drafts, subTabs, conflicts };
    });
    storeDrafts({ userId, workspaceId });
  },

  activate(userId: string, workspaceId: string, tabId: string): void {
    const tabs = tabsOf(workspaceId);
    if (!tabs.open.includes(tabId) || tabs.active === tabId) return;
    setTabs(userId, workspaceId, { ...tabs, active: tabId });
  },

  close(userId: string, workspaceId: string, tabId: string): void {
    closeMany(userId, workspaceId, [tabId]);
  },

  closeMany,

  /** Keeps only the tabs the test accepts, and every draft tab. */
  retain(userId: string, workspaceId: string, keep: (tabId: string) => boolean): void {
    const tabs = tabsOf(workspaceId);
    const open = tabs.open.filter((id) => isDraftId(id) || keep(id));
    if (open.length === tabs.open.length) return;
    const closing = tabs.open.filter((id) => !open.includes(id));
    const active = tabs.active !== null && open.includes(tabs.active) ? tabs.active : (open[0] ?? null);
    setTabs(userId, workspaceId, { open, active });
    useTabStore.setState((s) => {
      const drafts = { ...s.drafts };
      const conflicts = { ...s.conflicts };
      for (const id of closing) {
        delete drafts[id];
        delete conflicts[id];
      }
      return { drafts, conflicts };
    });
    if (forgetEdits(closing)) storeDrafts({ userId, workspaceId });
  },

  cycle(userId: string, workspaceId: string, step: 1 | -1): void {
    const { open, active } = tabsOf(workspaceId);
    if (open.length < 2 || active === null) return;
    const at = open.indexOf(active);
    if (at < 0) return;
    setTabs(userId, workspaceId, { open, active: open[(at + step + open.length) % open.length]! });
  },

  /** A tab's edit is written to the device after a short quiet time (see `flush`). */
  setDraft(tabId: string, payload: ItemPayload): void {
    useTabStore.setState((s) => ({ drafts: { ...s.drafts, [tabId]: payload } }));
    const owner = ownerOf(tabId);
    if (!owner) return;
    if (!isDraftId(tabId)) {
      const saved = savedLookups.get(owner.workspaceId)?.(tabId);
      if (!saved) return;
      memory.bases.set(tabId, saved);
      memory.owners.set(tabId, owner);
    }
    storeDraftsWhenQuiet(owner);
  },

  clearDraft(tabId: string): void {
    const { drafts, conflicts } = useTabStore.getState();
    if (!(tabId in drafts) && !(tabId in conflicts)) return;
    useTabStore.setState((s) => {
      const nextDrafts = { ...s.drafts };
      const nextConflicts = { ...s.conflicts };
      delete nextDrafts[tabId];
      delete nextConflicts[tabId];
      return { drafts: nextDrafts, conflicts: nextConflicts };
    });
    const owner = memory.owners.get(tabId);
    if (!isDraftId(tabId)) memory.bases.delete(tabId);
    if (owner) storeDrafts(owner);
  },

  setSubTab(key: string, value: string): void {
    if (useTabStore.getState().subTabs[key] === value) return;
    useTabStore.setState((s) => ({ subTabs: { ...s.subTabs, [key]: value } }));
  },

  markConflict(tabId: string, flag: boolean): void {
    if ((useTabStore.getState().conflicts[tabId] === true) === flag) return;
    useTabStore.setState((s) => {
      const conflicts = { ...s.conflicts };
      if (flag) conflicts[tabId] = true;
      else delete conflicts[tabId];
      return { conflicts };
    });
  },

  /**
   * Lets the workspace's tabs read what their items have saved; the edits of saved items are kept
   * on the device only while this is there. Gives the function that takes it back.
   */
  readSavedFrom(workspaceId: string, lookup: SavedLookup): () => void {
    savedLookups.set(workspaceId, lookup);
    return () => {
      if (savedLookups.get(workspaceId) === lookup) savedLookups.delete(workspaceId);
    };
  },

  /**
   * Marks in conflict the tabs of the workspace's shared items that were changed by someone else
   * since the user last edited them (while the window was closed, say): the saved version is
   * neither the one the edit was made on nor the edit itself.
   */
  markChangedElsewhere(workspaceId: string, shared: (tabId: string) => boolean): void {
    const lookup = savedLookups.get(workspaceId);
    if (!lookup) return;
    const { drafts, conflicts } = useTabStore.getState();
    for (const id of tabsOf(workspaceId).open) {
      if (!shared(id)) continue;
      const base = memory.bases.get(id);
      const draft = drafts[id];
      const saved = lookup(id);
      if (!base || !draft || !saved || conflicts[id] || saved.type !== base.type) continue;
      if (!deepEqual(saved.payload, base.payload) && !deepEqual(saved.payload, draft)) tabActions.markConflict(id, true);
    }
  },

  /** The number of draft tabs the user has in the workspace. */
  draftCount: (userId: string, workspaceId: string): number => countOwned({ userId, workspaceId }),

  /** Writes the edits waiting for their quiet time now, and waits until every queued write has been tried. */
  flush: async (): Promise<void> => {
    const mem = memory;
    writeWaitingEdits();
    await Promise.all([...mem.loads.values(), ...mem.writes.values()]);
  },

  /** Starts the writes of the edits waiting for their quiet time, without waiting (the window closes). */
  writeWaitingEdits,
};

/**
 * At sign-out: forgets every tab, draft and draft owner, and which workspaces were hydrated. The
 * last edits still waiting for their quiet time are written first, through the rows already open.
 */
export function resetTabs(): void {
  const mem = memory;
  for (const [key, { owner, timer }] of mem.quiet) {
    clearTimeout(timer);
    if (!mem.loaded.has(key) || !mem.values.has(owner.userId)) continue;
    const record = JSON.stringify(ownedDrafts(mem, owner));
    queueWrite(mem, owner, () => record);
  }
  mem.quiet.clear();
  memory = newMemory();
  useTabStore.setState(initialState(), true);
}
resetOnSignOut("tabs", resetTabs);
