// The search palette's index over a workspace of 100,000 items (100 collections, 5,000 folders,
// 94,900 requests with names and URLs made of common API words): the time to build the index
// from nothing, to bring it up to date after one rename, and to answer each keystroke of a
// typed query, from its first letter to the whole query.
// Goal: build under 1 s, every keystroke under 16 ms.
//
// The index keeps the matches of the last query's terms for the next keystroke, so a repeated
// query would only measure that reuse. Each keystroke is therefore answered as if typed at once:
// a query for a word found nowhere ("qqqq", measured on its own too) runs after it and clears
// what was kept. "typing the query" answers every keystroke in turn, as typing does.
//
// Run: bench/ui/run.sh "" search   (make bench runs every bench/ui benchmark)
import "../../ui/src/shared/zodConfig";
import { bench, describe } from "vitest";
import { syncItem } from "../../ui/src/request/auth.testkit";
import type { ItemType } from "../../ui/src/shared/records/enums";
import type { SyncItem } from "../../ui/src/sync/item";
import { createSearchIndex } from "../../ui/src/workspace/search";

const COLLECTIONS = 100;
const FOLDERS_PER_COLLECTION = 50;
const ITEMS = 100_000;
const NOUNS = ["user", "order", "invoice", "payment", "account", "product", "cart", "session", "token", "report", "customer", "shipment", "refund", "subscription", "webhook", "team", "project", "file", "comment", "event"];
const VERBS = ["List", "Get", "Create", "Update", "Delete", "Search", "Export", "Archive", "Restore", "Sync"];
const METHODS = ["GET", "GET", "POST", "PUT", "PATCH", "DELETE"];

let n = 0;
const id = () => `0190d8a4-0000-7000-8000-${(n++).toString(16).padStart(12, "0")}`;

const item = (type: ItemType, parentId: string | null, payload: Record<string, unknown>): SyncItem => syncItem(id(), type, parentId, payload);

function workspace(): Map<string, SyncItem> {
  const items = new Map<string, SyncItem>();
  const add = (made: SyncItem) => (items.set(made.id, made), made.id);
  const folders: string[] = [];
  for (let c = 0; c < COLLECTIONS; c++) {
    const collection = add(item("collection", null, { name: `${NOUNS[c % NOUNS.length]} service ${c}` }));
    for (let f = 0; f < FOLDERS_PER_COLLECTION; f++) folders.push(add(item("folder", collection, { name: `${NOUNS[(c + f) % NOUNS.length]}s ${f}` })));
  }
  for (let r = 0; items.size < ITEMS; r++) {
    const noun = NOUNS[(r * 7) % NOUNS.length]!;
    add(
      item("request", folders[r % folders.length]!, {
        name: `${VERBS[r % VERBS.length]} ${noun} ${r}`,
        method: METHODS[r % METHODS.length],
        url: `https://api${r % 13}.example.com/v${(r % 3) + 1}/${noun}s/{{${noun}Id}}/items?page=${r % 50}`,
      }),
    );
  }
  return items;
}

const items = workspace();
const built = createSearchIndex();
built.sync(items);
const someRequest = [...items.values()].at(-1)!;

const TYPED = "create user in:user";
const keystrokes = [...TYPED].map((_, i) => TYPED.slice(0, i + 1));

describe(`search index over ${ITEMS.toLocaleString("en")} items`, () => {
  bench("build from nothing", () => void createSearchIndex().sync(items), { iterations: 5, warmupIterations: 1 });

  let renamed = false;
  bench(
    "bring up to date after one rename",
    () => {
      renamed = !renamed;
      const next = new Map(items);
      next.set(someRequest.id, { ...someRequest, payload: { ...someRequest.payload!, name: renamed ? "Renamed request" : "Original" } as SyncItem["payload"] });
      built.sync(next);
    },
    { iterations: 10, warmupIterations: 2 },
  );
});

const CLEAR = "qqqq";
const atOnce = (query: string) => () => {
  built.search(query);
  built.search(CLEAR);
};

describe(`each keystroke of "${TYPED}"`, () => {
  for (const typed of keystrokes) bench(JSON.stringify(typed), atOnce(typed), { iterations: 20, warmupIterations: 3 });
  bench('"method:post" (filters alone)', atOnce("method:post"), { iterations: 20, warmupIterations: 3 });
  bench('"https://api3.example.com/v2/or" (URL beginning)', atOnce("https://api3.example.com/v2/or"), { iterations: 20, warmupIterations: 3 });
  bench(`${JSON.stringify(CLEAR)} (a word found nowhere)`, () => void built.search(CLEAR), { iterations: 20, warmupIterations: 3 });
  bench(
    `typing the query: all ${keystrokes.length} keystrokes in turn`,
    () => {
      for (const typed of keystrokes) built.search(typed);
      built.search(CLEAR);
    },
    { iterations: 10, warmupIterations: 2 },
  );
});
