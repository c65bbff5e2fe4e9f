import { sendSources, setResponseState } from "../send";
import { RequestPayloadSchema, type RequestPayload } from "../../shared/records/requestPayload";
import { validateRecord } from "../../shared/records/validation";
import type { HistoryEntry } from "../../sync/localStoreTypes";
import { historyEntryResult, historyEntryToRequest } from "./historyRoutines";

/**
 * An entry's request as far as a request can hold it: what was sent may be larger than a saved
 * request allows (a variable or a script can make it so). A header, parameter or the body over
 * those limits is left out, and named.
 */
export function openableRequest(entry: HistoryEntry): { fields: Partial<RequestPayload>; leftOut: string[] } {
  const fields = historyEntryToRequest(entry);
  const leftOut: string[] = [];
  for (;;) {
    const checked = validateRecord(RequestPayloadSchema, fields);
    if (checked.ok) return { fields, leftOut };
    const rows = { headers: new Set<number>(), params: new Set<number>() };
    for (const [field, index] of checked.issues.map((issue) => issue.path)) {
      if ((field === "headers" || field === "params") && typeof index === "number") rows[field].add(index);
      else if (typeof field === "string" && field in fields) {
        delete fields[field as keyof RequestPayload];
        leftOut.push(field === "body" ? "the body" : `the ${field}`);
      } else {
        // Nothing named to leave out: open the bare request.
        return { fields: { name: fields.name, method: fields.method }, leftOut: ["everything but its method"] };
      }
    }
    for (const field of ["headers", "params"] as const) {
      if (rows[field].size === 0) continue;
      for (const index of rows[field]) leftOut.push(`${field === "headers" ? "the header" : "the parameter"} “${fields[field]![index]!.key}”`);
      fields[field] = fields[field]!.filter((_, index) => !rows[field].has(index));
    }
  }
}

/** "Opened without the header “A” and the body: …", or null when the whole request was opened. */
export function leftOutMessage(leftOut: readonly string[]): string | null {
  if (leftOut.length === 0) return null;
  const named = leftOut.length === 1 ? leftOut[0] : `${leftOut.slice(0, -1).join(", ")} and ${leftOut.at(-1)}`;
  return `Opened without ${named}: too large for a request.`;
}

/**
 * Opens an entry as a new draft tab showing its response: the tab's id and what of the request
 * could not be opened, or a null id at the draft limit.
 */
export function openHistoryEntry(userId: string, workspaceId: string, entry: HistoryEntry): { tabId: string | null; leftOut: string[] } {
  const { fields, leftOut } = openableRequest(entry);
  const tabId = sendSources().openDraft(userId, workspaceId, fields);
  if (tabId === null) return { tabId, leftOut: [] };
  setResponseState(tabId, { status: "done", receivedAt: Date.parse(entry.createdAt), fromHistory: true, result: historyEntryResult(entry) });
  return { tabId, leftOut };
}
