import { describe, expect, it } from "vitest";
import type { HttpError } from "../../shared/http";
import type { TabResponseState } from "../send/responseStore";
import { formatDuration, formatSize, parseSetCookie, responseErrorView, statusText, suggestedResponseFileName } from "./format";

describe("sizes and durations", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1_048_575, "1024.0 KB"],
    [1_048_576, "1.0 MB"],
    [52_428_800, "50.0 MB"],
  ])("%d bytes read %s", (bytes, text) => expect(formatSize(bytes)).toBe(text));

  it.each([
    [0.4, "0 ms"],
    [999.4, "999 ms"],
    [999.6, "1000 ms"],
    [1000, "1.00 s"],
    [12_345, "12.35 s"],
  ])("%d ms read %s", (ms, text) => expect(formatDuration(ms)).toBe(text));
});

describe("status texts", () => {
  it.each([
    [200, "", "OK"],
    [200, "Fine", "Fine"],
    [418, "", "I'm a teapot"],
    [299, "", ""],
  ])("%d with %j reads %j", (code, given, text) => expect(statusText(code, given)).toBe(text));
});

describe("error banners", () => {
  const done = (fields: Partial<Extract<TabResponseState, { status: "done" }>> = {}) =>
    ({ status: "done", receivedAt: 0, result: { ok: false, error: { kind: "other", message: "" } }, ...fields }) as Extract<TabResponseState, { status: "done" }>;
  it.each<[string, HttpError, Partial<Extract<TabResponseState, { status: "done" }>>, { title: string; text: string }]>([
    ["a timeout of 2500 ms", { kind: "timeout", message: "Timed out" }, { timeoutMs: 2500 }, { title: "Request timed out after 2.5 s", text: "Timed out" }],
    ["a timeout without its figure", { kind: "timeout", message: "t" }, {}, { title: "Request timed out after 30 s", text: "t" }],
    [
      "an unresolved variable",
      { kind: "invalid_url", message: "Invalid URL: {{host}}/x (unresolved: {{host}})" },
      {},
      {
        title: "Invalid URL",
        text: "Invalid URL: {{host}}/x (unresolved: {{host}}). Select an environment that defines it, or add it as a collection or global variable.",
      },
    ],
    ["an empty URL", { kind: "invalid_url", message: "URL is empty" }, {}, { title: "Invalid URL", text: "Check the URL and try again." }],
    ["a refused connection", { kind: "connect", message: "Connection refused" }, {}, { title: "Could not connect to the server", text: "Connection refused" }],
    ["a cancelled send", { kind: "cancelled", message: "Cancelled" }, {}, { title: "Could not send request", text: "Cancelled" }],
    ["a missing file", { kind: "file_not_found", message: "gone" }, {}, { title: "File not found on this device", text: "Select the file again in the Body tab." }],
    [
      "a pre-request script error",
      { kind: "other", message: "boom" },
      { scripts: { tests: [], error: { phase: "pre", message: "boom", scriptName: "Login" } } },
      { title: "Error in pre-request script", text: "Login: boom" },
    ],
  ])("%s", (_name, error, fields, view) => expect(responseErrorView(error, done(fields))).toEqual(view));
});

describe("Set-Cookie", () => {
  it.each([
    ["sid=abc", { name: "sid", value: "abc" }],
    [" a = b = c ; Path=/x; Domain=.ex.com; HttpOnly; Secure; SameSite=Lax", { name: "a", value: "b = c", path: "/x", domain: ".ex.com", httpOnly: true, secure: true, sameSite: "Lax" }],
    ["k=v; Max-Age=60", { expires: "Max-Age=60" }],
    ["k=v; Expires=Wed, 21 Oct 2026 07:28:00 GMT; Max-Age=60", { expires: "Wed, 21 Oct 2026 07:28:00 GMT" }],
    ["k=; unknown=1", { name: "k", value: "" }],
  ])("reads %j", (header, fields) => expect(parseSetCookie(header)).toMatchObject(fields));

  it.each(["=v", "novalue", ""])("drops %j", (header) => expect(parseSetCookie(header)).toBeUndefined());
});

describe("file names of saved bodies", () => {
  it.each([
    ["https://h/files/report.pdf", "application/pdf", "report.pdf"],
    ["https://h/files/my%20report.pdf", "application/pdf", "response.bin"],
    ["https://h/a/b-c_1.tar.gz", "application/gzip", "b-c_1.tar.gz"],
    ["https://h/users/1", "application/json; charset=utf-8", "response.json"],
    ["https://h/logo", "image/svg+xml", "response.svg"],
    ["https://h/logo", "IMAGE/JPEG", "response.jpg"],
    ["https://h/logo", "image/", "response.bin"],
    ["https://h/", "text/html", "response.html"],
    ["https://h/feed", "application/atom+xml", "response.xml"],
    ["https://h/x", "text/csv", "response.txt"],
    ["https://h/x", "", "response.bin"],
    ["not a url", "text/plain", "response.txt"],
  ])("%s as %s is %s", (url, type, name) => expect(suggestedResponseFileName(url, type)).toBe(name));
});
