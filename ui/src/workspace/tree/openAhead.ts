import "../../platform/idleCallback";
import type { SyncItem } from "../../sync/item";
import type { TreeRowModel } from "./treeModel";

/**
 * The items whose rows are likely drawn next, most likely first: the children of the closed
 * collections and folders in view, in the order shown, then the rows within a screen above and
 * below the view.
 */
export function likelyNext(rows: readonly TreeRowModel[], first: number, last: number): SyncItem[] {
  const items: SyncItem[] = [];
  for (let i = first; i < last && i < rows.length; i++) {
    const row = rows[i]!;
    if (!row.expanded) for (const child of row.node.children) items.push(child.item);
  }
  const screen = last - first;
  const near = (from: number, to: number) => {
    for (let i = Math.max(0, from); i < Math.min(rows.length, to); i++) items.push(rows[i]!.node.item);
  };
  near(last, last + screen);
  near(first - screen, first);
  return items;
}

/**
 * Opens the payloads of items before their rows need them, in the time the web view is idle
 * between frames: a row drawn then reads a payload already open. Each call replaces the items
 * still waiting.
 */
export class AheadOpener {
  private items: readonly SyncItem[] = [];
  private next = 0;
  private waiting = false;
  private stopped = false;

  open(items: readonly SyncItem[]): void {
    this.items = items;
    this.next = 0;
    this.schedule();
  }

  stop(): void {
    this.stopped = true;
    this.items = [];
  }

  private schedule(): void {
    if (this.waiting || this.stopped || this.next >= this.items.length) return;
    this.waiting = true;
    requestIdleCallback((deadline) => this.run(deadline), { timeout: 200 });
  }

  private run(deadline: IdleDeadline): void {
    this.waiting = false;
    // Reading a payload opens it once; an open one is a plain field.
    while (this.next < this.items.length && deadline.timeRemaining() > 0) void this.items[this.next++]!.payload;
    this.schedule();
  }
}
