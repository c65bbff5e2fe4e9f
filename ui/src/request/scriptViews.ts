import type { HttpRequestSpec, HttpResponse } from "../shared/http";
import { BODY_MODES, HTTP_METHODS, type BodyMode, type HttpMethod } from "../shared/records/enums";
import type { RequestPayload } from "../shared/records/requestPayload";
import type { KeyValueRow } from "../shared/records/rows";
import { newId } from "../shared/variables/ids";
import { paramsFromUrl } from "../shared/variables/queryParams";
import { decodeResponseBody } from "./responseBody";

// How scripts see a request and a response, and how a request changed by a pre-request script
// goes back into the payload.

export interface ScriptRow {
  key: string;
  value: string;
  /** true only for a disabled row. */
  disabled?: boolean;
}

export interface ScriptRequest {
  /** The request's id; empty for an unsaved draft. */
  id: string;
  name: string;
  method: string;
  url: string;
  headers: ScriptRow[];
  body: {
    mode: BodyMode;
    raw: string;
    urlencoded: ScriptRow[];
    /** A file row carries its path as value, "" when none. */
    formdata: ScriptRow[];
  };
}

export interface ScriptResponse {
  code: number;
  status: string;
  headers: { key: string; value: string }[];
  /** The body as text; "" for a binary body. */
  body: string;
  /** Total time in whole milliseconds. */
  responseTime: number;
  /** Body size in bytes. */
  responseSize: number;
}

function scriptRow(key: string, value: string, enabled: boolean): ScriptRow {
  return enabled ? { key, value } : { key, value, disabled: true };
}

export function toScriptRequest(payload: RequestPayload, requestId: string): ScriptRequest {
  const rows = (list: readonly KeyValueRow[]) => list.map((row) => scriptRow(row.key, row.value, row.enabled));
  return {
    id: requestId,
    name: payload.name,
    method: payload.method,
    url: payload.url,
    headers: rows(payload.headers),
    body: {
      mode: payload.body.mode,
      raw: payload.body.raw,
      urlencoded: rows(payload.body.urlencoded),
      formdata: payload.body.formdata.map((row) =>
        scriptRow(row.key, row.kind === "file" ? (row.filePath ?? "") : row.value, row.enabled),
      ),
    },
  };
}

/** The request view of post-response scripts: method, URL and headers as actually sent. */
export function toSentScriptRequest(spec: HttpRequestSpec, payload: RequestPayload, requestId: string): ScriptRequest {
  return {
    ...toScriptRequest(payload, requestId),
    method: spec.method,
    url: spec.url,
    headers: spec.headers.map((header) => ({ key: header.name, value: header.value })),
  };
}

export function toScriptResponse(response: HttpResponse): ScriptResponse {
  const decoded = decodeResponseBody(response.body, response.headers);
  return {
    code: response.status,
    status: response.statusText,
    headers: response.headers.map((header) => ({ key: header.name, value: header.value })),
    body: decoded.kind === "text" ? decoded.text : "",
    responseTime: Math.round(response.timings.totalMs),
    responseSize: response.bodySize,
  };
}

export function isHttpMethod(method: string): method is HttpMethod {
  return (HTTP_METHODS as readonly string[]).includes(method);
}

/** The i-th new row keeps the id and description of the i-th old row when their keys agree. */
function mergeRows(old: readonly KeyValueRow[], rows: readonly ScriptRow[], makeId: () => string): KeyValueRow[] {
  return rows.map((row, i) => {
    const same = old[i]?.key === row.key ? old[i] : undefined;
    return {
      id: same?.id ?? makeId(),
      key: row.key,
      value: row.value,
      description: same?.description ?? "",
      enabled: row.disabled !== true,
    };
  });
}

/**
 * The payload after a pre-request script changed the request: method (when it is a method we
 * send), URL with its query rows, headers, URL-encoded rows, body mode and raw text. Form-data
 * rows, path variables, authorization and settings stay.
 */
export function mergeScriptRequest(
  payload: RequestPayload,
  changed: ScriptRequest,
  makeId: () => string = newId,
): RequestPayload {
  const mode = (BODY_MODES as readonly string[]).includes(changed.body.mode) ? changed.body.mode : payload.body.mode;
  return {
    ...payload,
    method: isHttpMethod(changed.method) ? changed.method : payload.method,
    url: changed.url,
    params: paramsFromUrl(changed.url, payload.params, makeId),
    headers: mergeRows(payload.headers, changed.headers, makeId),
    body: {
      ...payload.body,
      mode,
      raw: changed.body.raw,
      urlencoded: mergeRows(payload.body.urlencoded, changed.body.urlencoded, makeId),
    },
  };
}
