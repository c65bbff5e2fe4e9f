// The palette's search index and the workspace items it is in step with, kept for the workbench's life.
import type { SearchItems } from "./entries";
import { createSearchIndex } from "./searchIndex";

export class PaletteIndex {
  readonly index = createSearchIndex();
  /** The items the index was last brought in step with; none before its first build. */
  private items: SearchItems | null = null;
  /** The items whose first build is queued. */
  private queued: SearchItems | null = null;

  get built(): boolean {
    return this.items !== null;
  }

  /** Does about `ms` milliseconds of the first build, queued for the latest items; whether it is done. */
  buildSlice(items: SearchItems, ms: number): boolean {
    if (this.queued !== items) {
      this.index.syncInSlices(items);
      this.queued = items;
    }
    if (!this.index.work(ms)) return false;
    this.items = items;
    return true;
  }

  /** Brings the index in step with the items (the store's snapshots never change, so the same items need nothing). */
  inStep(items: SearchItems): SearchItems {
    if (this.items !== items) this.index.sync(items);
    this.items = items;
    return items;
  }
}
