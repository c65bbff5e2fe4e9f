// Turning a history entry back into a request and its response, and the day groups of the panel.
import { base64ToBytes, type HttpHeader, type HttpResponse, type HttpSendResult, type MultipartPart } from "../../shared/http";
import type { RawLanguage } from "../../shared/records/enums";
import type { RequestPayload } from "../../shared/records/requestPayload";
import { newId } from "../../shared/variables/ids";
import { URL_SCHEME } from "../../shared/variables/pathVariables";
import { paramsFromUrl } from "../../shared/variables/queryParams";
import type { HistoryEntry } from "../../sync/localStoreTypes";
import { isHttpMethod } from "../../request/scriptViews";
import { findHeaderValue } from "../../request/responseBody";

// The stored request record is read leniently: it comes back from the device's database.
const text = (value: unknown, fallback = "") => (typeof value === "string" ? value : fallback);
const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
const record = (value: unknown): Record<string, unknown> => (value !== null && typeof value === "object" ? (value as Record<string, unknown>) : {});

function headersOf(value: unknown): HttpHeader[] {
  return list(value)
    .map(record)
    .filter((h) => typeof h.name === "string" && typeof h.value === "string")
    .map((h) => ({ name: h.name as string, value: h.value as string }));
}

const names = (value: unknown) => new Set(list(value).filter((n): n is string => typeof n === "string").map((n) => n.toLowerCase()));

/** The full URL of an entry: the encrypted request record's, else the plain column's. */
export function historyEntryUrl(entry: HistoryEntry): string {
  return text(record(entry.request).url, entry.url);
}

/**
 * A URL as the server part (scheme, host and port) and the rest (path, query, fragment): a row
 * shows both, and the server part, the same in most entries, is the one that gives way.
 */
