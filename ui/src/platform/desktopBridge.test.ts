import type { HttpRequestSpec } from "../shared/http";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CLOSING_WAIT_MS, whenClosing } from "./beforeClose";
import { createDesktopBridge, resetStartLinksForTests } from "./desktopBridge";
import type { IpcTransport } from "./ipc";
import type { LocalStoreFactory, SqlConnection } from "./bridgeTypes";

type B = ReturnType<typeof createDesktopBridge>;
type Answer = unknown | ((args: Record<string, unknown>) => unknown);

/** A host stand-in: records every call and answers from a table (a thrown value rejects). */
class FakeHost implements IpcTransport {
  calls: { command: string; args: Record<string, unknown> }[] = [];
  answers = new Map<string, Answer>();
  handlers = new Map<string, Set<(payload: unknown) => void>>();

  async invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    this.calls.push({ command, args });
    await Promise.resolve();
    if (!this.answers.has(command)) throw `Command ${command} not found`;
    const answer = this.answers.get(command);
    return (typeof answer === "function" ? await answer(args) : answer) as T;
  }

  async listen(event: string, handler: (payload: unknown) => void) {
    this.calls.push({ command: "event.listen", args: { event } });
    const set = this.handlers.get(event) ?? new Set();
    set.add(handler);
    this.handlers.set(event, set);
    return async () => {
      this.calls.push({ command: "event.unlisten", args: { event } });
      set.delete(handler);
    };
  }

  emit(event: string, payload: unknown) {
    for (const handler of this.handlers.get(event) ?? []) handler(payload);
  }

  commands() {
    return this.calls.map((c) => c.command);
  }
}

let host: FakeHost;
beforeEach(() => {
  host = new FakeHost();
  resetStartLinksForTests();
});

const SPEC: HttpRequestSpec = {
  requestId: "r1",
  method: "GET",
  url: "http://127.0.0.1:1/",
  headers: [],
  body: { kind: "none" },
  timeoutMs: 30000,
  followRedirects: true,
  maxRedirects: 10,
  verifySsl: true,
};

describe("commands travel under their exact names and arguments", () => {
  it.each([
    ["http.send", (b: B) => b.http.send(SPEC), "http_send", { spec: SPEC }],
    ["http.cancel", (b: B) => b.http.cancel("r1"), "http_cancel", { requestId: "r1" }],
    ["secureStore.get", (b: B) => b.secureStore.get("k"), "secure_store_get", { key: "k" }],
    ["secureStore.set", (b: B) => b.secureStore.set("k", "v"), "secure_store_set", { key: "k", value: "v" }],
    ["secureStore.delete", (b: B) => b.secureStore.delete("k"), "secure_store_delete", { key: "k" }],
    ["app.info", (b: B) => b.app.info(), "app_info", {}],
    ["files.saveText", (b: B) => b.files.saveText("a.txt", "hi"), "save_text_file", { defaultName: "a.txt", contents: "hi" }],
    ["files.saveText of a secret", (b: B) => b.files.saveText("k.txt", "hi", { secret: true }), "save_text_file", { defaultName: "k.txt", contents: "hi", secret: true }],
    ["files.saveBytes", (b: B) => b.files.saveBytes("a.bin", "AAE="), "save_bytes_file", { defaultName: "a.bin", base64: "AAE=" }],
    ["files.pickFile", (b: B) => b.files.pickFile(), "pick_file", {}],
    ["files.exists", (b: B) => b.files.exists(["/a", "/b"]), "files_exist", { paths: ["/a", "/b"] }],
    ["browser.open", (b: B) => b.browser.open("https://example.com/"), "opener.open_url", { url: "https://example.com/" }],
  ])("%s", async (_member, call, command, args) => {
    host.answers.set(command, command === "http_send" ? { ok: false, error: { kind: "dns", message: "no such host" } } : null);
    await call(createDesktopBridge({ transport: host }));
    expect(host.calls).toEqual([{ command, args }]);
  });

  it("gives a response's body as bytes, from Base64 in the JSON or from the bytes behind it", async () => {
    const wire = { status: 200, statusText: "OK", httpVersion: "HTTP/1.1", headers: [], bodyBase64: "", bodySize: 3, headersSize: 0, timings: { totalMs: 1 }, finalUrl: "" };
    host.answers.set("http_send", { ok: true, response: { ...wire, bodyBase64: "AP8K" } });
    const { bodyBase64: _, ...rest } = wire;
    const expected = { ok: true, response: { ...rest, body: [Uint8Array.from([0, 255, 10])] } };
    expect(await createDesktopBridge({ transport: host }).http.send(SPEC)).toEqual(expected);

    const withBytes: IpcTransport = {
      invoke: (command, args) => host.invoke(command, args),
      listen: (event, handler) => host.listen(event, handler),
      invokeWithBytes: async <T>(command: string, args: Record<string, unknown>, sizeOf: (value: T) => number, rest?: (offset: number) => unknown) => {
        host.calls.push({ command, args }, { command: "rest", args: { from: rest?.(2) } });
        const value = { ok: true, response: wire } as T;
        return { value, parts: [Uint8Array.from([0, 255, 10]).subarray(0, sizeOf(value))] };
      },
    };
    host.calls = [];
    expect(await createDesktopBridge({ transport: withBytes }).http.send(SPEC)).toEqual(expected);
    expect(host.calls).toEqual([
      { command: "http_send", args: { spec: SPEC, bodyAs: "bytes" } },
      { command: "rest", args: { from: ["http_body", { requestId: "r1", offset: 2 }] } },
    ]);
  });

  it("answers the host's values as they are", async () => {
    const bridge = createDesktopBridge({ transport: host });
    host.answers.set("pick_file", null);
    host.answers.set("save_text_file", false);
    host.answers.set("files_exist", [true, false]);
    expect(await bridge.files.pickFile()).toBeNull();
    expect(await bridge.files.saveText("a", "b")).toBe(false);
    expect(await bridge.files.exists(["/x", "/y"])).toEqual([true, false]);
  });

  it("passes host failures on unchanged", async () => {
    host.answers.set("save_text_file", () => {
      throw "Permission denied (os error 13)";
    });
    const bridge = createDesktopBridge({ transport: host });
    await expect(bridge.files.saveText("a.txt", "x")).rejects.toBe("Permission denied (os error 13)");
    await expect(bridge.app.info()).rejects.toBe("Command app_info not found");
  });

});

