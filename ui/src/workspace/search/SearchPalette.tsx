import { useDeferredValue, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { Dialog as DialogPrimitive, VisuallyHidden } from "radix-ui";
import { Folder, LibraryBig, Search, Star } from "lucide-react";
import { cx } from "../../shared/ui/classNames";
import { MethodBadge } from "../../shared/ui/MethodBadge";
import type { SyncItem } from "../../sync/item";
import { useStoreSnapshot } from "../useStoreSnapshot";
import type { WorkspaceStore } from "../../sync/workspaceStore";
import { useWorkbench } from "../context";
import { ancestorNames, itemName, listedItems, openAndSendItemTab, openItemTab, sortedByName, useFavouritesStore, useRecents } from "../favourites";
import { isMac, shortcutFor } from "../shortcuts";
import type { SearchItems, SearchKind } from "./entries";
import { highlight } from "./highlight";
import { parseSearchQuery, queryTerms } from "./query";
import { PaletteIndex } from "./paletteIndex";
import type { SearchHit } from "./searchIndex";
import { visibleName } from "../../shared/ui/ShownName";

export interface SearchPaletteProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

interface Row {
  id: string;
  kind: SearchKind;
  name: string;
  method: string;
  url: string;
  location: string;
}

interface Group {
  title: string;
  rows: Row[];
}

const PLACEHOLDER = "Search requests, collections and folders";

function itemRow(items: ReadonlyMap<string, SyncItem>, item: SyncItem): Row {
  const payload = item.payload as { method?: unknown; url?: unknown } | null;
  const request = item.type === "request";
  return {
    id: item.id,
    kind: item.type as SearchKind,
    name: itemName(item),
    method: request && typeof payload?.method === "string" ? payload.method : "",
    url: request && typeof payload?.url === "string" ? payload.url : "",
    location: ancestorNames(items, item).map(visibleName).join(" / "),
  };
}

function hitRow(hit: SearchHit): Row {
  const location = hit.kind === "collection" ? "" : [hit.collectionName, hit.folderPath].filter(Boolean).map(visibleName).join(" / ");
  return { id: hit.id, kind: hit.kind, name: hit.name, method: hit.method, url: hit.url, location };
}

// The workbench's shortcuts listen on the window ahead of everything else, so Mod+Enter in the
// palette would also send the active tab. This listener goes on the window when the module loads,
// ahead of theirs, and keeps the palette's Mod+Enter to the palette.
let sendFromPalette: (() => void) | null = null;
if (typeof window !== "undefined") {
  window.addEventListener(
    "keydown",
    (event) => {
      if (!sendFromPalette || shortcutFor(event) !== "send") return;
      if (!(event.target instanceof Element) || !event.target.closest('[data-testid="search-palette"]')) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      sendFromPalette();
    },
    true,
  );
}

/** The palette that finds the workspace's requests, collections and folders and opens the chosen one. */
export function SearchPalette({ open, onOpenChange }: SearchPaletteProps) {
  const { store } = useWorkbench();
  // One index for the workbench's life (one workspace), brought up to date each time the palette shows.
  const [palette] = useState(() => new PaletteIndex());
  return (
    <DialogPrimitive.Root open={open} onOpenChange={onOpenChange}>
      <DialogPrimitive.Portal>
        <DialogPrimitive.Overlay className="vl-dialog-overlay" />
        <DialogPrimitive.Content className="vl-palette" data-testid="search-palette" aria-describedby={undefined}>
          <VisuallyHidden.Root asChild>
            <DialogPrimitive.Title>Search</DialogPrimitive.Title>
          </VisuallyHidden.Root>
          <PaletteBody store={store} palette={palette} close={() => onOpenChange(false)} />
        </DialogPrimitive.Content>
      </DialogPrimitive.Portal>
    </DialogPrimitive.Root>
  );
}

/** How long a slice of the index's first build may take: short enough to leave each frame its time. */
const SLICE_MS = 8;

/**
 * The items the index is in step with. Its first build, long in a large workspace, goes in slices
 * between frames and gives null until it is done; later changes are taken at once.
 */
function useIndexedItems(palette: PaletteIndex, items: SearchItems): SearchItems | null {
  const [built, setBuilt] = useState(() => palette.built);
  useEffect(() => {
    if (built) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const slice = () => {
      if (palette.buildSlice(items, SLICE_MS)) setBuilt(true);
      else timer = setTimeout(slice, 0);
    };
    slice();
    return () => clearTimeout(timer);
  }, [palette, items, built]);
  return useMemo(() => (built ? palette.inStep(items) : null), [palette, items, built]);
}

function PaletteBody({ store, palette, close }: { store: WorkspaceStore; palette: PaletteIndex; close: () => void }) {
  const { workspace, userId } = useWorkbench();
  const { items } = useStoreSnapshot(store);
  const favourites = useFavouritesStore((s) => s.ids);
  const recents = useRecents(workspace.id);
  const [query, setQuery] = useState("");
  const [selected, setSelected] = useState(0);
  const listRef = useRef<HTMLDivElement>(null);

  const synced = useIndexedItems(palette, items);
  const { index } = palette;

  // The input follows every key at once; the results of a large workspace may follow a moment later.
  const searched = useDeferredValue(query);
  const groups = useMemo<Group[]>(() => {
    if (searched.trim() === "") {
      const recent = listedItems(items, recents, ["request"]).map((item) => itemRow(items, item));
      const starred = sortedByName(listedItems(items, favourites, ["request", "collection", "folder"])).map((item) => itemRow(items, item));
      return [
        { title: "Recent", rows: recent },
        { title: "Favourites", rows: starred },
      ].filter((group) => group.rows.length > 0);
    }
    // Until the first build is done, the results are not known yet.
    if (!synced) return [];
    const hits = index.search(searched);
    return [
      { title: "Collections & folders", rows: hits.filter((hit) => hit.kind !== "request").map(hitRow) },
      { title: "Requests", rows: hits.filter((hit) => hit.kind === "request").map(hitRow) },
    ].filter((group) => group.rows.length > 0);
  }, [index, items, synced, searched, recents, favourites]);

  const rows = groups.flatMap((group) => group.rows);
  const terms = useMemo(() => queryTerms(parseSearchQuery(searched).text), [searched]);
  const current = Math.min(selected, rows.length - 1);

  useEffect(() => {
    listRef.current?.querySelector(`[data-row="${current}"]`)?.scrollIntoView?.({ block: "nearest" });
  }, [current]);

  const choose = (row: Row | undefined, send: boolean) => {
    if (!row) return;
    if (send && row.kind === "request") openAndSendItemTab(userId, workspace.id, row.id);
    else openItemTab(userId, workspace.id, row.id);
    close();
  };
  const withMod = (event: KeyboardEvent | MouseEvent) => (isMac ? event.metaKey : event.ctrlKey);
  // Set as the rows are committed: a passive effect may still be waiting when a key comes right
  // after the results are drawn, and would send with the rows before them.
  useLayoutEffect(() => {
    sendFromPalette = () => choose(rows[current], true);
    return () => {
      sendFromPalette = null;
    };
  });

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      const step = event.key === "ArrowDown" ? 1 : -1;
      setSelected(Math.max(0, Math.min(rows.length - 1, current + step)));
    } else if (event.key === "Enter") {
      event.preventDefault();
      choose(rows[current], withMod(event));
    }
  };

  let position = 0;
  return (
    <>
      <div className="vl-palette-search">
        <Search size={16} aria-hidden="true" />
        <input
          className="vl-palette-input"
          data-testid="search-input"
          aria-label={PLACEHOLDER}
          placeholder={`${PLACEHOLDER}…`}
          role="combobox"
          aria-expanded={rows.length > 0}
          aria-controls="search-results"
          aria-activedescendant={rows.length > 0 ? `search-row-${current}` : undefined}
          autoComplete="off"
          spellCheck={false}
          value={query}
          onChange={(event) => {
            setQuery(event.target.value);
            setSelected(0);
          }}
          onKeyDown={onKeyDown}
        />
      </div>
      <div className="vl-palette-results" id="search-results" role="listbox" aria-label="Results" ref={listRef}>
        {groups.map((group) => (
          <div key={group.title} role="group" aria-label={group.title} className="vl-palette-group">
            <div className="vl-palette-group-title" aria-hidden="true">
              {group.title}
            </div>
            {group.rows.map((row) => {
              const at = position++;
              return (
                <ResultRow
                  key={`${group.title}-${row.id}`}
                  row={row}
                  at={at}
                  selected={at === current}
                  favourite={favourites.has(row.id)}
                  terms={terms}
                  onHover={() => setSelected(at)}
                  onChoose={(event) => choose(row, withMod(event))}
                />
              );
            })}
          </div>
        ))}
        {rows.length === 0 && (synced || searched.trim() === "") && <EmptyPalette query={searched} />}
      </div>
      <div className="vl-palette-footer">
        <span>↑↓ to navigate</span>
        <span>↵ to open</span>
        <span>{isMac ? "⌘↵" : "Ctrl↵"} to open and send</span>
      </div>
    </>
  );
}

