import { describe, expect, it } from "vitest";
import type { SyncItem } from "../../sync/item";
import type { ItemType } from "../../shared/records/enums";
import { syncItem } from "../../request/auth.testkit";
import { FakeItemService, testStore } from "../../sync/workspaceStore.testkit";
import { buildSearchEntries } from "./entries";
import { PaletteIndex } from "./paletteIndex";
import { parseSearchQuery } from "./query";
import { allowedEdits, createSearchIndex, type SearchIndex } from "./searchIndex";
import { sortTerms, withinDistance } from "./sortedTerms";
import { tokenizeUrl, urlFieldTerms } from "./tokenize";

describe("query parsing", () => {
  it.each([
    ["", { methods: [], collections: [], text: "" }],
    ["  users   list ", { methods: [], collections: [], text: "users list" }],
    ["method:post", { methods: ["POST"], collections: [], text: "" }],
    ["METHOD:Get users", { methods: ["GET"], collections: [], text: "users" }],
    ["users method:put method:patch", { methods: ["PUT", "PATCH"], collections: [], text: "users" }],
    ['in:"Billing API" invoices', { methods: [], collections: ["billing api"], text: "invoices" }],
    ['in:"Billing API', { methods: [], collections: ["billing api"], text: "" }],
    ['In:"  Spaced  " x', { methods: [], collections: ["spaced"], text: "x" }],
    ["in:Shop", { methods: [], collections: ["shop"], text: "" }],
    // Only at the start or after white space: inside a word it is text.
    ["login:method:post", { methods: [], collections: [], text: "login:method:post" }],
    // An empty value is dropped with its keyword.
    ["method: post", { methods: [], collections: [], text: "post" }],
    ['in:"" orders', { methods: [], collections: [], text: "orders" }],
  ])("%j", (input, expected) => {
    expect(parseSearchQuery(input)).toEqual(expected);
  });
});

describe("URL terms", () => {
  it.each([
    ["https://api.example.com/v1/users?id={{userId}}", ["api", "example", "com", "v1", "users", "id", "userid"]],
    ["HTTP://Host:8080/a-b#frag", ["host", "8080", "a", "b", "frag"]],
    ["svn+ssh://x.y/z", ["x", "y", "z"]],
    ["{{base}}/orders/:id", ["base", "orders", "id"]],
    ["  ", []],
  ])("tokenizeUrl %j", (url, tokens) => {
    expect(tokenizeUrl(url)).toEqual(tokens);
  });

  it.each([
    ["https://api.example.com/users", ["https://api.example.com/users", "api.example.com/users"]],
    ["  {{base}}/users ", ["{{base}}/users"]],
    ["", []],
  ])("urlFieldTerms %j", (url, terms) => {
    expect(urlFieldTerms(url)).toEqual(terms);
  });
});

let counter = 0;
function item(type: ItemType, parentId: string | null, payload: Record<string, unknown> | null, extra: Partial<SyncItem> = {}): SyncItem {
  counter += 1;
  return { ...syncItem(`0190b000-0000-7000-8000-${String(counter).padStart(12, "0")}`, type, parentId, payload), ...extra };
}

