// Days are local calendar dates: this file runs in a zone with clock changes.
process.env.TZ = "Europe/London";

import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { getResponseState } from "../send/responseStore";
import { makeHistoryEntry } from "../send/historyRecord";
import { ME, WS, resetSendTests, testWorkspace } from "../send/send.testkit";
import { configureSendSources, sendSources } from "../send/sources";
import type { HttpRequestSpec, HttpSendResult } from "../../shared/http";
import type { RequestPayload } from "../../shared/records/requestPayload";
import type { HistoryEntry } from "../../sync/localStoreTypes";
import { configureHistoryRows, historyActions, useHistoryStore } from "./historyStore";
import { groupHistory, historyDayKey, historyDayLabel, historyEntryToRequest, historyEntryToResponse } from "./historyRoutines";
import { leftOutMessage, openHistoryEntry } from "./openEntry";
import { tabActions } from "../tabs";

const spec = (fields: Partial<HttpRequestSpec> = {}): HttpRequestSpec => ({
  requestId: "r",
  method: "POST",
  url: "https://api.example.com/users?page=2&q=a%20b#top",
  headers: [],
  body: { kind: "none" },
  timeoutMs: 5000,
  followRedirects: false,
  maxRedirects: 3,
  verifySsl: false,
  ...fields,
});
const ok = (body = "hello", size = 5): HttpSendResult => ({
  ok: true,
  response: {
    status: 201, statusText: "Created", httpVersion: "HTTP/2", headers: [{ name: "content-type", value: "text/plain" }],
    body: [new TextEncoder().encode(body)], bodySize: size, headersSize: 40, timings: { totalMs: 12.6, ttfbMs: 4 }, finalUrl: "https://api.example.com/users",
  },
});

function entry(fields: Partial<Parameters<typeof makeHistoryEntry>[0]> = {}, createdAt = "2026-03-29T10:00:00.000Z"): HistoryEntry {
  return makeHistoryEntry({
    workspaceId: WS, requestItemId: null, name: "Users", spec: spec(), result: ok(), autoHeaderNames: [],
    saveResponses: true, now: new Date(createdAt), ...fields,
  });
}

beforeEach(() => resetSendTests());
afterEach(() => configureHistoryRows(null));

describe("days of history", () => {
  // Clocks go forward at 01:00 on 29 March 2026 and back at 02:00 on 25 October 2026 in London.
  it.each([
    ["just after local midnight is today", "2026-03-28T00:00:30.000Z", "2026-03-28T12:00:00.000Z", "Today"],
    ["just after midnight in summer time is today", "2026-03-29T23:10:00.000Z", "2026-03-29T23:30:00.000Z", "Today"],
    // 00:30 on 30 March is 23 hours after the start of 29 March: 24 hours back is still 28 March.
    ["the 23-hour day, seen at 00:30 on the next, is yesterday", "2026-03-29T10:00:00.000Z", "2026-03-29T23:30:00.000Z", "Yesterday"],
    ["early on the 23-hour day is yesterday too", "2026-03-29T00:30:00.000Z", "2026-03-29T23:30:00.000Z", "Yesterday"],
    ["the 25-hour day, seen at 00:30 on the next, is yesterday", "2026-10-25T00:10:00.000Z", "2026-10-26T00:30:00.000Z", "Yesterday"],
  ])("%s", (_name, created, now, label) => {
    expect(historyDayLabel(historyDayKey(created), new Date(now))).toBe(label);
  });

  it("names older days by their date", () => {
    // 23:30 UTC on 28 March is still 28 March in London (winter time), two days before 30 March.
    const label = historyDayLabel(historyDayKey("2026-03-28T23:30:00.000Z"), new Date("2026-03-29T23:30:00.000Z"));
    expect(label).toMatch(/28/);
    expect(label).toMatch(/Mar/);
    expect(label).not.toMatch(/Today|Yesterday|2026/);
  });

  it("names the year only when it is not this year", () => {
    expect(historyDayLabel("2025-12-30", new Date("2026-03-01T12:00:00Z"))).toMatch(/2025/);
    expect(historyDayLabel("2026-01-30", new Date("2026-03-01T12:00:00Z"))).not.toMatch(/2026/);
  });

  it("groups by local date, newest first, and filters by URL or method", () => {
    const list = [
      entry({}, "2026-03-30T08:00:00.000Z"),
      entry({ spec: spec({ method: "GET", url: "https://other.test/x" }) }, "2026-03-29T23:30:00.000Z"),
      entry({}, "2026-03-29T22:59:00.000Z"),
    ];
    // 23:30 UTC on 29 March is 00:30 on 30 March in summer time.
    expect(groupHistory(list, "").map((g) => [g.key, g.entries.length])).toEqual([["2026-03-30", 2], ["2026-03-29", 1]]);
    expect(groupHistory(list, "  get ").map((g) => g.entries.length)).toEqual([1]);
    expect(groupHistory(list, "PAGE=2").map((g) => g.entries.length)).toEqual([1, 1]);
    expect(groupHistory(list, "nothing")).toEqual([]);
  });
});