describe("update check and install", () => {
  const info = (updatesEnabled: boolean) => ({ version: "0.11.4", platform: "linux", deviceName: "box", updatesEnabled });

  it("asks no updater when updates are disabled", async () => {
    host.answers.set("app_info", info(false));
    expect(await createDesktopBridge({ transport: host }).updater.check()).toBeNull();
    expect(host.commands()).toEqual(["app_info"]);
  });

  it("answers null when the updater offers nothing", async () => {
    host.answers.set("app_info", info(true));
    host.answers.set("updater.check", null);
    expect(await createDesktopBridge({ transport: host }).updater.check()).toBeNull();
    expect(host.commands()).toEqual(["app_info", "updater.check"]);
  });

  it.each([
    [{ version: "0.12.0", body: "Fixes" }, "Fixes"],
    [{ version: "0.12.0", body: null }, ""],
    [{ version: "0.12.0" }, ""],
  ])("offers %j with notes %j", async (offer, notes) => {
    host.answers.set("app_info", info(true));
    host.answers.set("updater.check", offer);
    const update = await createDesktopBridge({ transport: host }).updater.check();
    expect(update).toMatchObject({ version: "0.12.0", notes });
  });

  async function offeredUpdate() {
    host.answers.set("app_info", info(true));
    host.answers.set("updater.check", { version: "0.12.0", body: "" });
    const update = await createDesktopBridge({ transport: host }).updater.check();
    return update!;
  }

  it.each([
    ["with a content length", 300, [[0, 300], [100, 300], [300, 300], [300, 300]]],
    ["without a content length", null, [[0, null], [100, null], [300, null], [300, null]]],
  ])("reports progress %s, then restarts", async (_label, length, expected) => {
    const update = await offeredUpdate();
    host.answers.set("process.restart", null);
    host.answers.set("updater.download_and_install", ({ channel }: Record<string, unknown>) => {
      const name = channel as string;
      host.emit(name, { event: "started", data: { contentLength: length } });
      host.emit(name, { event: "progress", data: { chunkLength: 100 } });
      host.emit(name, { event: "progress", data: { chunkLength: 200 } });
      host.emit(name, { event: "finished" });
      return null;
    });
    const seen: [number, number | null][] = [];
    await update.install((downloaded, total) => seen.push([downloaded, total]));
    expect(seen).toEqual(expected);
    expect(host.commands().slice(2)).toEqual([
      "event.listen",
      "updater.download_and_install",
      "event.unlisten",
      "process.restart",
    ]);
    const listenedOn = host.calls.find((c) => c.command === "event.listen")!.args.event;
    expect(host.calls.find((c) => c.command === "updater.download_and_install")!.args).toEqual({ channel: listenedOn });
  });

  describe("the restart after an install", () => {
    beforeEach(() => {
      vi.stubGlobal("window", globalThis);
      host.answers.set("process.restart", null);
      host.answers.set("updater.download_and_install", null);
    });
    afterEach(() => {
      vi.useRealTimers();
      vi.unstubAllGlobals();
    });

    it("comes once the page's closing work is done, as when the window closes", async () => {
      const update = await offeredUpdate();
      let finish: () => void = () => undefined;
      const flushed: string[] = [];
      const forget = whenClosing(() => new Promise<void>((resolve) => (finish = () => (flushed.push(host.commands().at(-1)!), resolve()))));
      try {
        const installing = update.install();
        await vi.waitFor(() => expect(host.commands()).toContain("event.unlisten"));
        expect(host.commands()).not.toContain("process.restart");
        finish();
        await installing;
        expect(flushed).toEqual(["event.unlisten"]);
        expect(host.commands().at(-1)).toBe("process.restart");
      } finally {
        forget();
      }
    });

    it("does not wait for closing work that never ends longer than a closing window would", async () => {
      const update = await offeredUpdate();
      const forget = whenClosing(() => new Promise(() => undefined));
      vi.useFakeTimers();
      try {
        const installing = update.install();
        await vi.advanceTimersByTimeAsync(CLOSING_WAIT_MS - 1);
        expect(host.commands()).not.toContain("process.restart");
        await vi.advanceTimersByTimeAsync(1);
        await installing;
        expect(host.commands().at(-1)).toBe("process.restart");
      } finally {
        forget();
      }
    });
  });

  it("does not restart after a failed install", async () => {
    const update = await offeredUpdate();
    host.answers.set("updater.download_and_install", () => {
      throw "signature mismatch";
    });
    await expect(update.install()).rejects.toBe("signature mismatch");
    expect(host.commands()).not.toContain("process.restart");
  });
});