/** One workspace: two collections with folders and requests, and the items search must skip. */
function fixture() {
  const billing = item("collection", null, { name: "Billing API" });
  const billingOld = item("collection", null, { name: "Billing API Legacy" });
  const shop = item("collection", null, { name: "Shop" });
  const invoices = item("folder", billing.id, { name: "Invoices" });
  const drafts = item("folder", invoices.id, { name: "Drafts" });
  const gone = item("collection", null, { name: "Gone" }, { deleted: true });
  const goneFolder = item("folder", gone.id, { name: "Orphans" });
  const r = {
    listUsers: item("request", shop.id, { name: "List users", method: "GET", url: "https://api.shop.test/v1/users" }),
    createUser: item("request", shop.id, { name: "Create user", method: "POST", url: "https://api.shop.test/v1/users" }),
    createInvoice: item("request", invoices.id, { name: "Create invoice", method: "POST", url: "{{billing}}/invoices" }),
    draftInvoice: item("request", drafts.id, { name: "Éclair draft", method: "POST", url: "{{billing}}/invoices/drafts" }),
    legacy: item("request", billingOld.id, { name: "Old invoice", method: "POST", url: "{{legacy}}/invoice" }),
    orphan: item("request", goneFolder.id, { name: "Orphan users", method: "GET", url: "https://orphan.test/users" }),
    deleted: item("request", shop.id, { name: "Deleted users", method: "DELETE", url: "https://api.shop.test/users" }, { deleted: true }),
    unreadable: item("request", shop.id, null, { decodeError: "This item can’t be decrypted" }),
    status: item("request", shop.id, { name: "Status", method: "GET", url: "" }),
  };
  const all = [billing, billingOld, shop, invoices, drafts, gone, goneFolder, ...Object.values(r)];
  return { items: new Map(all.map((i) => [i.id, i])), billing, billingOld, shop, invoices, drafts, r };
}

describe("entries", () => {
  it("gives each reachable item its collection and folder path, and skips the rest", () => {
    const f = fixture();
    const entries = new Map(buildSearchEntries(f.items).map((e) => [e.id, e]));
    expect(entries.get(f.r.draftInvoice.id)).toEqual({
      id: f.r.draftInvoice.id,
      kind: "request",
      name: "Éclair draft",
      method: "POST",
      url: "{{billing}}/invoices/drafts",
      urlTokens: "billing invoices drafts",
      collectionName: "Billing API",
      folderPath: "Invoices / Drafts",
    });
    expect(entries.get(f.billing.id)).toMatchObject({ kind: "collection", collectionName: "Billing API", folderPath: "", method: "", url: "" });
    expect(entries.get(f.invoices.id)).toMatchObject({ kind: "folder", collectionName: "Billing API", folderPath: "" });
    for (const skipped of [f.r.orphan, f.r.deleted, f.r.unreadable]) expect(entries.has(skipped.id)).toBe(false);
  });

  it("gives no entry to items in a cycle of parents", () => {
    const a = item("folder", null, { name: "A" });
    const b = item("folder", a.id, { name: "B" });
    const r = item("request", b.id, { name: "Looped" });
    const looped = new Map([a, { ...b }, r].map((i) => [i.id, i]));
    looped.set(a.id, { ...a, parentId: b.id });
    expect(buildSearchEntries(looped)).toEqual([]);
  });
});

describe("searching one workspace", () => {
  const f = fixture();
  const index = createSearchIndex();
  index.sync(f.items);
  const names = (query: string) => index.search(query).map((h) => h.name);

  it.each([
    // Filters alone: every passing entry, by name in locale order.
    ["method:post", ["Create invoice", "Create user", "Éclair draft", "Old invoice"]],
    ["method:post users", ["Create user"]],
    ['in:"billing api" invoice', ["Create invoice", "Drafts", "Invoices", "Old invoice", "Éclair draft"]],
    ['in:"billing api" method:post', ["Create invoice", "Éclair draft", "Old invoice"]],
    ["in:shop method:get", ["List users", "Status"]],
    // Prefix and fuzzy words; every term required.
    ["use", ["List users", "Create user"]],
    ["usrs", ["List users", "Create user"]],
    ["create invoice", ["Create invoice"]],
    ["drafts eclair", ["Éclair draft"]],
    // The beginning of a stored URL, with or without its scheme.
    ["https://api.sh", ["List users", "Create user"]],
    ["api.shop.test/v1/us", ["List users", "Create user"]],
    // The URL's beginning, or its words in the other fields (the folder Drafts in Billing API / Invoices).
    ["{{billing}}/invoices/d", ["Drafts", "Éclair draft"]],
    ["{{legacy}}/inv", ["Old invoice"]],
    // Nothing: no word in the term, a deleted parent, filters that match nothing.
    ["/", []],
    ["orphan", []],
    ["method:trace", []],
    ["", []],
  ])("%j", (query, expected) => {
    expect(names(query).sort()).toEqual([...expected].sort());
  });

  it("orders filter-only results by name, ignoring case and accents", () => {
    expect(names("method:post")).toEqual(["Create invoice", "Create user", "Éclair draft", "Old invoice"]);
  });

  it("ranks a name match above a match in the collection name", () => {
    expect(names("invoice")[0]).toMatch(/invoice/i);
    const hits = index.search("shop");
    expect(hits[0]!.name).toBe("Shop");
    expect(hits[0]).toMatchObject({ kind: "collection", queryTerms: ["shop"] });
    expect(hits[0]!.match.name).toEqual(["shop"]);
  });

  it("stops at the limit", () => {
    expect(index.search("method:post", 2)).toHaveLength(2);
    expect(index.search("users", 1)).toHaveLength(1);
  });
});