describe("reopening an entry", () => {
  it.each<[string, HttpRequestSpec["body"], string[], Partial<RequestPayload["body"]>]>([
    ["a JSON text", { kind: "text", text: '{"a":1}' }, ["application/vnd.api+json"], { mode: "raw", raw: '{"a":1}', rawLanguage: "json" }],
    ["an XHTML text", { kind: "text", text: "<p/>" }, ["application/xhtml+xml"], { mode: "raw", rawLanguage: "xml" }],
    ["a text without a type", { kind: "text", text: "hi" }, [], { mode: "raw", rawLanguage: "text" }],
    ["a form", { kind: "urlencoded", fields: [{ name: "a", value: "1" }] }, [], { mode: "urlencoded" }],
    ["a file", { kind: "file", path: "/tmp/x.bin" }, [], { mode: "binary", binary: { filePath: "/tmp/x.bin" } }],
    ["nothing", { kind: "none" }, [], { mode: "none" }],
  ])("restores %s", (_name, body, type, expected) => {
    const headers = type.map((value) => ({ name: "Content-Type", value }));
    expect(historyEntryToRequest(entry({ spec: spec({ body, headers }) })).body).toMatchObject(expected);
  });

  it("restores form-data rows with their files and types", () => {
    const parts = [
      { kind: "text" as const, name: "note", value: "hi", contentType: "text/plain" },
      { kind: "file" as const, name: "doc", path: "/tmp/a.pdf", fileName: "a.pdf" },
    ];
    const rows = historyEntryToRequest(entry({ spec: spec({ body: { kind: "multipart", parts } }) })).body!.formdata;
    expect(rows.map((r) => [r.key, r.value, r.kind, r.filePath, r.contentType])).toEqual([
      ["note", "hi", "text", null, "text/plain"],
      ["doc", "", "file", "/tmp/a.pdf", ""],
    ]);
  });

  it("takes the full URL with one parameter per query pair, the settings, and leaves only the automatic headers out", () => {
    const headers = [
      { name: "X-Mine", value: "1" },
      { name: "user-agent", value: "Velloran/1" },
      { name: "X-API-Key", value: "secret" },
    ];
    const request = historyEntryToRequest(entry({ spec: spec({ headers }), autoHeaderNames: ["User-Agent"] }));
    expect(request.url).toBe("https://api.example.com/users?page=2&q=a%20b#top");
    expect(request.params?.map((p) => [p.key, p.value])).toEqual([["page", "2"], ["q", "a%20b"]]);
    expect(request.headers?.map((h) => [h.key, h.value])).toEqual([["X-Mine", "1"], ["X-API-Key", "secret"]]);
    expect(request.settings).toEqual({ timeoutMs: 5000, followRedirects: false, maxRedirects: 3, verifySsl: false, encodeUrl: false });
    expect(request.method).toBe("POST");
    expect(request.auth).toBeUndefined();
  });

  it("rebuilds the response from the stored preview with the full size", () => {
    const e = entry({ result: ok("hel", 1_000_000) });
    expect(historyEntryToResponse(e)).toMatchObject({
      status: 201, statusText: "Created", httpVersion: "HTTP/1.1", body: [new TextEncoder().encode("hel")], bodySize: 1_000_000, headersSize: 0,
      timings: { totalMs: 13 }, finalUrl: "https://api.example.com/users?page=2&q=a%20b#top",
    });
    expect(historyEntryToResponse(entry({ saveResponses: false }))?.body).toEqual([new Uint8Array(0)]);
  });

  it.each([
    ["a response", ok(), { ok: true }],
    ["a transport error", { ok: false, error: { kind: "dns", message: "No such host" } } as HttpSendResult, { ok: false, error: { kind: "other", message: "No such host" } }],
  ])("opens a draft showing %s from history", (_name, result, shown) => {
    testWorkspace();
    const e = entry({ result });
    const { tabId } = openHistoryEntry(ME, WS, e);
    if (tabId === null) throw new Error("no tab");
    expect((sendSources().drafts().get(tabId) as RequestPayload).url).toBe(spec().url);
    expect(getResponseState(tabId)).toMatchObject({ status: "done", fromHistory: true, receivedAt: Date.parse(e.createdAt), result: shown });
  });

  it("says No response for an entry with neither response nor message", () => {
    const e = { ...entry({ result: { ok: false, error: { kind: "other", message: "" } } }) };
    const { tabId } = openHistoryEntry(ME, WS, e);
    if (tabId === null) throw new Error("no tab");
    expect(getResponseState(tabId)).toMatchObject({ result: { ok: false, error: { message: "No response" } } });
  });

  it("opens what a request can hold of an entry over its limits, names the rest, and takes no slot for a tab it cannot make", () => {
    testWorkspace();
    const big = "x".repeat(100_001);
    const e = entry({
      spec: spec({ headers: [{ name: "X-Big", value: big }, { name: "X-Small", value: "1" }], body: { kind: "text", text: "y".repeat(2_000_001) } }),
    });
    const { tabId, leftOut } = openHistoryEntry(ME, WS, e);
    const draft = sendSources().drafts().get(tabId!) as RequestPayload;
    expect(draft).toMatchObject({ url: spec().url, method: "POST", headers: [{ key: "X-Small", value: "1" }], body: { mode: "none" } });
    expect(getResponseState(tabId!)).toMatchObject({ status: "done", fromHistory: true });
    expect(leftOutMessage(leftOut)).toBe("Opened without the body and the header “X-Big”: too large for a request.");

    const before = tabActions.draftCount(ME, WS);
    expect(() => tabActions.openDraft(ME, WS, { headers: [{ id: "h", key: "X-Big", value: big, description: "", enabled: true }] })).toThrow();
    expect(tabActions.draftCount(ME, WS)).toBe(before);
  });

  it("opens nothing at the draft limit", () => {
    configureSendSources({ openDraft: () => null });
    expect(openHistoryEntry(ME, WS, entry()).tabId).toBeNull();
  });
});