describe("local store", () => {
  const key = new Uint8Array(32).fill(7);
  function factory(readKey: () => Promise<Uint8Array> = async () => key) {
    const made: { connection: SqlConnection; key: Uint8Array; userId: string }[] = [];
    const stores: LocalStoreFactory<{ userId: string; connection: SqlConnection }> = {
      readKey: (_secure, _userId) => readKey(),
      create: (connection, k, userId) => {
        made.push({ connection, key: k, userId });
        return { userId, connection };
      },
    };
    return { stores, made };
  }

  it("shares one pending open per user and one database load between users", async () => {
    host.answers.set("sql.load", "db-1");
    const { stores, made } = factory();
    const bridge = createDesktopBridge({ transport: host, localStores: stores });
    const [a, b, c] = await Promise.all([
      bridge.localStore.open("u1"),
      bridge.localStore.open("u1"),
      bridge.localStore.open("u2"),
    ]);
    expect(a).toBe(b);
    expect(c).not.toBe(a);
    expect(made.map((m) => m.userId)).toEqual(["u1", "u2"]);
    expect(made[0]!.key).toBe(key);
    expect(host.calls.filter((c) => c.command === "sql.load")).toEqual([
      { command: "sql.load", args: { db: "sqlite:velloran.db" } },
    ]);
  });

  it("reads the key while the database loads", async () => {
    let finishLoad!: (id: string) => void;
    host.answers.set("sql.load", () => new Promise((resolve) => (finishLoad = resolve)));
    let keyAsked = false;
    const { stores } = factory(async () => {
      keyAsked = true;
      return key;
    });
    const open = createDesktopBridge({ transport: host, localStores: stores }).localStore.open("u1");
    await new Promise((r) => setTimeout(r, 0));
    expect(keyAsked).toBe(true);
    finishLoad("db-1");
    await open;
  });

  it("loads again after a failed load, for the same user too", async () => {
    let loads = 0;
    host.answers.set("sql.load", () => {
      loads += 1;
      if (loads === 1) throw "unable to open database file";
      return "db-1";
    });
    const { stores } = factory();
    const bridge = createDesktopBridge({ transport: host, localStores: stores });
    await expect(bridge.localStore.open("u1")).rejects.toBe("unable to open database file");
    const store = await bridge.localStore.open("u1");
    expect(store.userId).toBe("u1");
    expect(loads).toBe(2);
  });

  it("starts again after a failed key read, keeping the loaded database", async () => {
    host.answers.set("sql.load", "db-1");
    let reads = 0;
    const { stores } = factory(async () => {
      reads += 1;
      if (reads === 1) throw "The keyring is locked";
      return key;
    });
    const bridge = createDesktopBridge({ transport: host, localStores: stores });
    await expect(bridge.localStore.open("u1")).rejects.toBe("The keyring is locked");
    await bridge.localStore.open("u1");
    expect(reads).toBe(2);
    expect(host.commands().filter((c) => c === "sql.load")).toHaveLength(1);
  });

  it("sends statements with the database id and a copy of the values", async () => {
    host.answers.set("sql.load", "db-1");
    host.answers.set("sql.select", [{ id: "a" }]);
    host.answers.set("sql.execute", { rowsAffected: 1, lastInsertId: 4 });
    const { stores } = factory();
    const { connection } = await createDesktopBridge({ transport: host, localStores: stores }).localStore.open("u1");
    const values = ["x"];
    expect(await connection.select("SELECT id FROM items WHERE id = ?", values)).toEqual([{ id: "a" }]);
    expect(await connection.execute("DELETE FROM kv")).toEqual({ rowsAffected: 1, lastInsertId: 4 });
    const [select, execute] = host.calls.slice(-2);
    expect(select).toEqual({ command: "sql.select", args: { db: "db-1", query: "SELECT id FROM items WHERE id = ?", values: ["x"] } });
    expect(select!.args.values).not.toBe(values);
    expect(execute).toEqual({ command: "sql.execute", args: { db: "db-1", query: "DELETE FROM kv", values: [] } });
  });
});