export function historyUrlParts(url: string): { host: string; path: string } {
  const scheme = URL_SCHEME.exec(url)?.[0] ?? "";
  const rest = url.slice(scheme.length);
  const cut = rest.search(/[/?#]/);
  return cut === -1 ? { host: url, path: "" } : { host: scheme + rest.slice(0, cut), path: rest.slice(cut) };
}

function rawLanguageFor(contentType: string): RawLanguage {
  const type = contentType.toLowerCase();
  for (const language of ["json", "xml", "html", "javascript"] as const) if (type.includes(language)) return language;
  return "text";
}

const row = (key: string, value: string) => ({ id: newId(), key, value, description: "", enabled: true });

function bodyOf(spec: Record<string, unknown>, headers: HttpHeader[]): Partial<RequestPayload["body"]> {
  const body = record(spec.body);
  switch (body.kind) {
    case "text":
      return { mode: "raw", raw: text(body.text), rawLanguage: rawLanguageFor(findHeaderValue(headers, "content-type") ?? "") };
    case "urlencoded":
      return { mode: "urlencoded", urlencoded: list(body.fields).map(record).map((f) => row(text(f.name), text(f.value))) };
    case "multipart":
      return {
        mode: "formdata",
        formdata: list(body.parts)
          .map((p) => record(p) as Partial<MultipartPart> & Record<string, unknown>)
          .map((p) => ({
            ...row(text(p.name), p.kind === "file" ? "" : text(p.value)),
            kind: p.kind === "file" ? ("file" as const) : ("text" as const),
            filePath: p.kind === "file" ? text(p.path) : null,
            contentType: text(p.contentType),
          })),
      };
    case "file":
      return { mode: "binary", binary: { filePath: text(body.path) } };
    default:
      return { mode: "none" };
  }
}

/**
 * The request of an entry as a new draft's fields. The automatic headers are left out, as sending
 * adds them again; the headers the authorization made stay as plain headers, so the replay is
 * authorized as the original was (the draft's own authorization is left to inherit).
 */
export function historyEntryToRequest(entry: HistoryEntry): Partial<RequestPayload> {
  const spec = record(entry.request);
  const url = historyEntryUrl(entry);
  const added = names(spec.autoHeaderNames);
  const headers = headersOf(spec.headers);
  const method = text(spec.method, entry.method);
  const timeoutMs = typeof spec.timeoutMs === "number" && spec.timeoutMs >= 1 && spec.timeoutMs <= 600_000 ? Math.round(spec.timeoutMs) : null;
  const maxRedirects = typeof spec.maxRedirects === "number" ? Math.min(50, Math.max(0, Math.round(spec.maxRedirects))) : 10;
  return {
    name: entry.name.slice(0, 200) || "Untitled Request",
    method: isHttpMethod(method) ? method : "GET",
    url: url.slice(0, 8192),
    params: paramsFromUrl(url, []),
    headers: headers.filter((h) => !added.has(h.name.toLowerCase())).map((h) => row(h.name, h.value)),
    body: bodyOf(spec, headers) as RequestPayload["body"],
    settings: {
      timeoutMs,
      followRedirects: spec.followRedirects !== false,
      maxRedirects,
      verifySsl: spec.verifySsl !== false,
      encodeUrl: false,
    },
  };
}

/** The kept start of the body; a preview that is not Base64 shows as none. */
function previewBytes(preview: string | null): Uint8Array {
  try {
    return base64ToBytes(preview ?? "");
  } catch {
    return new Uint8Array(0);
  }
}

export function historyEntryToResponse(entry: HistoryEntry): HttpResponse | null {
  if (entry.response === null) return null;
  const response = record(entry.response);
  return {
    status: typeof response.status === "number" ? response.status : (entry.status ?? 0),
    statusText: text(response.statusText),
    headers: headersOf(response.headers),
    httpVersion: "HTTP/1.1",
    body: [previewBytes(entry.responseBodyPreview)],
    bodySize: typeof response.sizeBytes === "number" ? response.sizeBytes : (entry.sizeBytes ?? 0),
    headersSize: 0,
    timings: { totalMs: typeof response.timeMs === "number" ? response.timeMs : (entry.durationMs ?? 0) },
    finalUrl: historyEntryUrl(entry),
  };
}

/** The result a reopened entry shows. */
export function historyEntryResult(entry: HistoryEntry): HttpSendResult {
  const response = historyEntryToResponse(entry);
  return response ? { ok: true, response } : { ok: false, error: { kind: "other", message: entry.error || "No response" } };
}

const two = (n: number) => String(n).padStart(2, "0");
const localDayKey = (d: Date) => `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;

/** The local calendar date of a time, "2026-03-29". */
export function historyDayKey(iso: string): string {
  return localDayKey(new Date(iso));
}

/**
 * "Today", "Yesterday" (the calendar day before today, whatever its length), or the date. The
 * day before is found by stepping the calendar, not by taking 24 hours off: across a change of
 * clocks a day has 23 or 25 hours.
 */
export function historyDayLabel(dayKey: string, now: Date = new Date()): string {
  if (dayKey === localDayKey(now)) return "Today";
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1, 12);
  if (dayKey === localDayKey(yesterday)) return "Yesterday";
  const [y, m, d] = dayKey.split("-").map(Number);
  const date = new Date(y!, m! - 1, d!, 12);
  return date.toLocaleDateString(undefined, {
    weekday: "short",
    day: "numeric",
    month: "short",
    ...(date.getFullYear() !== now.getFullYear() ? { year: "numeric" } : {}),
  });
}

/** "14:03": the local time of an entry. */
export function historyTime(iso: string): string {
  const d = new Date(iso);
  return `${two(d.getHours())}:${two(d.getMinutes())}`;
}

export interface HistoryGroup {
  key: string;
  entries: HistoryEntry[];
}

/** Entries whose URL or method holds the filter, in day groups, newest first as listed. */
export function groupHistory(entries: readonly HistoryEntry[], filter: string): HistoryGroup[] {
  const wanted = filter.trim().toLowerCase();
  const groups: HistoryGroup[] = [];
  for (const entry of entries) {
    if (wanted !== "" && !historyEntryUrl(entry).toLowerCase().includes(wanted) && !entry.method.toLowerCase().includes(wanted)) continue;
    const key = historyDayKey(entry.createdAt);
    const last = groups.at(-1);
    if (last?.key === key) last.entries.push(entry);
    else groups.push({ key, entries: [entry] });
  }
  return groups;
}