describe("the history store", () => {
  it("keeps 1000 entries of the loaded workspace, in memory and on the device", async () => {
    const { local } = testWorkspace();
    await historyActions.load(ME, WS);
    const first = entry({}, "2026-01-01T00:00:00.000Z");
    await historyActions.record(ME, first);
    for (let i = 1; i <= 1000; i++) await historyActions.record(ME, entry({}, new Date(Date.parse("2026-01-01T00:00:00.000Z") + i * 1000).toISOString()));
    const entries = useHistoryStore.getState().entries;
    expect(entries).toHaveLength(1000);
    expect(entries.some((e) => e.id === first.id)).toBe(false);
    const stored = await local.history.list(WS);
    expect(stored).toHaveLength(1000);
    expect(stored.some((e) => e.id === first.id)).toBe(false);
  });

  it("records an entry of another workspace only on the device", async () => {
    const { local } = testWorkspace();
    await historyActions.load(ME, WS);
    const other = { ...entry(), workspaceId: "elsewhere" };
    await historyActions.record(ME, other);
    expect(useHistoryStore.getState().entries).toEqual([]);
    expect(await local.history.list("elsewhere")).toHaveLength(1);
  });

  it("drops a load that finishes after another workspace was opened", async () => {
    const { local } = testWorkspace();
    await local.history.add(entry());
    let release: () => void = () => undefined;
    const held = new Promise<void>((r) => (release = r));
    configureHistoryRows(async () => ({ ...local.history, list: async (ws) => (await held, local.history.list(ws)) }));
    const slow = historyActions.load(ME, WS);
    configureHistoryRows(async () => local.history);
    await historyActions.load(ME, "second");
    release();
    await slow;
    expect(useHistoryStore.getState()).toMatchObject({ owner: { workspaceId: "second" }, entries: [], loaded: true });
  });

  it("removes and clears, and a failing local store loses only the stored copy", async () => {
    const { local } = testWorkspace();
    await historyActions.load(ME, WS);
    const [a, b] = [entry(), entry()];
    await historyActions.record(ME, a);
    await historyActions.record(ME, b);
    await historyActions.remove(ME, a.id);
    expect(useHistoryStore.getState().entries.map((e) => e.id)).toEqual([b.id]);
    expect((await local.history.list(WS)).map((e) => e.id)).toEqual([b.id]);
    configureHistoryRows(() => Promise.reject(new Error("database gone")));
    await historyActions.record(ME, a);
    expect(useHistoryStore.getState().entries).toHaveLength(2);
    configureHistoryRows(async () => local.history);
    await historyActions.clear(ME, WS);
    expect(useHistoryStore.getState().entries).toEqual([]);
    expect(await local.history.list(WS)).toEqual([]);
  });
});
