// The items of the sync engine's snapshots without a copy of the workspace per change. The engine
// writes one live map; each snapshot gets a read-only view of it as it was then. A view keeps the
// old values of the keys written while it was the newest, and reads other keys through the views
// that came after it, the newest reading the live map. A change of a hundred items costs a
// hundred entries, not the workspace.

const ABSENT = Symbol("absent");

class ItemsView<V> implements ReadonlyMap<string, V> {
  readonly size: number;
  /** Values as this view has them, of the keys written since it was the newest. */
  private kept = new Map<string, V | typeof ABSENT>();
  /** The view that came next; null for the newest. */
  newer: ItemsView<V> | null = null;
  /** The view's whole content, once it was iterated. */
  private copy: Map<string, V> | null = null;

  constructor(private readonly live: ReadonlyMap<string, V>) {
    this.size = live.size;
  }

  /** The live map is about to write the key: keeps its value for this view first. */
  keep(key: string): void {
    if (this.copy || this.kept.has(key)) return;
    this.kept.set(key, this.live.has(key) ? this.live.get(key)! : ABSENT);
  }

  get(key: string): V | undefined {
    const value = this.lookup(key);
    return value === ABSENT ? undefined : value;
  }

  has(key: string): boolean {
    return this.lookup(key) !== ABSENT;
  }

  private lookup(key: string): V | typeof ABSENT {
    for (const view of this.onward()) {
      if (view.copy) return view.copy.has(key) ? view.copy.get(key)! : ABSENT;
      if (view.kept.has(key)) return view.kept.get(key)!;
    }
    return this.live.has(key) ? this.live.get(key)! : ABSENT;
  }

  /** This view, then each that came after it. */
  private *onward(): Generator<ItemsView<V>> {
    yield this;
    for (let view = this.newer; view; view = view.newer) yield view;
  }

  /** The content as a map of its own: the live map with the writes since undone, newest first. */
  private content(): Map<string, V> {
    if (this.copy) return this.copy;
    const chain: ItemsView<V>[] = [];
    let base: Map<string, V> | null = null;
    for (const view of this.onward()) {
      if (view.copy) {
        base = view.copy;
        break;
      }
      chain.push(view);
    }
    const copy = new Map(base ?? this.live);
    for (let i = chain.length - 1; i >= 0; i--) {
      for (const [key, value] of chain[i]!.kept) {
        if (value === ABSENT) copy.delete(key);
        else copy.set(key, value);
      }
    }
    this.copy = copy;
    this.kept = new Map();
    this.newer = null;
    return copy;
  }

  forEach(callback: (value: V, key: string, map: ReadonlyMap<string, V>) => void, thisArg?: unknown): void {
    for (const [key, value] of this.content()) callback.call(thisArg, value, key, this);
  }

  entries(): MapIterator<[string, V]> {
    return this.content().entries();
  }

  keys(): MapIterator<string> {
    return this.content().keys();
  }

  values(): MapIterator<V> {
    return this.content().values();
  }

  [Symbol.iterator](): MapIterator<[string, V]> {
    return this.entries();
  }

  get [Symbol.toStringTag](): string {
    return "Map";
  }
}

/** The engine's item map: written in place, read by snapshots through `view`. */
export class SnapshotItems<V> {
  private readonly live = new Map<string, V>();
  private newest: ItemsView<V> | null = null;
  private written = true;

  get size(): number {
    return this.live.size;
  }

  get(key: string): V | undefined {
    return this.live.get(key);
  }

  set(key: string, value: V): void {
    this.newest?.keep(key);
    this.live.set(key, value);
    this.written = true;
  }

  delete(key: string): boolean {
    if (!this.live.has(key)) return false;
    this.newest?.keep(key);
    this.live.delete(key);
    this.written = true;
    return true;
  }

  /** The items as they are now, unchanged by later writes; the same view until the next write. */
  view(): ReadonlyMap<string, V> {
    if (this.written || !this.newest) {
      const view = new ItemsView(this.live);
      if (this.newest) this.newest.newer = view;
      this.newest = view;
      this.written = false;
    }
    return this.newest;
  }
}