describe("keeping the index in step with the workspace store", () => {
  it("finds created items, renamed and moved ones by their new names and places, and loses deleted ones", async () => {
    const service = new FakeItemService();
    const store = testStore(service);
    await store.load();
    const index = createSearchIndex();
    const sync = () => index.sync(store.getSnapshot().items);
    const find = (query: string) => index.search(query).map((h) => [h.name, h.collectionName, h.folderPath]);

    const shop = store.createCollection("Shop");
    const admin = store.createCollection("Admin");
    const folder = store.createFolder(shop.id, "Carts")!;
    const request = store.createRequest(folder.id, { name: "Checkout", method: "POST", url: "https://shop.test/checkout" });
    sync();
    expect(index.size).toBe(4);
    expect(find("checkout")).toEqual([["Checkout", "Shop", "Carts"]]);

    store.rename(request.id, "Pay now");
    sync();
    expect(find("checkout")).toEqual([["Pay now", "Shop", "Carts"]]); // still by its URL
    expect(find("pay")).toEqual([["Pay now", "Shop", "Carts"]]);

    store.rename(folder.id, "Baskets");
    sync();
    expect(find("pay")).toEqual([["Pay now", "Shop", "Baskets"]]);
    expect(find("carts")).toEqual([]);

    expect(store.move(folder.id, admin.id)).toBeNull();
    sync();
    expect(find("in:admin pay")).toEqual([["Pay now", "Admin", "Baskets"]]);
    expect(find("in:shop pay")).toEqual([]);

    store.remove(folder.id);
    sync();
    expect(find("pay")).toEqual([]);
    expect(find("baskets")).toEqual([]);
    expect(index.size).toBe(2);
  });
});

describe("sorted term lookups", () => {
  const TERMS = ["", "a", "ab", "abc", "abd", "b", "ba", "kubernetes", "kubernets", "user", "users", "usr", "é", "x".repeat(20), "https://api.example.com/v1/users", "https://api.example.com/v1/user", "https://api.example.com/v2"];
  const sorted = [...TERMS].filter(Boolean).sort();

  function distance(a: string, b: string): number {
    let row = Array.from({ length: b.length + 1 }, (_, i) => i);
    for (let i = 1; i <= a.length; i++) {
      const next = [i];
      for (let j = 1; j <= b.length; j++) next[j] = Math.min(row[j]! + 1, next[j - 1]! + 1, row[j - 1]! + (a[i - 1] === b[j - 1] ? 0 : 1));
      row = next;
    }
    return row[b.length]!;
  }

  it("sorts like code-unit order, each id with its term", () => {
    const terms = [...TERMS].reverse();
    const ids = Int32Array.from(terms, (_, i) => i);
    const original = [...terms];
    sortTerms(terms, ids);
    expect(terms).toEqual([...TERMS].sort());
    ids.forEach((id, at) => expect(original[id]).toBe(terms[at]));
  });

  it.each([
    ["user", 1],
    ["usrs", 1],
    ["kubrnetes", 2],
    ["ab", 0],
    ["ab", 1],
    ["b", 1],
    ["zzz", 2],
    ["https://api.example.com/v1/usr", 2],
  ])("finds exactly the terms within %j's %i edits", (word, edits) => {
    const found: string[] = [];
    withinDistance(sorted, word, edits, (i, d) => {
      expect(d).toBe(distance(word, sorted[i]!));
      found.push(sorted[i]!);
    });
    expect(found).toEqual(sorted.filter((term) => distance(word, term) <= edits));
  });

  it.each([
    ["a", 0],
    ["ab", 0],
    ["abc", 1],
    ["abcdefg", 1],
    ["abcdefgh", 2],
    ["abcdefghijklm", 3],
    ["x".repeat(40), 6],
  ])("a query word of %j may be off by %i edits", (word, edits) => {
    expect(allowedEdits(word)).toBe(edits);
  });
});