describe("deep links", () => {
  it("subscribes first, then delivers the start-up links once per process", async () => {
    host.answers.set("deep_link.get_current", ["velloran://open/w/i"]);
    const first: string[] = [];
    const unlisten = await createDesktopBridge({ transport: host }).deepLinks.listen((url) => first.push(url));
    expect(host.commands()).toEqual(["event.listen", "deep_link.get_current"]);
    host.emit("deep-link://new-url", ["velloran://auth/callback?a=1", "velloran://oauth2/callback?b=2"]);
    expect(first).toEqual(["velloran://open/w/i", "velloran://auth/callback?a=1", "velloran://oauth2/callback?b=2"]);
    await unlisten();

    const second: string[] = [];
    await createDesktopBridge({ transport: host }).deepLinks.listen((url) => second.push(url));
    expect(host.commands().filter((c) => c === "deep_link.get_current")).toHaveLength(1);
    host.emit("deep-link://new-url", ["velloran://open/x/y"]);
    expect(second).toEqual(["velloran://open/x/y"]);
    expect(first).toHaveLength(3);
  });

  it("keeps the subscription when the start-up read fails, and does not read again", async () => {
    host.answers.set("deep_link.get_current", () => {
      throw "no deep-link service";
    });
    const bridge = createDesktopBridge({ transport: host });
    const seen: string[] = [];
    await expect(bridge.deepLinks.listen((url) => seen.push(url))).rejects.toBe("no deep-link service");
    host.emit("deep-link://new-url", ["velloran://open/a/b"]);
    expect(seen).toEqual(["velloran://open/a/b"]);
    await bridge.deepLinks.listen(() => undefined);
    expect(host.commands().filter((c) => c === "deep_link.get_current")).toHaveLength(1);
  });

  it("answers null start-up links with nothing", async () => {
    host.answers.set("deep_link.get_current", null);
    const seen: string[] = [];
    await createDesktopBridge({ transport: host }).deepLinks.listen((url) => seen.push(url));
    expect(seen).toEqual([]);
  });
});

describe("showing the window", () => {
  it("shows, then focuses", async () => {
    host.answers.set("window.show", null);
    host.answers.set("window.set_focus", null);
    await createDesktopBridge({ transport: host }).window.showMain();
    expect(host.calls).toEqual([
      { command: "window.show", args: { label: "main" } },
      { command: "window.set_focus", args: { label: "main" } },
    ]);
  });

  it("does not focus when showing failed", async () => {
    host.answers.set("window.show", () => {
      throw "window not found";
    });
    await expect(createDesktopBridge({ transport: host }).window.showMain()).rejects.toBe("window not found");
    expect(host.commands()).toEqual(["window.show"]);
  });
});
