// The history entry of one sent request. The plain columns of the device's history table are not
// encrypted, so its `url` keeps only scheme, host and path; the full URL lives in the encrypted
// request record.
import { bodyStart, bytesToBase64, type HttpRequestSpec, type HttpSendResult } from "../../shared/http";
import { newId } from "../../shared/variables/ids";
import type { HistoryEntry } from "../../sync/localStoreTypes";

/** ceil(65536 / 3) × 4: the Base64 of the body's first 65,538 bytes. */
export const HISTORY_PREVIEW_CHARS = 87_384;

/** The stored request: the sent spec and the names of the headers the builder added by itself. */
export type HistoryRequest = HttpRequestSpec & { autoHeaderNames: string[] };

/** The URL without user information, query or fragment, for the table's plain column. */
export function historyUrl(url: string): string {
  try {
    const parsed = new URL(url);
    return `${parsed.protocol}//${parsed.host}${parsed.pathname}`;
  } catch {
    // Not a URL the parser takes: drop what could be a query, a fragment or a user's part.
    const cut = url.split(/[?#]/, 1)[0] ?? "";
    return cut.replace(/^([a-z][a-z0-9+.-]*:\/\/)[^/]*@/i, "$1");
  }
}

export interface HistoryEntryInput {
  workspaceId: string;
  requestItemId: string | null;
  name: string;
  spec: HttpRequestSpec;
  result: HttpSendResult;
  autoHeaderNames: string[];
  saveResponses: boolean;
  now?: Date;
}

export function makeHistoryEntry(input: HistoryEntryInput): HistoryEntry {
  const { spec, result } = input;
  const request: HistoryRequest = { ...spec, autoHeaderNames: input.autoHeaderNames };
  const response = result.ok ? result.response : null;
  return {
    id: newId(),
    workspaceId: input.workspaceId,
    requestItemId: input.requestItemId,
    name: input.name,
    method: spec.method,
    url: historyUrl(spec.url),
    status: response?.status ?? null,
    durationMs: response ? Math.round(response.timings.totalMs) : null,
    sizeBytes: response?.bodySize ?? null,
    error: result.ok ? null : result.error.message,
    request: request as unknown as Record<string, unknown>,
    response: response
      ? {
          status: response.status,
          statusText: response.statusText,
          headers: response.headers,
          sizeBytes: response.bodySize,
          timeMs: Math.round(response.timings.totalMs),
        }
      : null,
    responseBodyPreview: response && input.saveResponses ? bytesToBase64(bodyStart(response.body, (HISTORY_PREVIEW_CHARS / 4) * 3)) : null,
    createdAt: (input.now ?? new Date()).toISOString(),
  };
}
