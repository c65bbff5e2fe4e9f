import { describe, expect, it } from "vitest";
import type { KeyValueRow } from "../records/rows";
import { buildQueryString, paramsFromUrl, parseQueryString, splitUrl, urlWithParams } from "./queryParams";

const row = (id: string, key: string, value = "", enabled = true, description = ""): KeyValueRow => ({
  id, key, value, description, enabled,
});

describe("splitting a URL", () => {
  it.each([
    ["http://h/p", { base: "http://h/p", query: null, fragment: null }],
    ["http://h/p?a=1#f?x", { base: "http://h/p", query: "a=1", fragment: "f?x" }],
    ["http://h/p#f", { base: "http://h/p", query: null, fragment: "f" }],
    ["http://h/p?#", { base: "http://h/p", query: "", fragment: "" }],
  ])("%s", (url, parts) => {
    expect(splitUrl(url)).toEqual(parts);
  });
});

describe("query strings", () => {
  it.each([
    ["", []],
    ["a=1&&b", [{ key: "a", value: "1" }, { key: "b", value: "" }]],
    ["a=b=c&%20=x", [{ key: "a", value: "b=c" }, { key: "%20", value: "x" }]],
  ])("parse %j", (query, pairs) => {
    expect(parseQueryString(query)).toEqual(pairs);
  });

  it("build from enabled, non-empty rows without encoding", () => {
    expect(buildQueryString([row("1", "a", "1 2"), row("2", "", ""), row("3", "b"), row("4", "c", "x", false), row("5", "", "v")])).toBe(
      "a=1 2&b&=v",
    );
  });
});

describe("rows from an edited URL", () => {
  it("reuses ids by position and keeps disabled rows after", () => {
    const old = [row("1", "x", "", true, "first"), row("d", "off", "", false), row("2", "y"), row("3", "z")];
    let n = 0;
    expect(paramsFromUrl("http://h/?a=1&&b", old, () => `new${++n}`)).toEqual([
      row("1", "a", "1", true, "first"),
      row("2", "b", ""),
      row("d", "off", "", false),
    ]);
    expect(paramsFromUrl("http://h/?a&b&c", [row("1", "a")], () => `new${++n}`).map((r) => r.id)).toEqual(["1", "new1", "new2"]);
  });
});

describe("URL from edited rows", () => {
  it.each([
    ["http://h/p?old=1#", [row("1", "a", "1")], "http://h/p?a=1#"],
    ["http://h/p?old=1#frag", [row("1", "a", "1", false)], "http://h/p#frag"],
    ["http://h/p", [], "http://h/p"],
    ["http://h/p", [row("1", "k")], "http://h/p?k"],
  ])("%s", (url, rows, expected) => {
    expect(urlWithParams(url, rows)).toBe(expected);
  });
});
