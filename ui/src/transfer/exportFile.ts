// Assembling an export file from the items of an open workspace: which items go in, the file's
// base name, the document in our format (plain or passphrase-encrypted) or Postman's, and the
// text and name the save dialog is given.
import type { KeyOps } from "../crypto/keyOps";
import type { ItemPayload } from "../shared/records/payloadSchemas";
import type { SyncItem } from "../sync/item";
import {
  buildNativeExport,
  EXPORT_FILE_SUFFIX,
  exportFileName,
  forestOf,
  subtreeOf,
  type ExportItem,
} from "./nativeExport";
import {
  exportPostmanCollection,
  exportPostmanEnvironment,
  POSTMAN_COLLECTION_SUFFIX,
  POSTMAN_ENVIRONMENT_SUFFIX,
} from "./postmanExport";

export type ExportTarget = { kind: "workspace" } | { kind: "collection" | "environment"; itemId: string };
export type ExportFormat = "native" | "postman";

export const WORKSPACES_EXPORT_NATIVE = "Workspaces export in the Velloran format.";
export const NOTHING_TO_EXPORT = "Nothing to export.";
export const ENCRYPTED_WORKSPACE_NAME = "Encrypted workspace";

/** A refused export; the message is what the export dialog shows. */
export class ExportError extends Error {
  override name = "ExportError";
}

export interface ExportableItems {
  items: ExportItem<ItemPayload>[];
  /** Items of the whole workspace left out because their payload could not be opened. */
  skipped: number;
}

/** The workspace's items that can be exported: not deleted, and with a payload that opened. */
export function exportableItems(items: Iterable<SyncItem>): ExportableItems {
  const exportable: ExportItem<ItemPayload>[] = [];
  let skipped = 0;
  for (const { id, type, parentId, sortKey, payload, deleted, decodeError } of items) {
    if (deleted) continue;
    if (payload === null || decodeError !== undefined) skipped++;
    else exportable.push({ id, type, parentId, sortKey, payload });
  }
  return { items: exportable, skipped };
}

/** The name the export is known by: the workspace's name, or the target item's. */
export function exportBaseName(target: ExportTarget, items: readonly ExportItem<ItemPayload>[], workspaceName: string | null): string {
  if (target.kind === "workspace") return workspaceName ?? ENCRYPTED_WORKSPACE_NAME;
  const name = items.find((item) => item.id === target.itemId)?.payload.name;
  return name || "Export";
}

export interface ExportRequest {
  /** The open workspace's sync engine, or anything that gives its items the same way. */
  engine: { getSnapshot(): { items: ReadonlyMap<string, SyncItem> } };
  target: ExportTarget;
  format: ExportFormat;
  appVersion: string;
  /** The workspace's decrypted name; null when it could not be decrypted. */
  workspaceName: string | null;
  /** Encrypts an own-format file when given. */
  passphrase?: string;
  keyOps: Pick<KeyOps, "encryptExport">;
  now?: Date;
}

export interface ExportFile {
  fileName: string;
  /** JSON with two-blank indentation, no line break at the end. */
  contents: string;
  /** Items of the workspace that could not be decrypted and were left out. */
  skipped: number;
}

const fileText = (document: unknown): string => JSON.stringify(document, null, 2);

export async function buildExportFile(request: ExportRequest): Promise<ExportFile> {
  const { target, format, appVersion, now } = request;
  const { items: all, skipped } = exportableItems(request.engine.getSnapshot().items.values());
  const baseName = exportBaseName(target, all, request.workspaceName);
  const items = target.kind === "workspace" ? forestOf(all) : subtreeOf(all, target.itemId);

  if (format === "native") {
    const scope = target.kind === "workspace" ? "workspace" : "collection";
    const plain = buildNativeExport({ scope, name: baseName, appVersion, items, now });
    const document = request.passphrase ? await request.keyOps.encryptExport(plain, request.passphrase) : plain;
    return { fileName: exportFileName(baseName, EXPORT_FILE_SUFFIX), contents: fileText(document), skipped };
  }

  if (target.kind === "workspace") throw new ExportError(WORKSPACES_EXPORT_NATIVE);
  const [first] = items;
  if (!first) throw new ExportError(NOTHING_TO_EXPORT);
  if (target.kind === "environment") {
    if (first.type !== "environment") throw new ExportError(NOTHING_TO_EXPORT);
    const document = exportPostmanEnvironment(first, appVersion, now);
    return { fileName: exportFileName(baseName, POSTMAN_ENVIRONMENT_SUFFIX), contents: fileText(document), skipped };
  }
  const document = exportPostmanCollection(items, first.id);
  return { fileName: exportFileName(baseName, POSTMAN_COLLECTION_SUFFIX), contents: fileText(document), skipped };
}
