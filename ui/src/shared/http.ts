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
  /** The body after content decoding, standard Base64 with padding. */
  bodyBase64: string;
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
