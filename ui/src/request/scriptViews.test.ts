import { describe, expect, it } from "vitest";
import { parsePayload } from "../shared/records/payloadSchemas";
import { mergeScriptRequest, toScriptRequest } from "./scriptViews";

const payload = parsePayload("request", {
  name: "List",
  method: "POST",
  url: "http://h/a",
  headers: [
    { id: "h1", key: "A", value: "1", description: "first" },
    { id: "h2", key: "B", value: "2", enabled: false, description: "second" },
  ],
  body: {
    mode: "urlencoded",
    urlencoded: [{ id: "u1", key: "x", value: "1" }],
    formdata: [
      { id: "f1", key: "file", kind: "file", filePath: "/tmp/a.txt", value: "ignored" },
      { id: "f2", key: "nofile", kind: "file" },
      { id: "f3", key: "t", value: "v", enabled: false },
    ],
  },
});

describe("the request as scripts see it", () => {
  it("marks only disabled rows and shows a file row's path as its value", () => {
    expect(toScriptRequest(payload, "")).toEqual({
      id: "",
      name: "List",
      method: "POST",
      url: "http://h/a",
      headers: [
        { key: "A", value: "1" },
        { key: "B", value: "2", disabled: true },
      ],
      body: {
        mode: "urlencoded",
        raw: "",
        urlencoded: [{ key: "x", value: "1" }],
        formdata: [
          { key: "file", value: "/tmp/a.txt" },
          { key: "nofile", value: "" },
          { key: "t", value: "v", disabled: true },
        ],
      },
    });
  });
});

describe("merging a changed request", () => {
  const view = toScriptRequest(payload, "id");
  let n = 0;
  const makeId = () => `new${++n}`;

  it("keeps ids of rows whose key stayed at their position", () => {
    const merged = mergeScriptRequest(
      payload,
      { ...view, headers: [{ key: "A", value: "9" }, { key: "C", value: "3" }, { key: "D", value: "", disabled: true }] },
      makeId,
    );
    expect(merged.headers).toEqual([
      { id: "h1", key: "A", value: "9", description: "first", enabled: true },
      { id: "new1", key: "C", value: "3", description: "", enabled: true },
      { id: "new2", key: "D", value: "", description: "", enabled: false },
    ]);
  });

  it.each<[string, string]>([
    ["", "POST"],
    ["PATCH", "PATCH"],
    ["BREW", "POST"],
  ])("method %j gives %s", (method, expected) => {
    expect(mergeScriptRequest(payload, { ...view, method }, makeId).method).toBe(expected);
  });

  it("takes body mode and raw text, never form-data rows", () => {
    const merged = mergeScriptRequest(
      payload,
      { ...view, body: { ...view.body, mode: "raw", raw: "{}", formdata: [] } },
      makeId,
    );
    expect(merged.body.mode).toBe("raw");
    expect(merged.body.raw).toBe("{}");
    expect(merged.body.formdata).toBe(payload.body.formdata);
  });
});
