import { describe, expect, it } from "vitest";
import type { KeyValueRow } from "../records/rows";
import { fillPathVariables, pathVariableNames, pathVariablesFromUrl, splitUrlPath } from "./pathVariables";

const row = (id: string, key: string, value = ""): KeyValueRow => ({ id, key, value, description: "", enabled: true });

describe("splitting the path", () => {
  it.each([
    ["https://h:8080/a/b?q#f", { head: "https://h:8080", path: "/a/b", tail: "?q#f" }],
    ["HTTP://h", { head: "HTTP://h", path: "", tail: "" }],
    ["http://h?x=/y", { head: "http://h?x=/y", path: "", tail: "" }],
    ["h/users/:id", { head: "h", path: "/users/:id", tail: "" }],
    ["{{base}}/users", { head: "{{base}}", path: "/users", tail: "" }],
  ])("%s", (url, parts) => {
    expect(splitUrlPath(url)).toEqual(parts);
  });
});

describe("path variable names", () => {
  it.each([
    ["http://h/users/:id/files/:name.json?x=:q", ["id", "name"]],
    ["http://h/:a/:a/:-bad/:", ["a"]],
    ["http://h:8080", []],
    ["http://h/x?y=/:z", []],
  ])("%s", (url, names) => {
    expect(pathVariableNames(url)).toEqual(names);
  });
});

describe("rows from the URL", () => {
  it("keeps the last row of a key, adds new ones and drops stale ones", () => {
    const first = row("1", "id", "a");
    const last = row("2", "id", "b");
    const rows = pathVariablesFromUrl("http://h/:id/:other", [first, row("3", "gone"), last], () => "new");
    expect(rows).toEqual([last, row("new", "other")]);
  });
});

describe("filling path variables", () => {
  const rows = [row("1", "id", "a/b c"), row("2", "id", "x/y"), row("3", "file", "report")];
  it.each<[string, boolean, string]>([
    ["http://h/users/:id?q=:id", true, "http://h/users/x%2Fy?q=:id"],
    ["http://h/users/:id", false, "http://h/users/x/y"],
    ["http://h/:file.json/:unknown", true, "http://h/report.json/:unknown"],
    ["http://h", true, "http://h"],
  ])("%s (encode %s)", (url, encode, expected) => {
    expect(fillPathVariables(url, rows, encode)).toBe(expected);
  });

  it("encodes a lone surrogate instead of throwing", () => {
    expect(fillPathVariables("http://h/:id", [row("1", "id", "\uD800é")], true)).toBe("http://h/%EF%BF%BD%C3%A9");
  });
});