describe("matching and ranking", () => {
  const shop = item("collection", null, { name: "Shop" });
  const folder = item("folder", shop.id, { name: "Clusters" });
  const r = {
    user: item("request", folder.id, { name: "user", method: "GET", url: "{{base}}/people" }),
    users: item("request", folder.id, { name: "users", method: "GET", url: "{{base}}/people" }),
    usr: item("request", folder.id, { name: "usr", method: "GET", url: "{{base}}/people" }),
    beta: item("request", folder.id, { name: "Beta kubernetes", method: "GET", url: "https://k8s.test/api" }),
    alpha: item("request", folder.id, { name: "alpha kubernetes", method: "GET", url: "https://k8s.test/api" }),
  };
  const index = createSearchIndex();
  index.sync(new Map([shop, folder, ...Object.values(r)].map((i) => [i.id, i])));
  const names = (query: string) => index.search(query).map((h) => h.name);

  it.each([
    // Within the edits the word's length allows, and not beyond.
    ["kubernets", ["alpha kubernetes", "Beta kubernetes"]],
    ["kbernets", ["alpha kubernetes", "Beta kubernetes"]],
    ["kbrnts", []],
    ["xs", []],
    // The URL by its beginning only, in any case, never by a near miss.
    ["HTTPS://K8S.T", ["alpha kubernetes", "Beta kubernetes"]],
    ["https://k9s.test", []],
    ["k8s.test/a", ["alpha kubernetes", "Beta kubernetes"]],
  ])("%j", (query, expected) => {
    expect(names(query)).toEqual(expected);
  });

  it("ranks a whole word above a longer word it begins, and that above a near miss", () => {
    expect(names("user")).toEqual(["user", "users", "usr"]);
  });

  it("orders equal scores by name, ignoring case", () => {
    const hits = index.search("kubernetes");
    expect(hits.map((h) => h.name)).toEqual(["alpha kubernetes", "Beta kubernetes"]);
    expect(hits[0]!.score).toBe(hits[1]!.score);
  });

  it("splits a folder path by words even when a URL's words read the same", () => {
    // The URL's words stay whole ("web_hooks"); the folder's name is two words.
    const api = item("collection", null, { name: "Api" });
    const byUrl = item("request", api.id, { name: "Hooks list", method: "GET", url: "web_hooks" });
    const hooks = item("folder", api.id, { name: "web_hooks" });
    const inside = item("request", hooks.id, { name: "Ping", method: "GET", url: "" });
    const shared = createSearchIndex();
    shared.sync(new Map([api, byUrl, hooks, inside].map((i) => [i.id, i])));
    expect(shared.search("hooks").map((h) => h.name)).toEqual(["Hooks list", "web_hooks", "Ping"]);
  });

  it("reports per field the indexed terms each query term matched", () => {
    const [hit] = index.search("clust k8s.test/");
    expect(hit!.name).toBe("alpha kubernetes");
    // The second term begins the URL without its scheme, and its words are in the URL's words.
    expect(hit!.match).toEqual({ folderPath: ["clusters"], url: ["k8s.test/api"], urlTokens: ["k8s", "test"] });
    expect(hit!.queryTerms.sort()).toEqual(["clusters", "k8s", "k8s.test/api", "test"]);
  });
});

