// The records of one HTTP exchange as they cross to the host's `http_send` and back. The host
// reads them strictly and writes its answer in a fixed key order; these types mirror that JSON.

import type { HttpMethod } from "./records/enums";

export interface HttpHeader {
  name: string;
  value: string;
}

export interface FormField {
  name: string;
  value: string;
}

export type MultipartPart =
  | { kind: "text"; name: string; value: string; contentType?: string }
  | { kind: "file"; name: string; path: string; fileName: string; contentType?: string };

export type RequestBody =
  | { kind: "none" }
  | { kind: "text"; text: string }
  | { kind: "urlencoded"; fields: FormField[] }
  | { kind: "multipart"; parts: MultipartPart[] }
  | { kind: "file"; path: string; contentType?: string };

export interface HttpRequestSpec {
  /** The key under which the send can be cancelled. */
  requestId: string;
  /** Requests the interface builds use an `HttpMethod`; the host accepts any method token. */
  method: HttpMethod | (string & {});
  /** Absolute URL with scheme and host. */
  url: string;
  /** In sending order; a name may repeat. */
  headers: HttpHeader[];
  body: RequestBody;
  timeoutMs: number;
  followRedirects: boolean;
  maxRedirects: number;
  verifySsl: boolean;
}

export interface HttpTimings {
  totalMs: number;
  /** The host always measures it; readers treat it as optional. */
  ttfbMs?: number;
}

export interface HttpResponse {
  status: number;
  statusText: string;
  httpVersion: string;
  /** Names in lower case; a name may repeat. */
  headers: HttpHeader[];
  /** The body after content decoding, in the parts it came in. */
  body: BodyBytes;
  bodySize: number;
  headersSize: number;
  timings: HttpTimings;
  finalUrl: string;
}

export const HTTP_ERROR_KINDS = [
  "invalid_url",
  "dns",
  "connect",
  "tls",
  "timeout",
  "too_many_redirects",
  "body_too_large",
  "file_not_found",
  "cancelled",
  "other",
] as const;
export type HttpErrorKind = (typeof HTTP_ERROR_KINDS)[number];

export interface HttpError {
  kind: HttpErrorKind;
  message: string;
}

export type HttpSendResult = { ok: true; response: HttpResponse } | { ok: false; error: HttpError };

/** A response as the host's JSON answer carries it: the body as standard Base64 with padding. */
export type WireHttpResponse = Omit<HttpResponse, "body"> & { bodyBase64: string };
export type WireHttpSendResult = { ok: true; response: WireHttpResponse } | { ok: false; error: HttpError };

/**
 * A body's bytes as the parts they came in (a small body is one part). A large body is read
 * and shown from its parts, never copied into one array for that: allocating tens of megabytes
 * at once, and the collection that follows, held the page for longer than a frame.
 */
export type BodyBytes = readonly Uint8Array[];

export function bodyLength(body: BodyBytes): number {
  return body.reduce((sum, part) => sum + part.length, 0);
}

/** At most the first `limit` bytes of the body, as one array (the first part's own when it has them). */
export function bodyStart(body: BodyBytes, limit = Infinity): Uint8Array {
  const first = body[0] ?? new Uint8Array(0);
  if (first.length >= limit || body.length <= 1) return first.length <= limit ? first : first.subarray(0, limit);
  const bytes = new Uint8Array(Math.min(limit, bodyLength(body)));
  for (let at = 0, i = 0; at < bytes.length; i++) {
    const part = body[i]!.subarray(0, bytes.length - at);
    bytes.set(part, at);
    at += part.length;
  }
  return bytes;
}

/** The whole body as one array, for the readers that need it so (saving, a binary example). */
export const joinBody = (body: BodyBytes): Uint8Array => bodyStart(body);

/** The result with the body's bytes in place of its Base64 (given, or decoded from the answer). */
export function fromWire(result: WireHttpSendResult, body?: BodyBytes): HttpSendResult {
  if (!result.ok) return result;
  const { bodyBase64, ...response } = result.response;
  return { ok: true, response: { ...response, body: body ?? [base64ToBytes(bodyBase64)] } };
}

/** The engine's own codec where it has one (many times faster than a loop over `atob`). */
const nativeFromBase64 = (Uint8Array as unknown as { fromBase64?: (text: string) => Uint8Array }).fromBase64;
const nativeToBase64 = (Uint8Array.prototype as { toBase64?: (this: Uint8Array) => string }).toBase64;

export function base64ToBytes(base64: string): Uint8Array {
  if (nativeFromBase64) return nativeFromBase64.call(Uint8Array, base64);
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export function bytesToBase64(bytes: Uint8Array): string {
  if (nativeToBase64) return nativeToBase64.call(bytes);
  const parts: string[] = [];
  for (let at = 0; at < bytes.length; at += 0x8000) parts.push(String.fromCharCode(...bytes.subarray(at, at + 0x8000)));
  return btoa(parts.join(""));
}