interface ResultRowProps {
  row: Row;
  at: number;
  selected: boolean;
  favourite: boolean;
  terms: readonly string[];
  onHover: () => void;
  onChoose: (event: MouseEvent) => void;
}

function ResultRow({ row, at, selected, favourite, terms, onHover, onChoose }: ResultRowProps) {
  return (
    <div
      id={`search-row-${at}`}
      data-row={at}
      role="option"
      aria-selected={selected}
      className={cx("vl-palette-row", selected && "vl-palette-row-selected")}
      data-testid={`search-result-${row.id}`}
      onMouseMove={selected ? undefined : onHover}
      onClick={onChoose}
    >
      <span className="vl-palette-kind">
        {row.kind === "request" ? (
          <MethodBadge method={row.method || "GET"} />
        ) : row.kind === "collection" ? (
          <LibraryBig size={14} aria-label="Collection" />
        ) : (
          <Folder size={14} aria-label="Folder" />
        )}
      </span>
      <span className="vl-palette-text">
        <span className="vl-palette-name">
          <bdi className="vl-palette-name-text">{highlight(visibleName(row.name), terms)}</bdi>
          {favourite && <Star size={11} className="vl-palette-star" fill="currentColor" aria-label="Favourite" />}
        </span>
        {row.location && <span className="vl-palette-location">{highlight(row.location, terms)}</span>}
      </span>
      {row.kind === "request" && row.url && <span className="vl-palette-url">{highlight(row.url, terms)}</span>}
    </div>
  );
}

function EmptyPalette({ query }: { query: string }) {
  const trimmed = query.trim();
  if (trimmed)
    return (
      <p className="vl-palette-empty" data-testid="search-empty">
        Nothing matches “{trimmed}”.
      </p>
    );
  return (
    <p className="vl-palette-empty" data-testid="search-hint">
      Type to search. Filters: <code>method:POST</code>, <code>in:Collection</code>.
    </p>
  );
}