describe("an index through many changes", () => {
  it("stays right when most entries go and the rest are renamed", () => {
    const shop = item("collection", null, { name: "Shop" });
    const requests = Array.from({ length: 3000 }, (_, n) => item("request", shop.id, { name: `Order ${n}`, method: n % 2 ? "POST" : "GET", url: `https://shop.test/orders/${n}` }));
    const items = new Map([shop, ...requests].map((i) => [i.id, i]));
    const index = createSearchIndex();
    index.sync(items);
    const find = (query: string) => index.search(query).map((h) => h.name);
    expect(find("https://shop.test/orders/2999")).toEqual(["Order 2999"]);

    for (const request of requests.slice(0, 2500)) items.delete(request.id);
    const renamed = requests[2999]!;
    items.set(renamed.id, { ...renamed, payload: { ...renamed.payload!, name: "Refund 2999" } as SyncItem["payload"] });
    index.sync(items);
    expect(index.size).toBe(501);
    expect(find("https://shop.test/orders/2999")).toEqual(["Refund 2999"]);
    expect(find("refund")).toEqual(["Refund 2999"]);
    expect(find("https://shop.test/orders/10")).toEqual([]);
    expect(find("https://shop.test/orders/250").sort()).toEqual(Array.from({ length: 10 }, (_, n) => `Order 250${n}`));
    expect(index.search("method:post", 3).map((h) => h.name)).toEqual(["Order 2501", "Order 2503", "Order 2505"]);
  });
});

describe("building a slice at a time", () => {
  const shop = item("collection", null, { name: "Shop" });
  const requests = Array.from({ length: 2000 }, (_, n) => item("request", shop.id, { name: `Order ${n}`, method: "GET", url: `https://shop.test/orders/${n}` }));
  const items = new Map([shop, ...requests].map((i) => [i.id, i]));
  const renamed = new Map(items).set(requests[7]!.id, { ...requests[7]!, payload: { ...requests[7]!.payload!, name: "Refund 7" } as SyncItem["payload"] });
  const QUERIES = ["order 1999", "refund", "https://shop.test/orders/7", "method:get"];
  const answers = (index: SearchIndex) => QUERIES.map((query) => index.search(query));
  const whole = createSearchIndex();
  whole.sync(items);
  whole.sync(renamed);

  it("takes slices until done, and answers as an index built at once", () => {
    const sliced = createSearchIndex();
    sliced.syncInSlices(items);
    sliced.syncInSlices(renamed);
    let slices = 1;
    while (!sliced.work(0)) slices += 1;
    expect(slices).toBeGreaterThan(4);
    expect(answers(sliced)).toEqual(answers(whole));
  });

  it("goes on with the palette's first build when the items change meanwhile, and ends in step with the last", () => {
    const palette = new PaletteIndex();
    expect(palette.buildSlice(items, 0)).toBe(false);
    while (!palette.buildSlice(renamed, 0));
    expect(palette.built).toBe(true);
    expect(answers(palette.index)).toEqual(answers(whole));
  });

  it.each([
    ["a search", (index: SearchIndex) => answers(index)],
    ["a sync", (index: SearchIndex) => index.sync(renamed)],
    ["the size", (index: SearchIndex) => index.size],
  ])("finishes the queued work before %s", (_, ask) => {
    const sliced = createSearchIndex();
    sliced.syncInSlices(items);
    sliced.syncInSlices(renamed);
    expect(sliced.work(0)).toBe(false);
    ask(sliced);
    expect(sliced.work(0)).toBe(true);
    expect(sliced.size).toBe(2001);
    expect(answers(sliced)).toEqual(answers(whole));
  });
});
