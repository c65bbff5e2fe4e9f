// The service's last copy of each item, as the sync engine keeps it to build an edit's base
// version and to go back to when an edit is rejected or loses a conflict. Most items are their
// own confirmed copy: for those only the object is marked, and a copy is held apart only while the
// current item is another (an edit is pending, or the item went away on this device).

export class ConfirmedCopies<T extends { readonly id: string }> {
  /** The confirmed copy of each item whose current item is not that copy. */
  private readonly apart = new Map<string, T>();
  /** The objects that are their item's confirmed copy. */
  private readonly own = new WeakSet<T>();

  constructor(private readonly current: (id: string) => T | undefined) {}

  get(id: string): T | undefined {
    const apart = this.apart.get(id);
    if (apart) return apart;
    const current = this.current(id);
    return current && this.own.has(current) ? current : undefined;
  }

  set(item: T): void {
    const previous = this.get(item.id);
    if (previous && previous !== item) this.own.delete(previous);
    this.own.add(item);
    if (this.current(item.id) === item) this.apart.delete(item.id);
    else this.apart.set(item.id, item);
  }

  delete(id: string): void {
    const previous = this.get(id);
    if (previous) this.own.delete(previous);
    this.apart.delete(id);
  }

  /** Told before the item's current object `previous` gives way to `next` (undefined: none). */
  replacing(id: string, previous: T | undefined, next: T | undefined): void {
    if (previous === next) return;
    if (previous && this.own.has(previous) && !this.apart.has(id)) this.apart.set(id, previous);
    if (next && this.apart.get(id) === next) this.apart.delete(id);
  }
}
