import { describe, expect, it } from "vitest";
import { SnapshotItems } from "./snapshotItems";

type Step = ["set", string, number] | ["delete", string] | ["view"];

/** Runs the steps, taking a view and a plain copy of the items at each "view". */
function run(steps: readonly Step[]) {
  const items = new SnapshotItems<number>();
  const reference = new Map<string, number>();
  const taken: { view: ReadonlyMap<string, number>; copy: Map<string, number> }[] = [];
  for (const step of steps) {
    if (step[0] === "set") {
      items.set(step[1], step[2]);
      reference.set(step[1], step[2]);
    } else if (step[0] === "delete") {
      items.delete(step[1]);
      reference.delete(step[1]);
    } else {
      taken.push({ view: items.view(), copy: new Map(reference) });
    }
  }
  return taken;
}

const read = (view: ReadonlyMap<string, number>, keys: readonly string[]) => ({
  size: view.size,
  got: keys.map((key) => [key, view.has(key), view.get(key)]),
  sorted: [...view.entries()].sort(([a], [b]) => (a < b ? -1 : 1)),
});

// A seeded sequence of writes over a few keys, with views between them.
function mixedSteps(count: number): Step[] {
  let seed = 7;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31);
  const steps: Step[] = [];
  for (let i = 0; i < count; i++) {
    const key = `k${next() % 6}`;
    const roll = next() % 10;
    steps.push(roll < 6 ? ["set", key, i] : roll < 8 ? ["delete", key] : ["view"]);
  }
  return steps;
}

describe("SnapshotItems", () => {
  const keys = ["a", "b", "c", "k0", "k1", "k2", "k3", "k4", "k5", "missing"];
  it.each<[string, Step[], "oldest first" | "newest first"]>([
    ["writes after a view", [["set", "a", 1], ["view"], ["set", "a", 2], ["set", "b", 3], ["delete", "a"], ["view"]], "oldest first"],
    ["a key deleted and set again", [["set", "a", 1], ["set", "b", 2], ["view"], ["delete", "a"], ["view"], ["set", "a", 3], ["view"]], "newest first"],
    ["views with no write between them", [["set", "a", 1], ["view"], ["view"], ["set", "c", 2], ["view"], ["view"]], "oldest first"],
    ["a long mixed run, read from the oldest", mixedSteps(400), "oldest first"],
    ["a long mixed run, read from the newest", mixedSteps(400), "newest first"],
  ])("%s: every view keeps what the items were when it was taken (%s)", (_name, steps, order) => {
    const taken = run(steps);
    // Reading a view copies its content for iteration, which must not change what the others read.
    const inOrder = order === "oldest first" ? taken : [...taken].reverse();
    for (const { view, copy } of inOrder) expect(read(view, keys)).toEqual(read(copy, keys));
    for (const { view, copy } of taken) expect(read(view, keys)).toEqual(read(copy, keys));
  });

  it("gives the same view until the next write, then a new one", () => {
    const items = new SnapshotItems<number>();
    items.set("a", 1);
    const first = items.view();
    expect(items.view()).toBe(first);
    items.delete("missing");
    expect(items.view()).toBe(first);
    items.set("a", 2);
    expect(items.view()).not.toBe(first);
  });

  it("iterates in the order the keys were first written, as a map does", () => {
    const items = new SnapshotItems<number>();
    for (const key of ["z", "a", "m"]) items.set(key, 0);
    items.set("z", 1);
    expect([...items.view().keys()]).toEqual(["z", "a", "m"]);
  });
});
